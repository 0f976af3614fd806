/*
 * Keeps entries in a list from least to most recently used, with a map from object number to list
 * position; a hit moves its entry to the back, and an insert beyond capacity drops the front one.
 */
#include "core/document/object_cache.h"

namespace kordune {

ObjectCache::Shared ObjectCache::get(std::uint32_t objid) {
  if (capacity_ == 0) return nullptr;
  auto it = index_.find(objid);
  if (it == index_.end()) return nullptr;
  // Splicing relinks the node in place, so the iterator held in index_ stays valid.
  order_.splice(order_.end(), order_, it->second);
  return it->second->second;
}

void ObjectCache::insert(std::uint32_t objid, Shared object) {
  if (capacity_ == 0) return;
  if (auto it = index_.find(objid); it != index_.end()) {
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.emplace_back(objid, std::move(object));
  index_[objid] = std::prev(order_.end());
  if (order_.size() > capacity_) {
    index_.erase(order_.front().first);
    order_.pop_front();
  }
}

std::vector<std::uint32_t> ObjectCache::keys() const {
  std::vector<std::uint32_t> out;
  out.reserve(order_.size());
  for (const auto& entry : order_) out.push_back(entry.first);
  return out;
}

}  // namespace kordune
