// ObjectCache: the least-recently-used cache of resolved objects of one document. Not locked
// itself: the document guards it with a mutex held only around get and insert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/model/object.h"

namespace kordune {

class ObjectCache {
 public:
  using Shared = std::shared_ptr<const PDFObject>;

  // Capacity 0 disables the cache: nothing is stored or found.
  explicit ObjectCache(std::size_t capacity) : capacity_(capacity) {}

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return order_.size(); }

  // The cached object, now the most recently used; nullptr when absent.
  Shared get(std::uint32_t objid);
  // Stores (replacing any entry for objid) as the most recently used; evicts the least recently
  // used entry when over capacity.
  void insert(std::uint32_t objid, Shared object);
  // Object numbers from least to most recently used.
  std::vector<std::uint32_t> keys() const;

 private:
  using Order = std::list<std::pair<std::uint32_t, Shared>>;

  std::size_t capacity_;
  Order order_;  // front: least recently used
  std::unordered_map<std::uint32_t, Order::iterator> index_;
};

}  // namespace kordune
