// The best-first search against a brute-force oracle that takes, each round, every live pair's
// key with the same blocker rule. Integer coordinates keep every area and distance exact, so
// the order in which a distance's operands are taken does not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"
#include "core/layout/analysis/spatial/node_stats.h"
#include "core/layout/analysis/spatial/spatial_node.h"
#include "core/layout/analysis/text_hierarchy.h"

namespace kordune {
namespace {

using Merge = std::pair<std::uint32_t, std::uint32_t>;

// Where each input box sits in the static tree: its leaf and its position in the leaf's list.
struct LeafPlace {
  std::uint32_t leaf = 0;
  std::size_t position = 0;
};

std::vector<LeafPlace> static_leaf_places(const std::vector<TextBoxGeometry>& boxes) {
  std::vector<spatial::BBoxId> elements;
  for (std::size_t i = 0; i < boxes.size(); ++i) elements.push_back({boxes[i].bbox, i});
  std::vector<std::uint32_t> all(boxes.size());
  std::iota(all.begin(), all.end(), 0U);
  std::vector<spatial::SpatialNode> nodes;
  spatial::SpatialNode::build_range(elements, all, nodes);
  std::vector<LeafPlace> places(boxes.size());
  for (std::uint32_t id = 0; id < nodes.size(); ++id) {
    const auto& list = nodes[id].element_indices;
    for (std::size_t k = 0; k < list.size(); ++k) places[list[k]] = {id, k};
  }
  return places;
}

bool strictly_overlap(const Rect& a, const Rect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Replays the search's merges, read from the tree (group n + k holds the k-th merge's two
// elements in order), against the brute-force rule. Each round every live pair gets its key
// (set aside, distance, first id, second id) in the orientation the search gives it: two input
// boxes in one static leaf keep the leaf's order, in different leaves go by id, and a group
// comes before an older element. Pairs are taken smallest key first; one whose union box
// strictly overlaps a third live element is set aside for good, the first one that is not is
// merged; when all are set aside, the smallest set-aside pair is merged untested.
//
// A pair of two groups may also come in the other orientation (the older group first, with
// smaller ids), found by the older group's own search if it reached the younger one in time.
// So the merged pair is checked as allowed rather than recomputed: every pair with a smaller
// key must be blocked, and the merged pair must not be. Returns the first merge that breaks
// the rule, or an empty text.
std::string check_merges(const std::vector<TextBoxGeometry>& boxes, const TextHierarchy& tree) {
  const std::uint32_t n = static_cast<std::uint32_t>(boxes.size());
  const std::vector<LeafPlace> places = static_leaf_places(boxes);
  std::vector<Rect> bbox;
  std::vector<double> area;
  std::vector<bool> live;
  for (const TextBoxGeometry& b : boxes) {
    bbox.push_back(b.bbox);
    area.push_back(spatial::bbox_area(b.bbox));
    live.push_back(true);
  }
  auto blocked = [&](std::uint32_t first, std::uint32_t second) {
    const Rect u = spatial::bbox_union(bbox[first], bbox[second]);
    for (std::uint32_t c = 0; c < bbox.size(); ++c) {
      if (live[c] && c != first && c != second && strictly_overlap(bbox[c], u)) return true;
    }
    return false;
  };
  std::set<Merge> set_aside;  // as (smaller, larger) element index
  using Key = std::tuple<bool, std::int64_t, std::uint32_t, std::uint32_t>;
  auto key_of = [&](std::uint32_t first, std::uint32_t second) {
    const bool skip = set_aside.count({std::min(first, second), std::max(first, second)}) != 0;
    const std::int64_t d =
        spatial::dist_key_from_geom(bbox[first], area[first], bbox[second], area[second]);
    return Key{skip, d, first, second};
  };
  for (std::uint32_t k = 0; n + k < tree.nodes.size() && k + 1 < n; ++k) {
    const HierarchyNode& group = tree.nodes[n + k];
    if (group.child_count != 2) return "merge " + std::to_string(k) + " has no two elements";
    const std::uint32_t c0 = group.children[0], c1 = group.children[1];
    if (!live[c0] || !live[c1] || c0 == c1) return "merge " + std::to_string(k) + " reuses";
    std::vector<Key> keys;
    for (std::uint32_t a = 0; a < bbox.size(); ++a) {
      for (std::uint32_t b = a + 1; b < bbox.size(); ++b) {
        if (!live[a] || !live[b] || (Merge{a, b} == Merge{std::min(c0, c1), std::max(c0, c1)})) {
          continue;
        }
        std::uint32_t first = b, second = a;
        if (b < n) {
          const bool same_leaf = places[a].leaf == places[b].leaf;
          if (!same_leaf || places[a].position < places[b].position) std::swap(first, second);
        }
        keys.push_back(key_of(first, second));
      }
    }
    // The merged pair must be in an orientation the search can give it.
    const bool both_groups = c0 >= n && c1 >= n;
    if (!both_groups) {
      const Key fixed = c0 < n && c1 < n
                            ? (places[c0].leaf == places[c1].leaf
                                   ? key_of(places[c0].position < places[c1].position ? c0 : c1,
                                            places[c0].position < places[c1].position ? c1 : c0)
                                   : key_of(std::min(c0, c1), std::max(c0, c1)))
                            : key_of(std::max(c0, c1), std::min(c0, c1));
      if (std::get<2>(fixed) != c0) return "merge " + std::to_string(k) + " is turned round";
    }
    // Every pair that comes before the merged one must be blocked, and is set aside.
    auto set_aside_all_before = [&](const Key& limit) -> std::string {
      for (const auto& [skip, d, first, second] : keys) {
        if (!(Key{skip, d, first, second} < limit)) break;
        if (set_aside.count({std::min(first, second), std::max(first, second)}) != 0) continue;
        if (skip || !blocked(first, second)) {
          return "merge " + std::to_string(k) + " passes over (" + std::to_string(first) +
                 ", " + std::to_string(second) + ")";
        }
        set_aside.insert({std::min(first, second), std::max(first, second)});
      }
      return "";
    };
    Key merged = key_of(c0, c1);
    if (std::string fault = set_aside_all_before(merged); !fault.empty()) return fault;
    if (!std::get<0>(merged) && blocked(c0, c1)) {
      // A blocked pair is set aside when it comes up, and merged only once every pair is.
      std::get<0>(merged) = true;
      if (std::string fault = set_aside_all_before(merged); !fault.empty()) return fault;
    }
    if (std::get<0>(merged)) {
      // Merged untested: the smallest of the pairs set aside.
      for (const auto& [skip, d, first, second] : keys) {
        if (Key{true, d, first, second} < merged) {
          return "merge " + std::to_string(k) + " is not the closest set-aside pair";
        }
      }
    }
    live[c0] = live[c1] = false;
    bbox.push_back(spatial::bbox_union(bbox[c0], bbox[c1]));
    area.push_back(spatial::bbox_area(bbox.back()));
    live.push_back(true);
  }
  return "";
}

// Random boxes with integer coordinates: overlapping, duplicated, nested and touching ones,
// some of zero width or height.
std::vector<TextBoxGeometry> random_boxes(std::mt19937& rng, int count, int span) {
  std::uniform_int_distribution<int> coord(0, span), size(0, 8), kind(0, 9);
  std::vector<TextBoxGeometry> boxes;
  for (int i = 0; i < count; ++i) {
    const int k = boxes.empty() ? 9 : kind(rng);
    Rect r;
    if (k <= 1) {
      r = boxes[coord(rng) % boxes.size()].bbox;  // duplicate
    } else if (k == 2) {
      const Rect& outer = boxes[coord(rng) % boxes.size()].bbox;  // nested
      const double w = outer.x1 - outer.x0, h = outer.y1 - outer.y0;
      const double x0 = outer.x0 + coord(rng) % int(w + 1);
      const double y0 = outer.y0 + coord(rng) % int(h + 1);
      const double x1 = x0 + coord(rng) % int(outer.x1 - x0 + 1);
      r = {x0, y0, x1, y0 + coord(rng) % int(outer.y1 - y0 + 1)};
    } else if (k == 3) {
      const Rect& other = boxes[coord(rng) % boxes.size()].bbox;  // touching on the right
      r = {other.x1, other.y0, other.x1 + 1 + size(rng), other.y1};
    } else {
      const double x = coord(rng), y = coord(rng);
      r = {x, y, x + size(rng), y + size(rng) % 4};
    }
    boxes.push_back({r, coord(rng) % 7 == 0});
  }
  return boxes;
}

void expect_allowed_tree(const std::vector<TextBoxGeometry>& boxes, int round) {
  const std::size_t n = boxes.size();
  const TextHierarchy tree = group_textboxes_exact(boxes);
  ASSERT_TRUE(tree.ok()) << round;
  ASSERT_EQ(tree.roots.size(), 1U) << round;
  ASSERT_EQ(tree.nodes.size(), n == 1 ? 2 : 2 * n - 1) << round;
  EXPECT_EQ(check_merges(boxes, tree), "") << "round " << round << ", " << n << " boxes";
}

TEST(TextHierarchyOracleTest, BestFirstSearchMatchesBruteForce) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> count(1, 60);
  for (int round = 0; round < 300; ++round) {
    // Dense sets block a lot; sparse ones exercise the pruning of far-apart pairs.
    const int span = round % 3 == 0 ? 200 : 30;
    expect_allowed_tree(random_boxes(rng, count(rng), span), round);
    if (HasFatalFailure()) return;
  }
}

TEST(TextHierarchyOracleTest, RowsAndColumnsMatchBruteForce) {
  // Page-like sets: lines of words in columns, which give many equal distances.
  std::mt19937 rng(99);
  for (int round = 0; round < 60; ++round) {
    std::vector<TextBoxGeometry> boxes;
    const int columns = 1 + round % 3, lines = 2 + round % 17;
    for (int c = 0; c < columns; ++c) {
      for (int l = 0; l < lines; ++l) {
        const double x0 = c * 40 + rng() % 3, y0 = 200 - l * 6.0;
        boxes.push_back({{x0, y0, x0 + 30 + rng() % 5, y0 + 4}, false});
      }
    }
    std::shuffle(boxes.begin(), boxes.end(), rng);
    expect_allowed_tree(boxes, round);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kordune
