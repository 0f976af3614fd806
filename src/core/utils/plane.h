// Plane: a spatial index over items with bounding boxes, answering which live items strictly
// overlap a box. One batch given to an empty index goes into a packed Hilbert R-tree built in
// one pass; every later item goes into a dynamic R*-tree. Removal marks items dead (the packed
// tree keeps them); item indices, in insertion order, never change.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/utils/plane_dynamic_tree.h"
#include "core/utils/plane_static_tree.h"

namespace kordune {

using PlaneBox = std::array<double, 4>;  // x0, y0, x1, y1

// The capability of an indexable item: bbox() gives its (x0, y0, x1, y1). The index reads it
// once, when the item is inserted.
template <class T>
concept HasBBox = requires(const T& item) {
  { item.bbox() } -> std::convertible_to<PlaneBox>;
};

// Strict overlap: boxes that only touch do not overlap, and a NaN coordinate never overlaps.
inline bool strictly_overlaps(const PlaneBox& item, const PlaneBox& query) {
  return item[2] > query[0] && query[2] > item[0] && item[3] > query[1] && query[3] > item[1];
}

inline bool box_has_nan(const PlaneBox& box) {
  return std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3]);
}

template <HasBBox T>
class Plane {
 public:
  Plane() = default;
  // The index sets up no grid: both values are accepted for callers that pass them, and unused.
  Plane(const PlaneBox& /*bbox*/, std::int32_t /*gridsize*/) {}

  std::size_t size() const { return seq_.size(); }  // every item ever inserted
  std::size_t alive_count() const { return alive_count_; }
  std::size_t static_count() const { return static_count_; }
  const T& item(std::size_t index) const { return seq_[index]; }
  const PlaneBox& item_bbox(std::size_t index) const { return bboxes_[index]; }
  bool is_alive(std::size_t index) const { return index < alive_.size() && alive_[index]; }

  void add(T item) {
    const PlaneBox box = item.bbox();
    reserve_more(1);
    dynamic_tree_.insert(box, seq_.size());
    append(std::move(item), box);
  }

  // A batch for an index that never held anything is bulk-loaded into the packed tree; any
  // other batch is inserted into the dynamic tree one item at a time, in order.
  void extend(std::vector<T> items) {
    if (items.empty()) return;
    const bool bulk_load = seq_.empty() && !static_tree_ && dynamic_tree_.empty();
    const std::size_t first = seq_.size();
    reserve_more(items.size());
    for (T& item : items) {
      const PlaneBox box = item.bbox();
      append(std::move(item), box);
    }
    if (bulk_load) {
      static_tree_.emplace(bboxes_);
      static_count_ = items.size();
      static_search_stack_.reserve(static_tree_->entry_count());
      return;
    }
    for (std::size_t i = first; i < seq_.size(); ++i) dynamic_tree_.insert(bboxes_[i], i);
  }

  // The live items strictly overlapping `query`: packed-tree hits first, then dynamic-tree
  // hits, each in its tree's walking order (not insertion order). Pointers are borrowed and
  // stay valid until the index changes.
  std::vector<const T*> find(const PlaneBox& query) const {
    std::vector<const T*> hits;
    hits.reserve(kInitialHits);
    std::vector<std::size_t> stack;
    visit_overlapping(query, stack, [&](std::size_t i) {
      hits.push_back(&seq_[i]);
      return false;
    });
    return hits;
  }

  std::vector<std::pair<std::size_t, const T*>> find_with_indices(const PlaneBox& query) const {
    std::vector<std::pair<std::size_t, const T*>> hits;
    hits.reserve(kInitialHits);
    std::vector<std::size_t> stack;
    visit_overlapping(query, stack, [&](std::size_t i) {
      hits.emplace_back(i, &seq_[i]);
      return false;
    });
    return hits;
  }

  // Whether some live item strictly overlapping `query` satisfies pred(index, item); stops at
  // the first that does. Allocates nothing (the packed tree is walked with a stack reserved
  // when it was built), so it is meant for hot loops; it needs exclusive access for that stack.
  template <class Pred>
  bool any_with_indices(const PlaneBox& query, Pred&& pred) {
    return visit_overlapping(query, static_search_stack_,
                             [&](std::size_t i) { return static_cast<bool>(pred(i, seq_[i])); });
  }

  // Removes the first live item, in index order, that pred(item) accepts. True when one was
  // removed (for an item of the dynamic tree: when the tree held it).
  template <class Pred>
  bool remove(Pred&& pred) {
    for (std::size_t i = 0; i < seq_.size(); ++i) {
      if (alive_[i] && pred(seq_[i])) return kill(i);
    }
    return false;
  }

  // Removes the item with this index if it is live; false otherwise.
  bool remove_by_id(std::size_t index) {
    if (!is_alive(index)) return false;
    return kill(index);
  }

 private:
  static constexpr std::size_t kInitialHits = 16;

  // Calls visit(index) for each live item strictly overlapping `query`, until visit returns true.
  template <class Visit>
  bool visit_overlapping(const PlaneBox& query, std::vector<std::size_t>& stack,
                         Visit&& visit) const {
    if (box_has_nan(query)) return false;
    auto accept = [&](std::size_t i) {
      return alive_[i] && strictly_overlaps(bboxes_[i], query) && visit(i);
    };
    if (static_tree_) {
      auto static_hit = [&](std::size_t i) { return i < static_count_ && accept(i); };
      if (static_tree_->search(query, stack, static_hit)) return true;
    }
    return dynamic_tree_.walk(query, accept);
  }

  // Room for `count` more items in all three lists, growing geometrically, so that append
  // cannot fail half-way and leave the lists out of step.
  void reserve_more(std::size_t count) {
    const std::size_t needed = seq_.size() + count;
    if (seq_.capacity() >= needed && bboxes_.capacity() >= needed && alive_.capacity() >= needed) {
      return;
    }
    const std::size_t capacity = std::max(needed, 2 * seq_.size());
    seq_.reserve(capacity);
    bboxes_.reserve(capacity);
    alive_.reserve(capacity);
  }

  void append(T item, const PlaneBox& box) {
    seq_.push_back(std::move(item));
    bboxes_.push_back(box);
    alive_.push_back(true);
    ++alive_count_;
  }

  bool kill(std::size_t index) {
    alive_[index] = false;
    if (alive_count_ > 0) --alive_count_;
    if (index < static_count_) return true;  // the packed tree keeps it as a tombstone
    return dynamic_tree_.remove(bboxes_[index], index);
  }

  std::vector<T> seq_;
  std::vector<PlaneBox> bboxes_;
  std::vector<bool> alive_;
  std::size_t alive_count_ = 0;
  std::optional<PlaneStaticTree> static_tree_;
  std::size_t static_count_ = 0;
  PlaneDynamicTree dynamic_tree_;
  std::vector<std::size_t> static_search_stack_;
};

}  // namespace kordune
