// The bounded group search against the plain one: on the same boxes both must build the very
// same tree, node for node (children in order, boxes, vertical flags) and root for root. The
// plain search is the reference: it runs every group's search as the queue order says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/layout/analysis/text_hierarchy.h"

namespace kordune {
namespace {

std::string first_difference(const TextHierarchy& plain, const TextHierarchy& bounded) {
  if (plain.status != bounded.status) return "status";
  if (plain.roots != bounded.roots) return "roots";
  if (plain.nodes.size() != bounded.nodes.size()) return "node count";
  for (std::size_t k = 0; k < plain.nodes.size(); ++k) {
    const HierarchyNode& a = plain.nodes[k];
    const HierarchyNode& b = bounded.nodes[k];
    const bool same_box = std::memcmp(&a.bbox, &b.bbox, sizeof(Rect)) == 0;
    if (a.children != b.children || a.child_count != b.child_count || !same_box ||
        a.vertical != b.vertical) {
      return "node " + std::to_string(k);
    }
  }
  return "";
}

// Merges whose first element is the older of two groups: only the older group's own search
// pushes a pair that way round, so these show that the lazy replay of that search was needed.
int older_group_first_merges(const TextHierarchy& tree, std::size_t boxes) {
  int count = 0;
  for (std::size_t k = boxes; k < tree.nodes.size(); ++k) {
    const HierarchyNode& g = tree.nodes[k];
    if (g.child_count == 2 && g.children[0] >= boxes && g.children[1] >= boxes &&
        g.children[0] < g.children[1]) {
      ++count;
    }
  }
  return count;
}

// The boxes of one round, by layout kind: words scattered at random (floating coordinates),
// on an integer grid (many equal distances), of random sizes packed densely (many blocked
// pairs), and lines of words in columns.
std::vector<TextBoxGeometry> layout(std::mt19937& rng, int kind, int count) {
  const double side = std::sqrt(count) * (kind == 2 ? 3.0 : 6.0) + 20;
  std::uniform_real_distribution<double> at(0, side);
  std::vector<TextBoxGeometry> boxes;
  for (int i = 0; i < count; ++i) {
    double x = at(rng), y = at(rng), w = 1.112, h = 0.934;
    if (kind == 1) {
      x = std::round(x);
      y = std::round(y);
      w = 1 + rng() % 3;
      h = 1;
    } else if (kind == 2) {
      w = 1 + rng() % 12;
      h = 0.5 + (rng() % 4) * 0.5;
    } else if (kind == 3) {
      x = (i % 3) * 40 + rng() % 3;
      y = 400 - (i / 3) * 6.0;
      w = 30 + rng() % 5;
      h = 4;
    }
    boxes.push_back({{x, y, x + w, y + h}, rng() % 11 == 0});
  }
  std::shuffle(boxes.begin(), boxes.end(), rng);
  return boxes;
}

TextHierarchy build(const std::vector<TextBoxGeometry>& boxes, HierarchySearch search) {
  HierarchyLimits unlimited;  // the reference must not fall back where the bounded one builds
  unlimited.max_queue_entries = std::size_t{1} << 26;
  unlimited.max_queue_pops = std::size_t{1} << 32;
  return group_textboxes_exact(boxes, unlimited, search);
}

TEST(TextHierarchyBoundedTest, SameTreeAsThePlainSearch) {
  std::mt19937 rng(36);
  int replayed = 0;
  for (int round = 0; round < 80; ++round) {
    const int kind = round % 4;
    const int count = 2 + static_cast<int>(rng() % 120);
    const std::vector<TextBoxGeometry> boxes = layout(rng, kind, count);
    const TextHierarchy plain = build(boxes, HierarchySearch::kPlain);
    const TextHierarchy bounded = build(boxes, HierarchySearch::kBounded);
    ASSERT_TRUE(plain.ok()) << round;
    ASSERT_EQ(first_difference(plain, bounded), "") << "round " << round << ", kind " << kind;
    replayed += older_group_first_merges(bounded, boxes.size());
  }
  // The older group's search decided some merges: the replay was exercised.
  EXPECT_GT(replayed, 0);
}

TEST(TextHierarchyBoundedTest, UntameGeometryTakesThePlainSearch) {
  // NaN, infinite, huge and inverted boxes leave the bounds' premises; the tree is the plain one.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Rect odd[] = {{nan, 0, 1, 1}, {0, 0, inf, 2}, {3, 3, 1, 5}, {1e200, 0, 2e200, 1}};
  std::mt19937 rng(7);
  for (const Rect& r : odd) {
    std::vector<TextBoxGeometry> boxes = layout(rng, 0, 60);
    boxes[17].bbox = r;
    const TextHierarchy plain = build(boxes, HierarchySearch::kPlain);
    EXPECT_EQ(first_difference(plain, build(boxes, HierarchySearch::kBounded)), "");
  }
}

}  // namespace
}  // namespace kordune
