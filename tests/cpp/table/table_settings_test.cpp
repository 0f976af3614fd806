/*
 * Pins down the default table settings and the small edge helpers that the finder builds on. The
 * settings tests cover default values, exact matching of strategy names and the independence of
 * copies. The object tests turn a rectangle or a list of points into edges and check orientation,
 * extent and length, including slanted and zero-length segments.
 */
#include "core/layout/table/table_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/layout/table/table_objects.h"

namespace kordune::table {
namespace {

TEST(TableSettingsTest, Defaults) {
  const TableSettings s = TableSettings::defaults();
  EXPECT_EQ(s.probe_policy, TableProbePolicy::Auto);
  EXPECT_EQ(s.vertical_strategy, "lines");
  EXPECT_EQ(s.horizontal_strategy, "lines");
  EXPECT_TRUE(s.explicit_vertical_lines.empty());
  EXPECT_TRUE(s.explicit_horizontal_lines.empty());
  // These seven share one default, so a single loop covers them. The prefilter length is checked
  // separately because it is lower, at 1.0.
  for (double tolerance : {s.snap_x_tolerance, s.snap_y_tolerance, s.join_x_tolerance,
                           s.join_y_tolerance, s.intersection_x_tolerance,
                           s.intersection_y_tolerance, s.edge_min_length}) {
    EXPECT_EQ(tolerance, 3.0);
  }
  EXPECT_EQ(s.edge_min_length_prefilter, 1.0);
  EXPECT_EQ(s.min_words_vertical, 3u);
  EXPECT_EQ(s.min_words_horizontal, 1u);

  const TextSettings& t = s.text_settings;
  EXPECT_EQ(t.x_tolerance, 3.0);
  EXPECT_EQ(t.y_tolerance, 3.0);
  EXPECT_FALSE(t.x_tolerance_ratio || t.y_tolerance_ratio);
  EXPECT_EQ(t.line_dir, TextDir::Ttb);
  EXPECT_EQ(t.char_dir, TextDir::Ltr);
  EXPECT_FALSE(t.line_dir_rotated || t.char_dir_rotated);
  EXPECT_TRUE(t.split_at_punctuation.empty());
  EXPECT_TRUE(t.expand_ligatures && t.vertical_ttb && t.horizontal_ltr);
  EXPECT_FALSE(t.keep_blank_chars || t.use_text_flow || t.layout);
}

TEST(TableSettingsTest, TextStrategyNamesCompareByteForByte) {
  TableSettings s;
  EXPECT_FALSE(uses_text_strategy(s));
  s.horizontal_strategy = "text";
  EXPECT_TRUE(uses_text_strategy(s));
  s.horizontal_strategy = "Text";
  EXPECT_FALSE(uses_text_strategy(s));
  // The horizontal name is still "Text", so this checks both fields at once: neither different
  // case nor a trailing space counts as the text strategy.
  s.vertical_strategy = "text ";
  EXPECT_FALSE(uses_text_strategy(s));
}

TEST(TableSettingsTest, CopiesAreDeep) {
  TableSettings original;
  original.explicit_vertical_lines.push_back({ExplicitLine::Curve{{{0, 0}, {0, 10}}}});
  TableSettings copy = original;
  // The copy is changed at three depths: its list of lines, the points inside a curve already in
  // that list, and a string in the nested text settings. A shared buffer at any of them would show
  // up in the original.
  copy.explicit_vertical_lines.push_back({ExplicitLine::Coord{5}});
  std::get<ExplicitLine::Curve>(copy.explicit_vertical_lines[0].line).points.push_back({1, 1});
  copy.text_settings.split_at_punctuation = ",";
  ASSERT_EQ(original.explicit_vertical_lines.size(), 1u);
  EXPECT_EQ(std::get<ExplicitLine::Curve>(original.explicit_vertical_lines[0].line).points.size(),
            2u);
  EXPECT_TRUE(original.text_settings.split_at_punctuation.empty());
}

TEST(TableObjectsTest, RectToEdges) {
  // The result order is part of the expectation: top, bottom, left, right. Each side collapses one
  // axis, so the top of this box has top and bottom both 20, width 40 and height 0.
  const auto edges = rect_to_edges(BBox{10, 20, 50, 80});
  const EdgeObj expected[] = {
      {10, 50, 20, 20, 40, 0, Orientation::Horizontal, kRectEdge},
      {10, 50, 80, 80, 40, 0, Orientation::Horizontal, kRectEdge},
      {10, 10, 20, 80, 0, 60, Orientation::Vertical, kRectEdge},
      {50, 50, 20, 80, 0, 60, Orientation::Vertical, kRectEdge},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edges[i].x0, expected[i].x0) << i;
    EXPECT_EQ(edges[i].x1, expected[i].x1) << i;
    EXPECT_EQ(edges[i].top, expected[i].top) << i;
    EXPECT_EQ(edges[i].bottom, expected[i].bottom) << i;
    EXPECT_EQ(edges[i].width, expected[i].width) << i;
    EXPECT_EQ(edges[i].height, expected[i].height) << i;
    EXPECT_EQ(edges[i].orientation, expected[i].orientation) << i;
    EXPECT_EQ(edges[i].object_type, "rect_edge") << i;
  }
}

TEST(TableObjectsTest, CurveToEdges) {
  EXPECT_TRUE(curve_to_edges(std::vector<Point>{{1, 1}}, kCurveEdge).empty());
  // Five points make four segments. The first runs from y 10 up to y 0, yet its edge must report
  // top 0 and bottom 10, so the ends are put in order whatever the drawing direction. The repeated
  // last point gives a zero-length segment, which is kept and counts as vertical.
  const std::vector<Point> points = {{0, 10}, {0, 0}, {20, 0}, {25, 5}, {25, 5}};
  const std::vector<EdgeObj> edges = curve_to_edges(points, kCurveEdge);
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].orientation, Orientation::Vertical);
  EXPECT_EQ(edges[0].top, 0.0);
  EXPECT_EQ(edges[0].bottom, 10.0);
  EXPECT_EQ(edges[0].height, 10.0);
  EXPECT_EQ(edges[1].orientation, Orientation::Horizontal);
  EXPECT_EQ(edges[1].width, 20.0);
  EXPECT_FALSE(edges[2].orientation.has_value());  // slanted
  EXPECT_EQ(edges[2].width, 5.0);
  EXPECT_EQ(edges[2].height, 5.0);
  EXPECT_EQ(edges[3].orientation, Orientation::Vertical);  // two equal points
  EXPECT_EQ(edges[3].object_type, "curve_edge");
}

TEST(TableObjectsTest, EdgeLength) {
  // The same 4 x 9 box is measured three ways: a vertical edge by its height, a horizontal one by
  // its width, and one without orientation also by its width, not by its diagonal.
  EXPECT_EQ(edge_length(EdgeObj{0, 4, 0, 9, 4, 9, Orientation::Vertical}), 9.0);
  EXPECT_EQ(edge_length(EdgeObj{0, 4, 0, 9, 4, 9, Orientation::Horizontal}), 4.0);
  EXPECT_EQ(edge_length(EdgeObj{0, 4, 0, 9, 4, 9, std::nullopt}), 4.0);
}

}  // namespace
}  // namespace kordune::table
