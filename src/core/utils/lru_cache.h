// LruCache: a least-recently-used map of shared values. Not locked itself: its owner guards it
// with a mutex held only around get and insert, so values are always built outside the lock.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kordune {

template <class Key, class Value>
class LruCache {
 public:
  // Values are shared: one handed out stays valid after its entry is evicted.
  using Shared = std::shared_ptr<const Value>;

  // Capacity 0 disables the cache: nothing is stored or found.
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return order_.size(); }

  // The cached value, now the most recently used; nullptr when absent.
  Shared get(const Key& key) {
    if (capacity_ == 0) return nullptr;
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.end(), order_, it->second);
    return it->second->second;
  }

  // Stores (replacing any entry for the key) as the most recently used; evicts the least
  // recently used entry when over capacity.
  void insert(const Key& key, Shared value) {
    if (capacity_ == 0) return;
    if (auto it = index_.find(key); it != index_.end()) {
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.emplace_back(key, std::move(value));
    index_[key] = std::prev(order_.end());
    if (order_.size() > capacity_) {
      index_.erase(order_.front().first);
      order_.pop_front();
    }
  }

  // Keys from least to most recently used.
  std::vector<Key> keys() const {
    std::vector<Key> out;
    out.reserve(order_.size());
    for (const auto& entry : order_) out.push_back(entry.first);
    return out;
  }

 private:
  using Order = std::list<std::pair<Key, Shared>>;

  std::size_t capacity_;
  Order order_;  // front: least recently used
  std::unordered_map<Key, typename Order::iterator> index_;
};

}  // namespace kordune
