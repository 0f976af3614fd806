#include "core/layout/analysis/box_grouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace kordune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct LineSpec {
  PlaneBox box;
  bool vertical = false;
};

// Line records with the given boxes; the grouping of lines reads nothing else.
LayoutArena arena_of(const std::vector<LineSpec>& specs) {
  LayoutArena arena;
  for (const LineSpec& spec : specs) {
    ArenaTextLine line = spec.vertical ? ArenaTextLine::vertical(0.1)
                                       : ArenaTextLine::horizontal(0.1);
    line.component = LTComponent(spec.box);
    arena.lines.push_back(std::move(line));
  }
  return arena;
}

std::vector<LineId> all_lines(const LayoutArena& arena) {
  std::vector<LineId> ids(arena.lines.size());
  std::iota(ids.begin(), ids.end(), 0);
  return ids;
}

struct Grouped {
  std::vector<std::vector<LineId>> lines;
  std::vector<bool> vertical;
  friend bool operator==(const Grouped&, const Grouped&) = default;
};

Grouped grouped(const LayoutArena& arena, const std::vector<BoxId>& ids) {
  Grouped out;
  for (BoxId id : ids) {
    out.lines.push_back(arena.boxes[id].lines);
    out.vertical.push_back(arena.boxes[id].kind == TextBoxKind::Vertical);
  }
  return out;
}

Grouped group(const std::vector<LineSpec>& specs, double line_margin) {
  LayoutArena arena = arena_of(specs);
  LAParams params;
  params.line_margin = line_margin;
  const std::vector<LineId> ids = all_lines(arena);
  return grouped(arena, group_textlines_arena(params, arena, ids));
}

// The plain scan: every line rectangle tested for every line, members relabelled one by one,
// repeats removed by search. A neighbour's box is pulled in only when the neighbour is aligned,
// and a line that joins a new box leaves the box it was in.
Grouped plain_scan(const LayoutArena& arena, const std::vector<LineId>& ids, double line_margin) {
  const std::size_t n = ids.size();
  std::vector<std::optional<std::size_t>> label(n);
  std::vector<std::optional<std::vector<std::size_t>>> contents(n);
  for (std::size_t i = 0; i < n; ++i) {
    const LTComponent& a = arena.lines[ids[i]].component;
    const bool vertical = arena.line_is_vertical(ids[i]);
    const double d = line_margin * (vertical ? a.width() : a.height());
    const PlaneBox q = vertical ? PlaneBox{a.x0 - d, a.y0, a.x1 + d, a.y1}
                                : PlaneBox{a.x0, a.y0 - d, a.x1, a.y1 + d};
    std::vector<std::size_t> members = {i};
    for (std::size_t j = 0; j < n; ++j) {
      const LTComponent& b = arena.lines[ids[j]].component;
      if (!(b.x0 < q[2] && -b.x1 < -q[0] && b.y0 < q[3] && -b.y1 < -q[1])) continue;
      if (!arena_lines_aligned(arena, ids[i], ids[j], d)) continue;
      members.push_back(j);
      if (label[j] && contents[*label[j]]) {
        members.insert(members.end(), contents[*label[j]]->begin(), contents[*label[j]]->end());
        contents[*label[j]].reset();
      }
    }
    std::vector<std::size_t> unique;
    for (std::size_t m : members) {
      if (std::find(unique.begin(), unique.end(), m) == unique.end()) unique.push_back(m);
    }
    for (std::size_t m : unique) {
      if (label[m] && contents[*label[m]]) std::erase(*contents[*label[m]], m);
      label[m] = i;
    }
    contents[i] = unique;
  }
  Grouped out;
  std::vector<bool> done(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t box = *label[k];
    if (done[box] || !contents[box]) continue;
    done[box] = true;
    std::vector<LineId> lines;
    for (std::size_t m : *contents[box]) lines.push_back(ids[m]);
    out.vertical.push_back(arena.line_is_vertical(lines.front()));
    out.lines.push_back(std::move(lines));
  }
  return out;
}

// Horizontal lines 10 high, 12 apart, unless a case says otherwise.
struct BoxCase {
  const char* name;
  std::vector<LineSpec> lines;
  double line_margin;
  std::vector<std::vector<LineId>> boxes;
};

TEST(BoxGroupingTest, LinesToBoxes) {
  const BoxCase cases[] = {
      {"column", {{{0, 100, 50, 110}}, {{0, 88, 40, 98}}, {{0, 76, 60, 86}}}, 0.5, {{2, 1, 0}}},
      {"too far apart", {{{0, 100, 50, 110}}, {{0, 80, 50, 90}}}, 0.5, {{0}, {1}}},
      {"different heights", {{{0, 100, 50, 110}}, {{0, 73, 50, 98}}}, 0.5, {{0}, {1}}},
      {"centres align", {{{0, 100, 50, 110}}, {{20, 88, 30, 98}}}, 0.5, {{1, 0}}},
      // Only the first and third are aligned with the middle line; all three form one box.
      {"three through the middle",
       {{{0, 100, 40, 110}}, {{0, 88, 60, 98}}, {{20, 76, 60, 86}}},
       0.5,
       {{2, 1, 0}}},
      // The box made by line 2 holds line 0, so it comes first.
      {"output order follows the earliest line",
       {{{0, 100, 50, 110}}, {{500, 100, 550, 110}}, {{0, 88, 50, 98}}},
       0.5,
       {{2, 0}, {1}}},
      {"horizontal and vertical never share",
       {{{0, 100, 50, 110}}, {{0, 88, 50, 98}, true}, {{0, 76, 50, 86}}},
       0.5,
       {{0}, {1}, {2}}},
      {"vertical column", {{{100, 0, 110, 50}, true}, {{88, 0, 98, 50}, true}}, 0.5, {{1, 0}}},
      // Margin 0: only strictly overlapping lines of exactly the same height and an edge.
      {"margin zero, gap", {{{0, 100, 50, 110}}, {{0, 88, 50, 98}}}, 0.0, {{0}, {1}}},
      {"margin zero, overlap", {{{0, 100, 50, 110}}, {{0, 95, 50, 105}}}, 0.0, {{1, 0}}},
      {"margin zero, overlap, other height", {{{0, 100, 50, 110}}, {{0, 95, 50, 106}}}, 0.0,
       {{0}, {1}}},
      {"negative margin", {{{0, 100, 50, 110}}, {{0, 100, 50, 110}}}, -0.5, {{0}, {1}}},
      {"copies at one spot",
       {{{0, 100, 50, 110}}, {{0, 100, 50, 110}}, {{0, 100, 50, 110}}},
       0.5,
       {{2, 0, 1}}},
      {"nan height", {{{0, 100, 50, kNaN}}, {{0, 88, 50, 98}}}, 0.5, {{0}, {1}}},
  };
  for (const BoxCase& c : cases) {
    const Grouped result = group(c.lines, c.line_margin);
    EXPECT_EQ(result.lines, c.boxes) << c.name;
    LayoutArena arena = arena_of(c.lines);
    EXPECT_EQ(result, plain_scan(arena, all_lines(arena), c.line_margin)) << c.name;
  }
}

TEST(BoxGroupingTest, NoLinesNoBoxes) {
  LayoutArena arena;
  EXPECT_TRUE(group_textlines_arena(LAParams{}, arena, {}).empty());
  EXPECT_TRUE(arena.boxes.empty());
}

TEST(BoxGroupingTest, BoxesTakeTheKindOfTheirLines) {
  const Grouped result =
      group({{{100, 0, 110, 50}, true}, {{0, 100, 50, 110}}, {{88, 0, 98, 50}, true}}, 0.5);
  EXPECT_EQ(result.lines, (std::vector<std::vector<LineId>>{{2, 0}, {1}}));
  EXPECT_EQ(result.vertical, (std::vector<bool>{true, false}));
}

TEST(BoxGroupingTest, OnlyTheGivenLinesAreGrouped) {
  LayoutArena arena = arena_of({{{0, 100, 50, 110}}, {{0, 88, 50, 98}}, {{0, 76, 50, 86}}});
  const std::vector<LineId> ids = {2, 0};  // line 1, the link between them, is left out
  const std::vector<BoxId> boxes = group_textlines_arena(LAParams{}, arena, ids);
  EXPECT_EQ(grouped(arena, boxes).lines, (std::vector<std::vector<LineId>>{{2}, {0}}));
}

// A line that is not aligned with itself (zero height and an infinite margin give it a NaN
// tolerance) can still be pulled into an earlier box. When its own turn comes it leaves that
// box, so that its text never comes out twice.
TEST(BoxGroupingTest, LineThatStartsABoxLeavesItsOldBox) {
  const std::vector<LineSpec> lines = {{{0, 100, 50, 110}}, {{0, 50, 50, 50}}};
  const Grouped result = group(lines, kInf);
  EXPECT_EQ(result.lines, (std::vector<std::vector<LineId>>{{0}, {1}}));
}

// The boxes of `lines` grouped with `margin` are exactly those of the plain scan.
void expect_plain_scan_boxes(const std::vector<LineSpec>& lines, double margin) {
  LayoutArena arena = arena_of(lines);
  const std::vector<LineId> ids = all_lines(arena);
  const Grouped expected = plain_scan(arena, ids, margin);
  LAParams params;
  params.line_margin = margin;
  ASSERT_EQ(grouped(arena, group_textlines_arena(params, arena, ids)), expected);
}

// Random line sets from fixed seeds: the indexed grouping gives exactly the plain scan's boxes.
TEST(BoxGroupingTest, MatchesThePlainScanOnRandomLines) {
  const double margins[] = {0.5, 0.0, -0.5, 1.5, 4.0, kInf, kNaN};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> count(1, 70), grid(0, 12), pick(0, 99);
    for (int round = 0; round < 400; ++round) {
      std::vector<LineSpec> lines;
      const int n = count(rng);
      for (int k = 0; k < n; ++k) {
        if (!lines.empty() && pick(rng) < 15) {  // a copy of an earlier line
          lines.push_back(lines[std::uniform_int_distribution<std::size_t>(
              0, lines.size() - 1)(rng)]);
          continue;
        }
        const bool vertical = pick(rng) < 20;
        const double a0 = grid(rng) * 5.0, b0 = grid(rng) * 6.0;
        const double along = 5.0 * (1 + grid(rng)), across = 10.0 + (pick(rng) % 3);
        PlaneBox box = vertical ? PlaneBox{b0, a0, b0 + across, a0 + along}
                                : PlaneBox{a0, b0, a0 + along, b0 + across};
        const int special = pick(rng);
        if (special == 0) box[std::uniform_int_distribution<int>(0, 3)(rng)] = kNaN;
        if (special == 1) box[3] = kInf;
        if (special == 2) box[0] = -kInf;
        lines.push_back({box, vertical});
      }
      const double margin = margins[pick(rng) % 7];
      ASSERT_NO_FATAL_FAILURE(expect_plain_scan_boxes(lines, margin))
          << "seed " << seed << " round " << round;
    }
  }
}

// Lines piled up at a few spots, as when a glyph is drawn many times at one place: copies,
// copies shifted by a hair or by about the margin, other heights, both kinds, in any order.
// Most lines overlap most others, and the boxes must still be exactly the plain scan's.
TEST(BoxGroupingTest, MatchesThePlainScanOnPiledLines) {
  const double margins[] = {0.5, 0.0, 0.25, 1.5, kInf, kNaN};
  const double shifts[] = {0.0, 1e-13, 2.4, 2.5, 2.6, 5.0, 7.0};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> count(2, 260), pick(0, 99);
    for (int round = 0; round < 12; ++round) {
      const int spots = 1 + pick(rng) % 3;
      std::vector<LineSpec> lines;
      const int n = count(rng);
      for (int k = 0; k < n; ++k) {
        const int spot = pick(rng) % spots;
        const bool vertical = pick(rng) < 15;
        const double x = 300.0 * spot + shifts[pick(rng) % 7], y = 700.0 + shifts[pick(rng) % 7];
        const double along = 6.67 * (1 + pick(rng) % 3), across = pick(rng) < 80 ? 10.0 : 14.0;
        PlaneBox box = vertical ? PlaneBox{x, y, x + across, y + along}
                                : PlaneBox{x, y, x + along, y + across};
        // Infinite sizes give an infinite tolerance, and infinite extents along the line a
        // line aligned with nothing, not even itself: such a line leaves the box it was
        // pulled into when its own turn comes.
        const int special = pick(rng);
        if (special < 2) box[pick(rng) % 4] = kNaN;
        if (special == 2) box[3] = kInf;
        if (special == 3) box[0] = -kInf;
        if (special == 4 || special == 5) box = {-kInf, box[1], kInf, box[3]};
        if (special == 6 || special == 7) box = {box[0], -kInf, box[2], kInf};
        lines.push_back({box, vertical});
      }
      const double margin = margins[pick(rng) % 6];
      ASSERT_NO_FATAL_FAILURE(expect_plain_scan_boxes(lines, margin))
          << "seed " << seed << " round " << round;
    }
  }
}

}  // namespace
}  // namespace kordune
