/*
 * Builds edges from words that line up, and cleans edge lists before intersections are sought. The
 * word functions cluster words by coordinate, keep the clusters that are large enough and draw
 * edges around their boxes. merge_edges chains the cleaning steps: snapping brings nearly
 * collinear edges together, sorting gathers each line, and join_edge_group closes the gaps along
 * it. Snapping has to come first, because edges count as one line only when their positions
 * compare equal.
 */
#include "core/layout/table/edges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/layout/table/clustering.h"
#include "core/layout/table/detail/float_order.h"

namespace kordune::table {
namespace {

using WordRef = const WordObj*;

// Clustering then moves pointers instead of words; the words behind the span must outlive the refs
// and the clusters made from them.
std::vector<WordRef> word_refs(std::span<const WordObj> words) {
  std::vector<WordRef> refs;
  refs.reserve(words.size());
  for (const WordObj& word : words) refs.push_back(&word);
  return refs;
}

double edge_start(const EdgeObj& edge, Orientation orientation) {
  return orientation == Orientation::Horizontal ? edge.x0 : edge.top;
}

// The coordinate across the line, where edge_start gives the one along it. An edge without
// orientation would be read as vertical, so merge_edges removes those before calling this.
double edge_position(const EdgeObj& edge) {
  return edge.orientation == Orientation::Horizontal ? edge.top : edge.x0;
}

// Moves every member of each cluster (by `position`) onto the cluster's mean.
template <class Position, class Shift>
std::vector<EdgeObj> snap_axis(const std::vector<EdgeObj>& edges, double tolerance,
                               Position&& position, Shift&& shift) {
  std::vector<EdgeObj> out;
  out.reserve(edges.size());
  for (std::vector<EdgeObj>& cluster : cluster_objects(edges, position, tolerance, false)) {
    // Negative zero is the true additive identity: starting from +0.0 would turn a cluster of -0.0
    // positions into +0.0.
    double sum = -0.0;
    for (const EdgeObj& edge : cluster) sum += position(edge);
    const double mean = sum / static_cast<double>(cluster.size());
    for (EdgeObj& edge : cluster) {
      // Shifting by a difference lets both coordinates of the edge move together: positions 10 and
      // 12 have mean 11, so the edges move by +1 and -1 and keep their thickness.
      shift(edge, mean - position(edge));
      out.push_back(edge);
    }
  }
  return out;
}

}  // namespace

std::vector<EdgeObj> words_to_edges_h(std::span<const WordObj> words,
                                      std::size_t word_threshold) {
  const std::vector<WordRef> refs = word_refs(words);
  std::vector<BBox> boxes;
  for (const std::vector<WordRef>& row :
       cluster_objects(refs, [](WordRef w) { return w->top; }, 1.0, false)) {
    if (row.size() >= word_threshold) boxes.push_back(bbox_from_words(row));
  }
  std::vector<EdgeObj> edges;
  if (boxes.empty()) return edges;
  // The range is taken over all kept rows, so rows spanning 50 to 200 and 80 to 300 both get edges
  // from 50 to 300. fmin and fmax pass over a NaN operand.
  double xmin = kInf, xmax = -kInf;
  for (const BBox& box : boxes) {
    xmin = std::fmin(xmin, box.x0);
    xmax = std::fmax(xmax, box.x1);
  }
  edges.reserve(2 * boxes.size());
  for (const BBox& box : boxes) {
    for (double y : {box.top, box.bottom}) {
      edges.push_back(
          EdgeObj{xmin, xmax, y, y, xmax - xmin, 0.0, Orientation::Horizontal, kWordEdge});
    }
  }
  return edges;
}

std::vector<EdgeObj> words_to_edges_v(std::span<const WordObj> words, std::size_t word_threshold,
                                      const TableLimits& limits, TableBudget* exceeded) {
  const std::vector<WordRef> refs = word_refs(words);
  std::vector<std::vector<WordRef>> clusters;
  // Each call clusters all the words again under another alignment, so one column may turn up
  // three times; the overlap test below keeps one of them.
  auto add_clusters = [&](auto&& key) {
    for (std::vector<WordRef>& cluster : cluster_objects(refs, key, 1.0, false)) {
      clusters.push_back(std::move(cluster));
    }
  };
  add_clusters([](WordRef w) { return w->x0; });
  add_clusters([](WordRef w) { return w->x1; });
  add_clusters([](WordRef w) { return (w->x0 + w->x1) * 0.5; });
  // Stability settles ties: among clusters of equal size, x0 alignment comes before x1, and x1
  // before centre.
  std::stable_sort(clusters.begin(), clusters.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });

  // Larger (then earlier) columns win; a box overlapping a kept one, even along a border only,
  // is the same column seen through another alignment.
  std::vector<BBox> kept;
  const std::uint64_t budget =
      limits.column_tests_floor + limits.column_tests_per_word * words.size();
  std::uint64_t tests = 0;
  for (const std::vector<WordRef>& cluster : clusters) {
    if (cluster.size() < word_threshold) continue;
    // Charges the full number of kept boxes before comparing, although any_of may stop sooner.
    // Three disjoint columns cost 0 + 1 + 2 = 3 tests.
    tests += kept.size();
    if (tests > budget) {
      if (exceeded) *exceeded = TableBudget::WordColumns;
      return {};
    }
    const BBox box = bbox_from_words(cluster);
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const BBox& other) {
      return bbox_overlap(box, other).has_value();
    });
    if (!overlaps) kept.push_back(box);
  }
  std::vector<EdgeObj> edges;
  if (kept.empty()) return edges;
  // The boxes were kept in order of cluster size, so the left-to-right order has to be restored
  // here.
  std::stable_sort(kept.begin(), kept.end(), [](const BBox& a, const BBox& b) {
    return detail::less_nan_last(a.x0, b.x0);
  });
  double top = kInf, bottom = -kInf, xmax = -kInf;
  for (const BBox& box : kept) {
    top = std::fmin(top, box.top);
    bottom = std::fmax(bottom, box.bottom);
    xmax = std::fmax(xmax, box.x1);
  }
  edges.reserve(kept.size() + 1);
  auto emit = [&](double x) {
    edges.push_back(
        EdgeObj{x, x, top, bottom, 0.0, bottom - top, Orientation::Vertical, kWordEdge});
  };
  // Each column is closed by the left edge of the next one, and only the last needs a right
  // border: columns starting at 50 and 120 with a largest x1 of 180 give edges at 50, 120 and 180.
  for (const BBox& box : kept) emit(box.x0);
  emit(xmax);
  return edges;
}

std::vector<EdgeObj> snap_edges(std::vector<EdgeObj> edges, double snap_x, double snap_y) {
  std::vector<EdgeObj> vertical, horizontal;
  for (const EdgeObj& edge : edges) {
    if (edge.orientation == Orientation::Vertical) vertical.push_back(edge);
    if (edge.orientation == Orientation::Horizontal) horizontal.push_back(edge);
  }
  if (snap_x > 0.0) {
    vertical = snap_axis(
        vertical, snap_x, [](const EdgeObj& e) { return e.x0; },
        [](EdgeObj& e, double d) { e.x0 += d, e.x1 += d; });
  }
  if (snap_y > 0.0) {
    horizontal = snap_axis(
        horizontal, snap_y, [](const EdgeObj& e) { return e.top; },
        [](EdgeObj& e, double d) { e.top += d, e.bottom += d; });
  }
  vertical.insert(vertical.end(), horizontal.begin(), horizontal.end());
  return vertical;
}

std::vector<EdgeObj> join_edge_group(std::span<const EdgeObj> edges, Orientation orientation,
                                     double tolerance) {
  std::vector<EdgeObj> sorted(edges.begin(), edges.end());
  // With starts ascending, the last joined edge already has the smallest start of its run, so only
  // its end ever needs to grow.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const EdgeObj& a, const EdgeObj& b) {
    return detail::less_nan_last(edge_start(a, orientation), edge_start(b, orientation));
  });
  const bool horizontal = orientation == Orientation::Horizontal;
  std::vector<EdgeObj> joined;
  for (const EdgeObj& edge : sorted) {
    if (joined.empty()) {
      joined.push_back(edge);
      continue;
    }
    EdgeObj& last = joined.back();
    // A reference into joined, so assigning to it extends the stored edge; it must not be used
    // after the push_back below, which may reallocate.
    double& last_end = horizontal ? last.x1 : last.bottom;
    const double end = horizontal ? edge.x1 : edge.bottom;
    // With tolerance 3, edges 0-10, 12-20 and 30-35 become 0-20 and 30-35: 12 is within 10 + 3,
    // but 30 is beyond 20 + 3. A NaN start fails the test and begins a new edge.
    if (edge_start(edge, orientation) <= last_end + tolerance) {
      if (end > last_end) {
        last_end = end;
        if (horizontal) {
          last.width = last.x1 - last.x0;
        } else {
          last.height = last.bottom - last.top;
        }
      }
    } else {
      joined.push_back(edge);
    }
  }
  return joined;
}

std::vector<EdgeObj> merge_edges(std::vector<EdgeObj> edges, double snap_x, double snap_y,
                                 double join_x, double join_y) {
  if (snap_x > 0.0 || snap_y > 0.0) edges = snap_edges(std::move(edges), snap_x, snap_y);
  // Needed even though snap_edges drops these too, since it is skipped when neither tolerance is
  // positive, and the code below dereferences the orientation unchecked.
  std::erase_if(edges, [](const EdgeObj& e) { return !e.orientation.has_value(); });

  // Lines keyed by (orientation, position): horizontal first, positions ascending, NaN last;
  // each line keeps its edges in list order.
  std::vector<std::size_t> order(edges.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (*edges[a].orientation != *edges[b].orientation) {
      return *edges[a].orientation < *edges[b].orientation;
    }
    return detail::less_nan_last(edge_position(edges[a]), edge_position(edges[b]));
  });
  std::vector<EdgeObj> merged;
  std::vector<EdgeObj> line;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const EdgeObj& edge = edges[order[i]];
    line.push_back(edge);
    const EdgeObj* next = i + 1 < order.size() ? &edges[order[i + 1]] : nullptr;
    // same_key matches the sort order, so NaN positions form one line; a plain == would end the
    // line after each of them.
    const bool line_ends = next == nullptr || *next->orientation != *edge.orientation ||
                           !detail::same_key(edge_position(*next), edge_position(edge));
    if (!line_ends) continue;
    const Orientation orientation = *edge.orientation;
    // The tolerance runs along the line: gaps in a horizontal line are measured in x, those in a
    // vertical line in y.
    const double tolerance = orientation == Orientation::Horizontal ? join_x : join_y;
    for (const EdgeObj& joined : join_edge_group(line, orientation, tolerance)) {
      merged.push_back(joined);
    }
    line.clear();
  }
  return merged;
}

std::vector<EdgeObj> filter_edges(std::vector<EdgeObj> edges,
                                  std::optional<Orientation> orientation,
                                  std::optional<std::string_view> object_type, double min_length) {
  std::erase_if(edges, [&](const EdgeObj& edge) {
    if (orientation && edge.orientation != orientation) return true;
    if (object_type && edge.object_type != *object_type) return true;
    // Written as a negated >= so that a NaN length is removed; a plain < would keep it.
    return !(edge_length(edge) >= min_length);
  });
  return edges;
}

}  // namespace kordune::table
