/*
 * Keeps readers by stream number under a byte budget, dropping the least recently used first. The
 * list runs from oldest to newest, the index points into it, and the running total is the sum of
 * the sizes recorded in its entries. Public calls take the mutex; evict and erase run under their
 * caller's lock.
 */
#include "core/document/object_stream_cache.h"

#include <mutex>

namespace kordune {

ObjectStreamCache::Reader ObjectStreamCache::get(std::uint32_t stream_objid) {
  // Declared before the lock, so destroyed after it: dropped readers are let go with the mutex
  // already released.
  Dropped dropped;
  std::lock_guard lock(mutex_);
  auto it = index_.find(stream_objid);
  if (it == index_.end()) return nullptr;
  if (!it->second->reader->usable()) {
    erase(it, dropped);
    return nullptr;
  }
  entries_.splice(entries_.end(), entries_, it->second);
  return it->second->reader;
}

ObjectStreamCache::Reader ObjectStreamCache::insert(std::uint32_t stream_objid, Reader reader) {
  Dropped dropped;
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(stream_objid); it != index_.end()) {
    // A usable reader already held wins over the one passed in, so callers share it.
    if (it->second->reader->usable()) return it->second->reader;
    erase(it, dropped);
  }
  const std::size_t bytes = reader->held_bytes();
  entries_.push_back(Entry{stream_objid, reader, bytes});
  index_[stream_objid] = std::prev(entries_.end());
  bytes_ += bytes;
  // A reader larger than the whole budget drops even itself here, yet the caller still gets it.
  evict(dropped);
  return reader;
}

void ObjectStreamCache::update(std::uint32_t stream_objid) {
  Dropped dropped;
  std::lock_guard lock(mutex_);
  auto it = index_.find(stream_objid);
  if (it == index_.end()) return;
  Entry& entry = *it->second;
  const std::size_t bytes = entry.reader->held_bytes();
  // Takes off the size recorded earlier, not a fresh one, so the total stays exact; the entry's
  // place in the order does not change.
  bytes_ = bytes_ - entry.bytes + bytes;
  entry.bytes = bytes;
  evict(dropped);
}

std::size_t ObjectStreamCache::bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void ObjectStreamCache::evict(Dropped& dropped) {
  // With a budget of 100 and entries of 60, 30 and 50, the total of 140 falls to 80 after one
  // drop.
  while (!entries_.empty() && bytes_ > max_bytes_) {
    erase(index_.find(entries_.front().stream_objid), dropped);
  }
}

void ObjectStreamCache::erase(
    std::unordered_map<std::uint32_t, std::list<Entry>::iterator>::iterator it, Dropped& dropped) {
  // Copied out because erasing from the index invalidates the map iterator.
  const std::list<Entry>::iterator entry = it->second;
  dropped.push_back(std::move(entry->reader));  // first: when it throws, nothing has changed
  bytes_ -= entry->bytes;
  index_.erase(it);
  entries_.erase(entry);
}

}  // namespace kordune
