// The reading-order hierarchy of a page's text boxes, on plain geometry.
//
// `group_textboxes_exact` takes the boxes of a page (their bounding boxes and whether each is
// vertical) in the container's box order and merges them into a binary tree: it repeatedly
// joins the two live elements (boxes, or groups made earlier) whose union box exceeds their
// own areas the least. A pair whose union box strictly overlaps a third live element is set
// aside until every other pair has been dealt with. The reading order (reading_order.h) then
// puts every group's children in order and numbers the boxes depth first.
//
// The result is a neutral tree, which text_grouping.h turns into layout groups:
// - `nodes[i]` for i < n (n input boxes) is input box i itself: a leaf, its box and vertical
//   flag as given;
// - every later node is a group, in creation order: the k-th merge (from 0) is node n + k with
//   two children, and each box left over at the end is wrapped into a one-child group (vertical
//   false), appended after the merges. A child always has a smaller node id than its group, so
//   building the layout groups in node order needs no recursion;
// - `roots` lists the top groups in result order (one group for any non-empty input);
// - `index[i]` is box i's number in reading order (0..n-1, each once), -1 until numbered.
//
// A group's box is the union of its children's boxes started from the empty box (NaN
// coordinates ignored), exactly as a layout group computes its own box; the reading order reads
// these boxes.
//
// Fallback: when the search queue would pass `HierarchyLimits::max_queue_entries` (boxes that
// all block each other make a pair for every two boxes), when the search takes more than
// `max_queue_pops` entries out of it, when the input is too large to index, or when an internal
// check fails, `status` says so, `nodes` and `roots` are empty and every `index` is -1. The
// caller then orders the boxes as it does without a boxes flow. Nothing here fails otherwise,
// NaN coordinates included: distances and centres order by the total order, every NaN as one
// positive NaN, so the tree is the same on every machine.
//
// Cost: a new group is paired with the elements made before it through bounds that follow its
// own box, so only its neighbours are reached (spatial/group_search.h); the bounds need tame
// geometry (finite coordinates below 1e150, no box with x0 > x1 or y0 > y1). Other inputs take
// the plain search, which pairs a large group with nearly every live element, so its time grows
// with the square of the number of boxes; the two limits bound it. Both searches give the same
// tree.
//
// Every walk over the tree is a loop: a merge tree can be a chain as deep as the input.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/utils/geometry.h"

namespace kordune {

struct TextBoxGeometry {
  Rect bbox;
  bool vertical = false;  // a vertical text box
};

enum class HierarchyStatus : std::uint8_t {
  kBuilt,         // the tree is complete
  kQueueLimit,    // too many candidate pairs, too long a search, or too many boxes: order
                  // without a boxes flow
  kInconsistent,  // an internal check failed (never expected): order without a boxes flow
  kStopped,       // the work on this thread was told to stop (stop_flag.h): order without a
                  // boxes flow
};

// `kBounded` uses the bounded group search when the geometry is tame; `kPlain` always takes the
// plain search (a reference for tests and benchmarks); `kAuto` takes the bounded one from
// `kBoundedSearchMinBoxes` boxes on: below, its bookkeeping costs more than it saves.
enum class HierarchySearch : std::uint8_t { kAuto, kBounded, kPlain };
inline constexpr std::size_t kBoundedSearchMinBoxes = 200;

// Fuzz builds run under the sanitizers, many times slower than a release build: there the
// bounds are a sixteenth, so that an input that runs into them ends within the fuzzer's time
// limit for one input.
#if defined(KORDUNE_FUZZING)
inline constexpr std::size_t kHierarchyLimitScale = 16;
#else
inline constexpr std::size_t kHierarchyLimitScale = 1;
#endif

struct HierarchyLimits {
  // Entries the search queue may hold at once (32 bytes each, 128 MiB at this bound). Boxes
  // that all block each other reach it at about 2,900 boxes; page-like layouts of 10,000 boxes
  // stay well below it.
  std::size_t max_queue_entries = (std::size_t{1} << 22) / kHierarchyLimitScale;
  // Entries the search may take out of the queue in all. The search can grow with the square
  // of the input (a large group is paired with nearly every live element); a page-like layout
  // of 10,000 boxes takes about 21 million.
  std::size_t max_queue_pops = (std::size_t{1} << 25) / kHierarchyLimitScale;
};

inline constexpr std::uint32_t kNoChild = UINT32_MAX;

struct HierarchyNode {
  Rect bbox;
  bool vertical = false;
  std::uint8_t child_count = 0;  // 0 for an input box, 1 or 2 for a group
  std::array<std::uint32_t, 2> children{kNoChild, kNoChild};  // node ids, in element order

  bool is_leaf() const { return child_count == 0; }
  std::span<const std::uint32_t> child_ids() const { return {children.data(), child_count}; }
};

struct TextHierarchy {
  HierarchyStatus status = HierarchyStatus::kBuilt;
  std::vector<HierarchyNode> nodes;
  std::vector<std::uint32_t> roots;
  std::vector<std::int32_t> index;
  std::size_t queue_peak = 0;  // the most entries the search queue held at once

  bool ok() const { return status == HierarchyStatus::kBuilt; }
};

// Builds the hierarchy over `boxes`, given in the container's box order. Boxes are not numbered.
TextHierarchy group_textboxes_exact(std::span<const TextBoxGeometry> boxes,
                                    const HierarchyLimits& limits = {},
                                    HierarchySearch search = HierarchySearch::kAuto);

}  // namespace kordune
