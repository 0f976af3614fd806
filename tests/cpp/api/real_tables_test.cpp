// Ruled tables of real documents from Debian's TeX Live documentation packages, against the
// rows a reader sees (checked against `pdftotext -layout` of the same pages). Documents that
// are not installed are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/api/extract_tables.h"
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

PDFDocument::Ptr open_installed(const std::string& path) {
  if (!std::filesystem::exists(path)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  auto doc = PDFDocument::new_with_cache(bytes, "", PDFDocument::kCachingOnCapacity);
  EXPECT_TRUE(doc.has_value()) << path;
  return doc ? *doc : nullptr;
}

// The whole page, as a caller gives it: page area and media box the same four numbers.
table::PageGeometry whole_page(const Rect& box) {
  return table::PageGeometry{table::BBox{box.x0, box.y0, box.x1, box.y1}, box, 0.0, false};
}

PageTables page_tables(const PDFDocument& doc, std::size_t index) {
  const std::vector<Rect> boxes = doc.page_mediaboxes().value_or(std::vector<Rect>{});
  EXPECT_LT(index, boxes.size());
  if (index >= boxes.size()) return {};
  auto tables = extract_tables_for_page_indexed(doc, index, whole_page(boxes[index]),
                                                ExtractOptions(), table::TableSettings());
  EXPECT_TRUE(tables.has_value());
  return tables.value_or(PageTables{});
}

Row texts(std::initializer_list<const char*> cells) {
  Row row;
  for (const char* cell : cells) {
    row.push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
  }
  return row;
}

constexpr const char* kLuaprogtable =
    "/usr/share/doc/texlive-doc/lualatex/luaprogtable/luaprogtable-doc.pdf";
constexpr const char* kLutabulartools =
    "/usr/share/doc/texlive-doc/luatex/lutabulartools/lutabulartools.pdf";
constexpr const char* kFontTables =
    "/usr/share/doc/texlive-doc/fonts/fontinst/talks/et99-font-tables.pdf";

TEST(RealTablesTest, LuaprogtableManual) {
  PDFDocument::Ptr doc = open_installed(kLuaprogtable);
  if (!doc) GTEST_SKIP() << kLuaprogtable << " is not installed (texlive-luatex)";
  // Page 2: the coordinate staircase; slots without a cell are absent.
  EXPECT_EQ(page_tables(*doc, 1),
            (PageTables{{texts({"(1, 1)", "(1, 2)", "(1, 3)", "(1, 4)"}),
                         texts({"(2, 1)", "(2, 2)", "(2, 3)", nullptr}),
                         texts({"(3, 1)", "(3, 2)", nullptr, nullptr}),
                         texts({"(4, 1)", nullptr, nullptr, nullptr})}}));
  // Page 9: a 6 x 6 table whose middle 2 x 2 cells are merged into "Ipsum".
  const PageTables merged = page_tables(*doc, 8);
  ASSERT_GE(merged.size(), 1u);
  const Row lorem6 = texts({"Lorem", "Lorem", "Lorem", "Lorem", "Lorem", "Lorem"});
  EXPECT_EQ(merged[0], (Rows{lorem6, lorem6,
                             texts({"Lorem", "Lorem", "Ipsum", nullptr, "Lorem", "Lorem"}),
                             texts({"Lorem", "Lorem", nullptr, nullptr, "Lorem", "Lorem"}),
                             lorem6, lorem6}));
  // Page 10: an 8 x 8 table of numbers.
  const PageTables numbers = page_tables(*doc, 9);
  ASSERT_EQ(numbers.size(), 1u);
  const char* expected[8][8] = {
      {"20", "90", "43", "36", "73", "72", "77", "68"},
      {"60", "48", "41", "52", "39", "31", "90", "65"},
      {"81", "47", "58", "62", "67", "35", "49", "51"},
      {"85", "41", "59", "69", "46", "77", "46", "39"},
      {"24", "64", "69", "64", "89", "90", "64", "67"},
      {"27", "75", "47", "40", "43", "63", "29", "27"},
      {"86", "21", "40", "79", "55", "40", "36", "40"},
      {"71", "63", "65", "53", "74", "58", "75", "63"},
  };
  ASSERT_EQ(numbers[0].size(), 8u);
  for (std::size_t r = 0; r < 8; ++r) {
    ASSERT_EQ(numbers[0][r].size(), 8u) << r;
    for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(numbers[0][r][c], expected[r][c]) << r << c;
  }

  // The whole document: the same tables on 1 and on 4 workers.
  const std::vector<Rect> boxes = *doc->page_mediaboxes();
  std::vector<table::PageGeometry> geometries;
  for (const Rect& box : boxes) geometries.push_back(whole_page(box));
  auto one = extract_tables_with_document_geometries(doc, ExtractOptions(),
                                                     table::TableSettings(), geometries, 1);
  auto four = extract_tables_with_document_geometries(doc, ExtractOptions(),
                                                      table::TableSettings(), geometries, 4);
  ASSERT_TRUE(one.has_value() && four.has_value());
  EXPECT_EQ(*one, *four);
  EXPECT_EQ((*one)[9], numbers);
}

TEST(RealTablesTest, LutabulartoolsMultiRowCell) {
  PDFDocument::Ptr doc = open_installed(kLutabulartools);
  if (!doc) GTEST_SKIP() << kLutabulartools << " is not installed (texlive-luatex)";
  // Page 4, "If you insist on vertical lines": "5" spans two rows and two columns; the cell
  // under "4" is empty.
  EXPECT_EQ(page_tables(*doc, 3), (PageTables{{texts({"1", "2", "3"}), texts({"4", "5", nullptr}),
                                               texts({"", nullptr, nullptr}),
                                               texts({"6", "7", "8"})}}));
}

TEST(RealTablesTest, FontEncodingTable) {
  PDFDocument::Ptr doc = open_installed(kFontTables);
  if (!doc) GTEST_SKIP() << kFontTables << " is not installed (texlive-font-utils)";
  // Page 1: the 16 x 16 table of Adobe StandardEncoding; its labels lie outside the rules.
  const PageTables tables = page_tables(*doc, 0);
  ASSERT_EQ(tables.size(), 1u);
  const Rows& rows = tables[0];
  ASSERT_EQ(rows.size(), 16u);
  for (const Row& row : rows) EXPECT_EQ(row.size(), 16u);
  // Rows 0x20 to 0x7F hold the printable ASCII characters (0x20 and 0x7F empty; the quotes
  // are typographic, as the font draws them).
  const std::string ascii =
      " !\"#$%&\xE2\x80\x99()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
      "\xE2\x80\x98"
      "abcdefghijklmnopqrstuvwxyz{|}~ ";
  std::vector<std::string> cells;
  for (std::size_t r = 2; r < 8; ++r) {
    for (const std::optional<std::string>& cell : rows[r]) cells.push_back(cell.value_or("?"));
  }
  std::string joined;
  for (const std::string& cell : cells) joined += cell.empty() ? " " : cell;
  EXPECT_EQ(joined, ascii);
  EXPECT_EQ(rows[10][14], "fi");
  EXPECT_EQ(rows[10][15], "fl");
  EXPECT_EQ(rows[13][0], "\xE2\x80\x94");  // em dash at 0xD0
  EXPECT_EQ(rows[15][11], "\xC3\x9F");     // sharp s at 0xFB
}

}  // namespace
}  // namespace kordune
