#include "core/layout/analysis/spatial/best_queue.h"

#include <algorithm>

namespace kordune::spatial {

void BestQueue::push(const BestEntry& entry) {
  if (heap_.size() >= capacity_) {
    overflowed_ = true;
    return;
  }
  if (heap_.size() == heap_.capacity()) {
    // Grow geometrically, but never past the capacity.
    heap_.reserve(std::min(capacity_, std::max<std::size_t>(64, 2 * heap_.capacity())));
  }
  // Sift up: move parents down until the entry's place is found.
  std::size_t hole = heap_.size();
  heap_.push_back(entry);
  while (hole > 0) {
    const std::size_t parent = (hole - 1) / 2;
    if (!comes_before(entry, heap_[parent])) break;
    heap_[hole] = heap_[parent];
    hole = parent;
  }
  heap_[hole] = entry;
  peak_ = std::max(peak_, heap_.size());
}

BestEntry BestQueue::pop() {
  const BestEntry top = heap_.front();
  const BestEntry last = heap_.back();
  heap_.pop_back();
  const std::size_t size = heap_.size();
  if (size == 0) return top;
  // Sift down the former last entry from the root.
  std::size_t hole = 0;
  for (;;) {
    const std::size_t left = 2 * hole + 1;
    if (left >= size) break;
    const std::size_t right = left + 1;
    const std::size_t child =
        (right < size && comes_before(heap_[right], heap_[left])) ? right : left;
    if (!comes_before(heap_[child], last)) break;
    heap_[hole] = heap_[child];
    hole = child;
  }
  heap_[hole] = last;
  return top;
}

}  // namespace kordune::spatial
