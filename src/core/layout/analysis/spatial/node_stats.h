// The summary every node of the hierarchy's spatial trees keeps about the elements under it,
// from which the pair search bounds distances without walking the subtree, and the box
// arithmetic the trees share. Every minimum and maximum here ignores a NaN operand, as the
// layout objects' boxes do.
#pragma once

#include <cstdint>
#include <span>

#include "core/utils/geometry.h"

namespace kordune::spatial {

// Stands for a missing id: the second-smallest id of a set of one element.
inline constexpr std::uint64_t kNoId = UINT64_MAX;

// One entry of the element list the trees index: an element's box and its id.
struct BBoxId {
  Rect bbox;
  std::uint64_t id = 0;
};

struct NodeStats {
  Rect bbox;              // union of the boxes
  double min_w = 0.0;     // smallest width
  double min_h = 0.0;     // smallest height
  double max_area = 0.0;  // largest area
  std::uint64_t min_py_id = kNoId;
  std::uint64_t second_min_py_id = kNoId;

  static NodeStats from_bbox_and_id(const Rect& bbox, std::uint64_t id);
  // The statistics of the union of both sets.
  static NodeStats merge(const NodeStats& a, const NodeStats& b);
};

Rect bbox_union(const Rect& a, const Rect& b);
double bbox_area(const Rect& box);
// How much the area of `current` grows when `added` joins it.
double bbox_expand_area(const Rect& current, const Rect& added);

// The statistics of the listed elements, folded in list order. `indices` must not be empty.
NodeStats stats_of_elements(std::span<const BBoxId> elements,
                            std::span<const std::uint32_t> indices);

}  // namespace kordune::spatial
