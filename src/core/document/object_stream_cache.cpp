#include "core/document/object_stream_cache.h"

namespace kordune {

ObjectStreamCache::Entry ObjectStreamCache::get(std::uint32_t stream_objid) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == stream_objid) {
      entries_.splice(entries_.end(), entries_, it);
      return entries_.back().second;
    }
  }
  return nullptr;
}

void ObjectStreamCache::insert(std::uint32_t stream_objid, Entry entry) {
  std::size_t size = entry->bytes.size();
  if (max_entries_ == 0 || size > max_bytes_) return;
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == stream_objid) {
      bytes_ -= it->second->bytes.size();
      entries_.erase(it);
      break;
    }
  }
  entries_.emplace_back(stream_objid, std::move(entry));
  bytes_ += size;
  while (entries_.size() > max_entries_ || bytes_ > max_bytes_) {
    bytes_ -= entries_.front().second->bytes.size();
    entries_.pop_front();
  }
}

}  // namespace kordune
