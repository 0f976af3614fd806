// Edges for the table finder: edges from aligned words, and the cleaning of the whole edge set
// (nearly collinear edges snapped onto one line, edges continuing each other joined).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/layout/table/table_limits.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/word_obj.h"

namespace kordune::table {

// Two horizontal "word_edge" edges (top, then bottom) per row of at least `word_threshold`
// words, all spanning the rows' common x range; rows in ascending top order.
std::vector<EdgeObj> words_to_edges_h(std::span<const WordObj> words, std::size_t word_threshold);

// Vertical "word_edge" edges at the left of each column of at least `word_threshold` words
// (aligned by x0, x1 or centre; larger and earlier columns win over overlapping ones), in
// ascending x0, plus one at the right-most x1; all span the columns' common height. When
// keeping columns would compare more boxes than the limits allow, `exceeded` is set to
// WordColumns and no edges are returned.
std::vector<EdgeObj> words_to_edges_v(std::span<const WordObj> words, std::size_t word_threshold,
                                      const TableLimits& limits = {},
                                      TableBudget* exceeded = nullptr);

// Vertical edges whose x0 values chain within snap_x move to their cluster's mean x0, and
// horizontal edges likewise by top with snap_y; no snapping of an axis unless its tolerance
// is greater than 0. Edges without orientation are dropped; the result holds the vertical
// edges, then the horizontal ones.
std::vector<EdgeObj> snap_edges(std::vector<EdgeObj> edges, double snap_x, double snap_y);

// Joins edges of one line (same orientation and position) that continue each other across at
// most `tolerance`; contained edges are absorbed. Ordered by start.
std::vector<EdgeObj> join_edge_group(std::span<const EdgeObj> edges, Orientation orientation,
                                     double tolerance);

// Snaps (when either snap tolerance is positive), then joins every line: horizontal lines by
// ascending top first, then vertical lines by ascending x0, each ordered by start.
std::vector<EdgeObj> merge_edges(std::vector<EdgeObj> edges, double snap_x, double snap_y,
                                 double join_x, double join_y);

// The edges with the given orientation and type (when given) and a length of at least
// `min_length` (a NaN length never passes), in their order.
std::vector<EdgeObj> filter_edges(std::vector<EdgeObj> edges,
                                  std::optional<Orientation> orientation,
                                  std::optional<std::string_view> object_type, double min_length);

}  // namespace kordune::table
