/*
 * Keeps pages in a list from least to most recently used, with an index from position to list
 * node; both change together.
 */
#include "core/document/page_cache.h"

namespace kordune {

PageCache::Shared PageCache::get(std::size_t position) {
  if (capacity_ == 0) return nullptr;
  auto it = index_.find(position);
  if (it == index_.end()) return nullptr;
  // Move to the most-recent end; splice keeps every iterator valid.
  order_.splice(order_.end(), order_, it->second);
  return it->second->second;
}

void PageCache::insert(std::size_t position, Shared page) {
  if (capacity_ == 0) return;
  // Otherwise a position could have two nodes, and evicting the older would unindex the newer.
  if (auto it = index_.find(position); it != index_.end()) {
    order_.erase(it->second);
    index_.erase(it);
  }
  order_.emplace_back(position, std::move(page));
  index_[position] = std::prev(order_.end());
  // One eviction suffices: at capacity 2, holding 5 then 8, adding 9 drops 5.
  if (order_.size() > capacity_) {
    index_.erase(order_.front().first);
    order_.pop_front();
  }
}

std::vector<std::size_t> PageCache::positions() const {
  std::vector<std::size_t> out;
  out.reserve(order_.size());
  for (const auto& entry : order_) out.push_back(entry.first);
  return out;
}

}  // namespace kordune
