// The table drivers and the table stream over builder documents: the same tables through every
// road, geometries in page order, the count checks, the probe policy, worker counts and the
// earliest failing page.
#include "core/api/extract_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/table_fixtures.h"
#include "core/api/ordered_collect.h"
#include "core/api/stream_registry.h"
#include "core/api/table_stream.h"

namespace kordune {
namespace {

using api_test::grid_3x3;
using api_test::grid_3x3_rows;
using api_test::letter_geometry;
using api_test::open_bytes;
using api_test::table_pages_pdf;
using api_test::TablePage;
using table::PageGeometry;
using table::TableSettings;

// Runs small built documents through three table calls: all pages at once, one page by index, and
// a stream read entry by entry. Expected rows use the same tags as the drawn grids, so a page in
// the wrong place shows up. The calls take geometries differently: the whole-document call wants
// one for each selected page, the stream one for each document page, the single-page call just its
// own. The last two tests cover which error collect_in_order reports when several positions fail,
// and how the threads of a dropped stream end.
std::string error_of(const PdfError& error) { return error.message(); }

// Page 0: a grid of single lines; page 1: text without rules; page 2: a grid of one rectangle
// per cell.
PDFDocument::Ptr three_page_doc() {
  return open_bytes(table_pages_pdf({{grid_3x3("A"), ""},
                                     {"BT /F1 10 Tf 72 700 Td (no table here) Tj ET", ""},
                                     {grid_3x3("C", "rects"), ""}}));
}

// Reads until next() gives nullopt and keeps the results in arrival order, without their page
// indices. A comparison with a list in page order therefore also checks the order of delivery.
std::vector<PageTables> stream_all(TableStream& stream) {
  std::vector<PageTables> pages;
  while (std::optional<TableStream::Entry> entry = stream.next()) {
    // EXPECT, because ASSERT returns void and cannot be used in a function with a result. The
    // break below then leaves the list short, and the caller's comparison fails too.
    EXPECT_TRUE(entry->result.has_value());
    if (!entry->result) break;
    pages.push_back(std::move(*entry->result));
  }
  return pages;
}

TEST(TableDriversTest, SameTablesThroughEveryRoad) {
  PDFDocument::Ptr doc = three_page_doc();
  ASSERT_TRUE(doc);
  // The page without a table keeps its place as an empty entry, so positions match page indices.
  // Page 2 draws each inner rule twice, once for either neighbouring cell, and must still give
  // plain 3 x 3 rows.
  const std::vector<PageTables> expected = {{grid_3x3_rows("A")}, {}, {grid_3x3_rows("C")}};
  const std::vector<PageGeometry> geometries(3, letter_geometry());

  auto whole = extract_tables_with_document_geometries(doc, ExtractOptions(), TableSettings(),
                                                       geometries);
  ASSERT_TRUE(whole.has_value()) << error_of(whole.error());
  EXPECT_EQ(*whole, expected);

  for (std::size_t i = 0; i < 3; ++i) {
    auto one = extract_tables_for_page_indexed(*doc, i, letter_geometry(), ExtractOptions(),
                                               TableSettings());
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, expected[i]) << i;
  }

  auto stream = extract_tables_stream_from_doc_with_geometries(doc, ExtractOptions(),
                                                               TableSettings(), geometries);
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(stream_all(*stream), expected);
}

TEST(TableDriversTest, GeometriesFollowPageOrderNotTheListedOrder) {
  PDFDocument::Ptr doc =
      open_bytes(table_pages_pdf({{grid_3x3("A"), ""}, {"", ""}, {grid_3x3("C"), ""}}));
  ASSERT_TRUE(doc);
  ExtractOptions options;
  // Listed backwards on purpose: pages are still handled as 0, then 2.
  options.page_numbers = std::vector<std::size_t>{2, 0};
  // The second geometry searches only the bottom strip of its page, where nothing is.
  PageGeometry bottom_strip = letter_geometry();
  // Box heights count down from the top of the page. The grid's PDF heights 700 to 640 lie at 92
  // to 152 there, well clear of 700 to 792. Only the searched area changes, the media box stays
  // whole.
  bottom_strip.page_bbox = table::BBox{0, 700, 612, 792};
  // Page 0 gets the whole page and page 2 the strip. If geometries followed the listed order, page
  // 0 would get the strip and lose its table.
  auto tables = extract_tables_with_document_geometries(
      doc, options, TableSettings(), {letter_geometry(), bottom_strip}, 3);
  ASSERT_TRUE(tables.has_value());
  EXPECT_EQ(*tables, (std::vector<PageTables>{{grid_3x3_rows("A")}, {}}));

  // The stream takes one geometry per document page, by page index.
  auto stream = extract_tables_stream_from_doc_with_geometries(
      doc, options, TableSettings(), {bottom_strip, letter_geometry(), letter_geometry()}, 3);
  // The same selection with the geometries indexed by page: page 0 now has the strip and comes
  // back empty, page 2 has the whole page. The middle geometry belongs to page 1, which is not
  // selected, but it must be there to keep the count.
  ASSERT_TRUE(stream.has_value());
  std::vector<std::size_t> indices;
  std::vector<PageTables> pages;
  while (std::optional<TableStream::Entry> entry = stream->next()) {
    indices.push_back(entry->page_index);
    pages.push_back(entry->result.value_or(PageTables{}));
  }
  EXPECT_EQ(indices, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(pages, (std::vector<PageTables>{{}, {grid_3x3_rows("C")}}));
}

TEST(TableDriversTest, GeometryCountMismatch) {
  PDFDocument::Ptr doc = three_page_doc();
  ASSERT_TRUE(doc);
  const std::vector<PageGeometry> two(2, letter_geometry());
  // Without page numbers all three pages are selected, so two geometries are one short.
  auto whole = extract_tables_with_document_geometries(doc, ExtractOptions(), TableSettings(), two);
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(error_of(whole.error()), "decode error: geometry count mismatch: expected 3, got 2");

  // An empty selection needs no geometry.
  ExtractOptions none;
  none.page_numbers = std::vector<std::size_t>{};
  auto empty = extract_tables_with_document_geometries(doc, none, TableSettings(), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  // The stream counts the document's pages, whatever the selection.
  ExtractOptions second;
  // One page is selected, yet the error below expects 3, which shows that the count is not taken
  // from the selection.
  second.page_numbers = std::vector<std::size_t>{1};
  auto short_stream =
      extract_tables_stream_from_doc_with_geometries(doc, second, TableSettings(), two);
  ASSERT_FALSE(short_stream.has_value());
  EXPECT_EQ(error_of(short_stream.error()),
            "decode error: geometry count mismatch: expected 3, got 2");
  // Even with nothing selected the stream is given all three geometries. It opens normally and
  // ends at the first next().
  auto empty_stream = extract_tables_stream_from_doc_with_geometries(
      doc, none, TableSettings(), std::vector<PageGeometry>(3, letter_geometry()));
  ASSERT_TRUE(empty_stream.has_value());
  EXPECT_FALSE(empty_stream->next());
}

TEST(TableDriversTest, SinglePageIndexOutOfRange) {
  PDFDocument::Ptr doc = three_page_doc();
  ASSERT_TRUE(doc);
  // The valid indices are 0 to 2, so 3 is the first one past the end.
  auto past = extract_tables_for_page_indexed(*doc, 3, letter_geometry(), ExtractOptions(),
                                              TableSettings());
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(error_of(past.error()), "invalid argument: page index out of range");
}

// A page without any rule whose table comes from explicit lines only: the probe finds no
// edges, so the policy decides whether it is read.
TEST(TableDriversTest, ProbePolicyOnAPageWithoutRules) {
  // The baseline at PDF height 697 lies 95 below the top of the page, between the explicit lines
  // at 80 and 100. The text starts at 64, between 60 and 180, so it falls into the first cell.
  PDFDocument::Ptr doc =
      open_bytes(table_pages_pdf({{"BT /F1 10 Tf 64 697 Td (hello) Tj ET", ""}}));
  ASSERT_TRUE(doc);
  TableSettings settings;
  for (double x : {60.0, 180.0, 300.0}) {
    settings.explicit_vertical_lines.push_back({table::ExplicitLine::Coord{x}});
  }
  for (double top : {80.0, 100.0, 120.0}) {
    settings.explicit_horizontal_lines.push_back({table::ExplicitLine::Coord{top}});
  }
  // Three lines each way enclose 2 x 2 cells. Cells without text are empty strings, not absent.
  const PageTables table = {{{"hello", ""}, {"", ""}}};
  struct Case {
    table::TableProbePolicy policy;
    const char* vertical;
    PageTables expected;
  };
  // Auto probes for the "lines" strategy and drops the page, but reads it for "text", which needs
  // no rules. Always drops it even for "text", and Never reads it even for "lines".
  const Case cases[] = {
      {table::TableProbePolicy::Auto, "lines", {}},
      {table::TableProbePolicy::Auto, "text", table},
      {table::TableProbePolicy::Always, "text", {}},
      {table::TableProbePolicy::Never, "lines", table},
  };
  for (const Case& c : cases) {
    settings.probe_policy = c.policy;
    settings.vertical_strategy = c.vertical;
    auto whole = extract_tables_with_document_geometries(doc, ExtractOptions(), settings,
                                                         {letter_geometry()});
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, std::vector<PageTables>{c.expected}) << c.vertical;
    auto stream = extract_tables_stream_from_doc_with_geometries(doc, ExtractOptions(), settings,
                                                                 {letter_geometry()});
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream_all(*stream), std::vector<PageTables>{c.expected}) << c.vertical;
    // The single-page call never probes.
    auto one = extract_tables_for_page_indexed(*doc, 0, letter_geometry(), ExtractOptions(),
                                               settings);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(*one, table);
  }
}

std::string many_pages_pdf(std::size_t count) {
  std::vector<TablePage> pages;
  for (std::size_t i = 0; i < count; ++i) {
    // Every third page from 1 on is plain text. The others draw their grid by parity: page 3 as
    // rectangles, page 6 as lines. The tag carries the page number, so swapped pages cannot
    // compare equal.
    pages.push_back({i % 3 == 1 ? "BT /F1 10 Tf 72 700 Td (plain) Tj ET"
                                : grid_3x3(fmt::format("p{}", i), i % 2 ? "rects" : "lines"),
                     ""});
  }
  return table_pages_pdf(pages);
}

TEST(TableDriversTest, SameTablesForAnyNumberOfWorkers) {
  PDFDocument::Ptr doc = open_bytes(many_pages_pdf(40));
  ASSERT_TRUE(doc);
  const std::vector<PageGeometry> geometries(40, letter_geometry());
  auto one = extract_tables_with_document_geometries(doc, ExtractOptions(), TableSettings(),
                                                     geometries, 1);
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 40u);
  // The run on one worker is checked page by page against the fixtures. It then serves as the
  // reference for the larger worker counts.
  for (std::size_t i = 0; i < 40; ++i) {
    const PageTables expected =
        i % 3 == 1 ? PageTables{} : PageTables{grid_3x3_rows(fmt::format("p{}", i))};
    EXPECT_EQ((*one)[i], expected) << i;
  }
  for (std::size_t threads : {2, 8}) {
    auto many = extract_tables_with_document_geometries(doc, ExtractOptions(), TableSettings(),
                                                        geometries, threads);
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(*many, *one) << threads;
    auto stream = extract_tables_stream_from_doc_with_geometries(doc, ExtractOptions(),
                                                                 TableSettings(), geometries,
                                                                 threads);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream_all(*stream), *one) << threads;
  }
}

TEST(TableDriversTest, EarliestFailingPositionIsTheError) {
  // Position 3 fails at once; position 1 fails only after position 3 has failed; the result
  // must name position 1 every time.
  for (int run = 0; run < 20; ++run) {
    // New for each run: a flag left set would let position 1 fail without waiting for position 3.
    std::atomic<bool> three_failed{false};
    const auto job = [&](PageArena&, std::size_t position) -> Result<int> {
      if (position == 3) {
        three_failed.store(true);
        return fail(PdfError::syntax_error("page 3"));
      }
      // The wait ends only when another worker reaches position 3. The job therefore needs more
      // than one worker: a single one going through the positions in order would spin here
      // forever.
      if (position == 1) {
        while (!three_failed.load()) std::this_thread::yield();
        return fail(PdfError::syntax_error("page 1"));
      }
      return static_cast<int>(position);
    };
    // Six positions on four workers, so position 3 can run while position 1 holds one of them.
    auto result = collect_in_order<int>(6, 4, job);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(error_of(result.error()), "PDF syntax error: page 1");
  }
  // Without errors each value lands at its own position, whichever worker made it: 0 to 4 doubled.
  auto all = collect_in_order<int>(5, 3, [](PageArena&, std::size_t p) -> Result<int> {
    return static_cast<int>(p) * 2;
  });
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (std::vector<int>{0, 2, 4, 6, 8}));
}

TEST(TableDriversTest, DroppedStreamEndsItsThreads) {
  PDFDocument::Ptr doc = open_bytes(many_pages_pdf(120));
  ASSERT_TRUE(doc);
  {
    // The inner block drops the stream after one entry of 120, long before it has been read to its
    // end.
    auto stream = extract_tables_stream_from_doc_with_geometries(
        doc, ExtractOptions(), TableSettings(), std::vector<PageGeometry>(120, letter_geometry()),
        4);
    ASSERT_TRUE(stream.has_value());
    std::optional<TableStream::Entry> first = stream->next();
    ASSERT_TRUE(first && first->result.has_value());
    EXPECT_EQ(first->page_index, 0u);
  }
  // Dropping cancels the workers; the producer thread then ends on its own (polled with a
  // generous bound: this checks that it ends, not how fast).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The registry is one instance for the whole process, so this also waits for streams left by
  // earlier tests. The deadline turns a thread that never ends into a failed check instead of a
  // hanging test.
  while (StreamRegistry::instance().live_count() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Comes before the use count: while a stream is still live, its thread may hold a share of the
  // document.
  EXPECT_EQ(StreamRegistry::instance().live_count(), 0u);
  // Only this stream's document holder is left: the threads let go of their share.
  EXPECT_EQ(doc.use_count(), 1);
}

}  // namespace
}  // namespace kordune
