#include "core/document/object_stream_cache.h"

namespace kordune {

ObjectStreamCache::Reader ObjectStreamCache::get(std::uint32_t stream_objid) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(stream_objid);
  if (it == index_.end()) return nullptr;
  entries_.splice(entries_.end(), entries_, it->second);
  return it->second->reader;
}

ObjectStreamCache::Reader ObjectStreamCache::insert(std::uint32_t stream_objid, Reader reader) {
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(stream_objid); it != index_.end()) return it->second->reader;
  const std::size_t bytes = reader->held_bytes();
  entries_.push_back(Entry{stream_objid, reader, bytes});
  index_[stream_objid] = std::prev(entries_.end());
  bytes_ += bytes;
  evict();
  return reader;
}

void ObjectStreamCache::update(std::uint32_t stream_objid) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(stream_objid);
  if (it == index_.end()) return;
  Entry& entry = *it->second;
  const std::size_t bytes = entry.reader->held_bytes();
  bytes_ = bytes_ - entry.bytes + bytes;
  entry.bytes = bytes;
  evict();
}

std::size_t ObjectStreamCache::bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void ObjectStreamCache::evict() {
  while (!entries_.empty() && bytes_ > max_bytes_) {
    bytes_ -= entries_.front().bytes;
    index_.erase(entries_.front().stream_objid);
    entries_.pop_front();
  }
}

}  // namespace kordune
