// PageCache: the least-recently-used cache of built pages of one document, keyed by page
// position. Not locked itself: the document guards it with a mutex held only around get and
// insert, so pages are always built outside the lock.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kordune {

struct PDFPage;

// Pages kept per document, whatever the document's object-caching switch says.
inline constexpr std::size_t kPageCacheCapacity = 64;

class PageCache {
 public:
  // Pages are shared: one handed out stays valid after its entry is evicted.
  using Shared = std::shared_ptr<const PDFPage>;

  // Capacity 0 disables the cache: nothing is stored or found.
  explicit PageCache(std::size_t capacity = kPageCacheCapacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return order_.size(); }

  // The cached page, now the most recently used; nullptr when absent.
  Shared get(std::size_t position);
  // Stores (replacing any entry for the position) as the most recently used; evicts the least
  // recently used entry when over capacity.
  void insert(std::size_t position, Shared page);
  // Cached positions from least to most recently used.
  std::vector<std::size_t> positions() const;

 private:
  using Order = std::list<std::pair<std::size_t, Shared>>;

  std::size_t capacity_;
  Order order_;  // front: least recently used
  std::unordered_map<std::size_t, Order::iterator> index_;
};

}  // namespace kordune
