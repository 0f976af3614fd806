#include "core/layout/analysis/spatial/best_queue.h"

#include <algorithm>

namespace kordune::spatial {

void BestQueue::Heap::push(const BestEntry& entry) {
  // Sift up: move parents down until the entry's place is found.
  std::size_t hole = items_.size();
  items_.push_back(entry);
  while (hole > 0) {
    const std::size_t parent = (hole - 1) / 4;
    if (!comes_before(entry, items_[parent])) break;
    items_[hole] = items_[parent];
    hole = parent;
  }
  items_[hole] = entry;
}

BestEntry BestQueue::Heap::pop() {
  const BestEntry top = items_.front();
  const BestEntry last = items_.back();
  items_.pop_back();
  if (!items_.empty()) sift_down(0, last);
  return top;
}

template <class Drop>
void BestQueue::Heap::erase_if(Drop drop) {
  if (std::erase_if(items_, drop) == 0) return;
  // Floyd's construction: sift down every inner position, the last one first.
  for (std::size_t k = items_.size() / 4 + 1; k-- > 0;) {
    if (k < items_.size()) sift_down(k, items_[k]);
  }
}

// Places `entry` at `hole` or below it, moving the smallest child up at each level.
void BestQueue::Heap::sift_down(std::size_t hole, BestEntry entry) {
  const std::size_t size = items_.size();
  for (;;) {
    const std::size_t first = 4 * hole + 1;
    if (first >= size) break;
    const std::size_t end = std::min(first + 4, size);
    std::size_t child = first;
    for (std::size_t c = first + 1; c < end; ++c) {
      if (comes_before(items_[c], items_[child])) child = c;
    }
    if (!comes_before(items_[child], entry)) break;
    items_[hole] = items_[child];
    hole = child;
  }
  items_[hole] = entry;
}

BestQueue::Heap& BestQueue::heap_for(const BestEntry& entry) {
  if (entry.skip_isany()) return set_aside_;
  if (entry.kind() == EntryKind::kFrontier) {
    // With `frontiers_` empty (a sweep may empty it) the hot heap takes everything until it
    // drains, so that it never holds an entry that comes after one of `frontiers_`.
    const bool cold = frontiers_.empty() ? hot_frontiers_.empty()
                                         : !comes_before(entry, frontiers_.top());
    return cold ? frontiers_ : hot_frontiers_;
  }
  return pairs_;
}

void BestQueue::push(const BestEntry& entry) {
  // Once a push was refused the caller gives up: sweeping the full queue again for every further
  // push of the same expansion would only cost time.
  if (overflowed_) return;
  if (size() >= next_sweep_) sweep();
  if (size() >= capacity_) {
    // Full: give up unless a sweep frees at least half, which keeps sweeps amortised.
    sweep();
    if (size() > capacity_ / 2) {
      overflowed_ = true;
      return;
    }
  }
  heap_for(entry).push(entry);
  peak_ = std::max(peak_, size());
}

template <class Queue>
auto* BestQueue::first_heap(Queue& queue) {
  auto& first_frontiers = queue.hot_frontiers_.empty() ? queue.frontiers_ : queue.hot_frontiers_;
  using HeapPtr = decltype(&first_frontiers);
  if (!first_frontiers.empty() && (queue.pairs_.empty() ||
                                   !comes_before(queue.pairs_.top(), first_frontiers.top()))) {
    return &first_frontiers;
  }
  if (!queue.pairs_.empty()) return &queue.pairs_;
  if (!queue.set_aside_.empty()) return &queue.set_aside_;
  return HeapPtr{nullptr};
}

BestEntry BestQueue::pop() { return first_heap(*this)->pop(); }

const BestEntry* BestQueue::peek() const {
  const Heap* heap = first_heap(*this);
  return heap == nullptr ? nullptr : &heap->top();
}

void BestQueue::sweep() {
  if (is_stale_ != nullptr) {
    auto stale = [&](const BestEntry& e) { return is_stale_(stale_context_, e); };
    hot_frontiers_.erase_if(stale);
    frontiers_.erase_if(stale);
    pairs_.erase_if(stale);
    set_aside_.erase_if(stale);
  }
  next_sweep_ = std::max(kFirstSweep, 2 * size());
}

}  // namespace kordune::spatial
