// Pages of builder documents through the table collector and the collection of table objects:
// a /Rotate 90 page read with the media box as the caller gives it, characters clipped away,
// and the edges of lines, rectangles and curves.
#include "core/api/table_page_job.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/table_fixtures.h"
#include "core/api/page_processing.h"
#include "core/converter/base/pdf_table_collector.h"
#include "core/interp/resource_manager.h"
#include "core/layout/table/collect_table_objects.h"

namespace kordune {
namespace {

using api_test::letter_geometry;
using api_test::open_bytes;
using api_test::table_pages_pdf;

struct Collected {
  ArenaPage records;
  table::TableObjects objects;
};

// The first page of a one-page document with `content` and page `entries`, collected within
// `geometry`. `arena` holds the records and texts.
std::optional<Collected> collect_page(PageArena& arena, const std::string& content,
                                      const std::string& entries,
                                      const table::PageGeometry& geometry) {
  PDFDocument::Ptr doc = open_bytes(table_pages_pdf({{content, entries}}));
  if (!doc) return std::nullopt;
  auto page = PDFPage::get_page_by_index(*doc, 0);
  if (!page) return std::nullopt;
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(true);
  PDFTableCollector collector(std::nullopt, 1, arena.context());
  auto records = process_page_arena(*page, collector, rsrcmgr, doc.get());
  if (!records) return std::nullopt;
  return Collected{*records, table::collect_table_objects_from_arena(*records, geometry)};
}

TEST(TablePageJobTest, RotatedPageUsesTheMediaBoxAsGiven) {
  PageArena arena;
  // A horizontal rule and one character in user space, on a page turned a quarter clockwise.
  auto out = collect_page(arena, "0.5 w 72 700 m 372 700 l S BT /F1 10 Tf 100 650 Td (R) Tj ET",
                          "/Rotate 90", letter_geometry());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->records.bbox, (Rect{0, 0, 792, 612}));  // the turned page
  // User (x, y) lies at (y, 612 - x) on the turned page; with the unturned media box's height
  // 792, top-down that is x = y and top = 792 - (612 - x) = 180 + x.
  ASSERT_EQ(out->objects.edges.size(), 1u);
  const table::EdgeObj& rule = out->objects.edges[0];
  EXPECT_EQ(rule.x0, 700.0);
  EXPECT_EQ(rule.x1, 700.0);
  EXPECT_EQ(rule.top, 252.0);
  EXPECT_EQ(rule.bottom, 552.0);
  EXPECT_EQ(rule.orientation, table::Orientation::Vertical);
  EXPECT_EQ(rule.height, 300.0);
  // Nothing is clipped: the page area is the media box, although the rule lies right of it.
  ASSERT_EQ(out->objects.chars.size(), 1u);
  const table::CharObj& c = out->objects.chars[0];
  EXPECT_EQ(arena.resolve(c.text), "R");
  EXPECT_FALSE(c.upright);
  EXPECT_NEAR(c.top, 280.0, 1e-9);  // 180 + x, the glyph's left side at x = 100
  EXPECT_GT(c.x0, 640.0);           // around the baseline y = 650
  EXPECT_LT(c.x1, 662.0);
}

TEST(TablePageJobTest, CharactersOutsideThePageAreaAreClippedAway) {
  PageArena arena;
  table::PageGeometry left_half = letter_geometry(100.0);
  left_half.page_bbox = table::BBox{0, 0, 306, 792};
  auto out = collect_page(arena,
                          "BT /F1 10 Tf 100 700 Td (a) Tj ET BT /F1 10 Tf 400 700 Td (b) Tj ET "
                          "BT /F1 10 Tf 303 600 Td (W) Tj ET",
                          "", left_half);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->objects.chars.size(), 2u);
  EXPECT_EQ(arena.resolve(out->objects.chars[0].text), "a");
  const table::CharObj& cut = out->objects.chars[1];
  EXPECT_EQ(arena.resolve(cut.text), "W");
  EXPECT_EQ(cut.x0, 303.0);
  EXPECT_EQ(cut.x1, 306.0);  // cut to the area
  EXPECT_EQ(cut.width, 3.0);
  EXPECT_EQ(cut.doctop, cut.top + 100.0);
}

TEST(TablePageJobTest, EdgesOfLinesRectanglesAndCurves) {
  PageArena arena;
  auto out = collect_page(arena,
                          "0.5 w 10 10 m 100 10 l S "
                          "200 200 50 40 re S "
                          "300 300 m 350 300 l 350 350 l 420 380 l S "
                          "300 100 m 320 150 340 150 360 100 c S",
                          "", letter_geometry());
  ASSERT_TRUE(out);
  std::map<std::string, int> types;
  for (const table::EdgeObj& e : out->objects.edges) ++types[std::string(e.object_type)];
  EXPECT_EQ(types["line"], 1);
  EXPECT_EQ(types["rect_edge"], 4);
  // The polyline's three segments, and one segment from the Bezier curve's recorded end points.
  EXPECT_EQ(types["curve_edge"], 4);
  const table::EdgeObj& line = out->objects.edges[0];
  EXPECT_EQ(line.object_type, table::kLineEdge);
  EXPECT_EQ(line.top, 782.0);
  EXPECT_EQ(line.width, 90.0);
  const table::EdgeObj& rect_top = out->objects.edges[1];
  EXPECT_EQ(rect_top.object_type, table::kRectEdge);
  EXPECT_EQ(rect_top.top, 792.0 - 240.0);
  EXPECT_EQ(rect_top.x0, 200.0);
  EXPECT_EQ(rect_top.x1, 250.0);
}

TEST(TablePageJobTest, TableOfARotatedPage) {
  // The grid drawn on a turned page still forms a 3 x 3 table: its rules only swap axes.
  PDFDocument::Ptr doc = open_bytes(table_pages_pdf({{api_test::grid_3x3("T"), "/Rotate 90"}}));
  ASSERT_TRUE(doc);
  auto page = PDFPage::get_page_by_index(*doc, 0);
  ASSERT_TRUE(page.has_value());
  PageArena arena;
  auto tables = run_table_page_job(arena, *page, 0, letter_geometry(), table::TableSettings(),
                                   LAParams(), true, doc.get(), true);
  ASSERT_TRUE(tables.has_value());
  ASSERT_EQ(tables->size(), 1u);
  ASSERT_EQ((*tables)[0].size(), 3u);
  for (const table::TableRow& row : (*tables)[0]) EXPECT_EQ(row.size(), 3u);
}

}  // namespace
}  // namespace kordune
