// The best-first search against a brute-force oracle: each round, every live pair gets its key
// with the same blocker rule, and the smallest is merged. Integer coordinates keep every area
// and distance exact, so the order in which a distance's operands are taken does not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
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

// The merges of the hierarchy, the k-th giving element n + k its two children in order.
std::vector<Merge> brute_force_merges(const std::vector<TextBoxGeometry>& boxes) {
  const std::size_t n = boxes.size();
  const std::vector<LeafPlace> places = static_leaf_places(boxes);
  std::vector<Rect> bbox;
  std::vector<double> area;
  std::vector<bool> live;
  for (const TextBoxGeometry& b : boxes) {
    bbox.push_back(b.bbox);
    area.push_back(spatial::bbox_area(b.bbox));
    live.push_back(true);
  }
  std::set<Merge> set_aside;  // as (smaller, larger) element index
  std::vector<Merge> merges;
  for (;;) {
    // (set aside, distance key, first, second) of every live pair, in the search's orientation:
    // two input boxes in one static leaf keep the leaf's order, in different leaves go by id;
    // a pair with a group has the younger element (a group) first.
    using Key = std::tuple<bool, std::int64_t, std::uint32_t, std::uint32_t>;
    std::vector<Key> keys;
    for (std::uint32_t a = 0; a < bbox.size(); ++a) {
      for (std::uint32_t b = a + 1; b < bbox.size(); ++b) {
        if (!live[a] || !live[b]) continue;
        std::uint32_t first = b, second = a;
        if (b < n) {
          const bool same_leaf = places[a].leaf == places[b].leaf;
          if (!same_leaf || places[a].position < places[b].position) std::swap(first, second);
        }
        const std::int64_t d =
            spatial::dist_key_from_geom(bbox[first], area[first], bbox[second], area[second]);
        keys.emplace_back(set_aside.count({a, b}) != 0, d, first, second);
      }
    }
    if (keys.empty()) break;
    std::sort(keys.begin(), keys.end());
    Merge chosen{UINT32_MAX, UINT32_MAX};
    for (const auto& [skip, d, first, second] : keys) {
      if (skip) break;
      const Rect u = spatial::bbox_union(bbox[first], bbox[second]);
      bool blocked = false;
      for (std::uint32_t c = 0; c < bbox.size() && !blocked; ++c) {
        blocked = live[c] && c != first && c != second && strictly_overlap(bbox[c], u);
      }
      if (!blocked) {
        chosen = {first, second};
        break;
      }
      set_aside.insert({std::min(first, second), std::max(first, second)});
    }
    if (chosen.first == UINT32_MAX) {
      // Every pair is set aside: the smallest set-aside key, without a new test.
      Key best{};
      bool found = false;
      for (const auto& [skip, d, first, second] : keys) {
        const Key again{true, d, first, second};
        if (!found || again < best) best = again, found = true;
      }
      chosen = {std::get<2>(best), std::get<3>(best)};
    }
    live[chosen.first] = live[chosen.second] = false;
    bbox.push_back(spatial::bbox_union(bbox[chosen.first], bbox[chosen.second]));
    area.push_back(spatial::bbox_area(bbox.back()));
    live.push_back(true);
    merges.push_back(chosen);
  }
  return merges;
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

void expect_same_tree(const std::vector<TextBoxGeometry>& boxes, int round) {
  const std::uint32_t n = static_cast<std::uint32_t>(boxes.size());
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok()) << round;
  const std::vector<Merge> merges = brute_force_merges(boxes);
  ASSERT_EQ(h.nodes.size(), n + merges.size() + (n == 1 ? 1 : 0)) << round;
  for (std::size_t k = 0; k < merges.size(); ++k) {
    const HierarchyNode& group = h.nodes[n + k];
    ASSERT_EQ(group.child_count, 2) << round;
    Merge got{group.children[0], group.children[1]};
    Merge want = merges[k];
    if (got.first >= n && got.second >= n) {
      // Two groups may be paired in either order (each group's own search can find the
      // other); compare them as an unordered pair.
      if (got.first > got.second) std::swap(got.first, got.second);
      if (want.first > want.second) std::swap(want.first, want.second);
    }
    ASSERT_EQ(got, want) << "round " << round << ", merge " << k << " of " << n << " boxes";
  }
}

TEST(TextHierarchyOracleTest, BestFirstSearchMatchesBruteForce) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> count(1, 60);
  for (int round = 0; round < 300; ++round) {
    // Dense sets block a lot; sparse ones exercise the pruning of far-apart pairs.
    const int span = round % 3 == 0 ? 200 : 30;
    expect_same_tree(random_boxes(rng, count(rng), span), round);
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
    expect_same_tree(boxes, round);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kordune
