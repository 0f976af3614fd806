// The hierarchy's best-first queue: entries come out in the order of `comes_before`, with a
// fixed capacity. When boxes block each other the queue can hold a pair for every two boxes;
// past the capacity a push is refused and the queue remembers it, so the caller can give up on
// the hierarchy instead of growing memory with the square of the input.
//
// Inside, three 4-ary min-heaps share the work: frontier entries, pairs, and entries set aside
// (pairs, and the searches of groups whose pairs are all blocked).
// A set-aside pair comes after every other entry, and a frontier entry before a pair with the
// same distance and ids, so taking the smaller of the first two heads (the frontier one on a
// tie), and the set-aside head only when both are empty, gives exactly the single order. The
// frontier heap stays small, which keeps the many frontier steps cheap.
//
// Entries that can no longer do anything (a pair whose element was merged, a search whose
// elements are all merged) would only be dropped when they come out. A stale test lets the
// queue drop them early, whenever it has doubled since the last sweep, so that it holds little
// more than the entries still alive. Dropping them changes nothing else: the remaining entries
// come out in the same order. A full queue sweeps too, and refuses the push when more than half
// of it is still alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"

namespace kordune::spatial {

class BestQueue {
 public:
  explicit BestQueue(std::size_t capacity) : capacity_(capacity) {}

  bool empty() const { return size() == 0; }
  std::size_t size() const {
    return hot_frontiers_.size() + frontiers_.size() + pairs_.size() + set_aside_.size();
  }
  std::size_t peak_size() const { return peak_; }
  // True once a push was refused.
  bool overflowed() const { return overflowed_; }

  // `is_stale(context, entry)` says whether an entry can be dropped; it is asked only during
  // push, and must stay valid for as long as entries are pushed.
  using StaleTest = bool (*)(const void* context, const BestEntry& entry);
  void set_stale_test(StaleTest is_stale, const void* context) {
    is_stale_ = is_stale;
    stale_context_ = context;
  }

  void push(const BestEntry& entry);
  // The entry that comes first; the queue must not be empty.
  BestEntry pop();
  // The entry that would come out next, or null when the queue is empty. Valid until the next
  // push or pop.
  const BestEntry* peek() const;

 private:
  // A 4-ary min-heap over entries that differ at most in distance, ids and kind.
  class Heap {
   public:
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const BestEntry& top() const { return items_.front(); }
    void push(const BestEntry& entry);
    BestEntry pop();
    // Drops the entries `drop` accepts and restores the heap order.
    template <class Drop>
    void erase_if(Drop drop);

   private:
    void sift_down(std::size_t hole, BestEntry entry);
    std::vector<BestEntry> items_;
  };

  static constexpr std::size_t kFirstSweep = 4096;

  Heap& heap_for(const BestEntry& entry);
  // The heap whose head comes out next, or null when every heap is empty.
  template <class Queue>
  static auto* first_heap(Queue& queue);
  void sweep();

  // Frontier entries come in two heaps: those that come before the head of `frontiers_` when
  // pushed go to the small `hot_frontiers_`, so the many entries that come out right after
  // they are pushed never travel through the large heap. The head of `frontiers_` only grows
  // while hot entries exist, so every hot entry comes before it.
  Heap hot_frontiers_;
  Heap frontiers_;
  Heap pairs_;
  Heap set_aside_;
  std::size_t capacity_;
  std::size_t next_sweep_ = kFirstSweep;
  std::size_t peak_ = 0;
  bool overflowed_ = false;
  StaleTest is_stale_ = nullptr;
  const void* stale_context_ = nullptr;
};

}  // namespace kordune::spatial
