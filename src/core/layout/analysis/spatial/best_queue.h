// The hierarchy's best-first queue: a binary min-heap of `BestEntry` in the order of
// `comes_before`, with a fixed capacity. When boxes block each other the queue can hold a pair
// for every two boxes; past the capacity a push is refused and the queue remembers it, so the
// caller can give up on the hierarchy instead of growing memory with the square of the input.
#pragma once

#include <cstddef>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"

namespace kordune::spatial {

class BestQueue {
 public:
  explicit BestQueue(std::size_t capacity) : capacity_(capacity) {}

  bool empty() const { return heap_.empty(); }
  std::size_t size() const { return heap_.size(); }
  std::size_t peak_size() const { return peak_; }
  // True once a push was refused.
  bool overflowed() const { return overflowed_; }

  void push(const BestEntry& entry);
  // The entry that comes first; the queue must not be empty.
  BestEntry pop();

 private:
  std::vector<BestEntry> heap_;
  std::size_t capacity_;
  std::size_t peak_ = 0;
  bool overflowed_ = false;
};

}  // namespace kordune::spatial
