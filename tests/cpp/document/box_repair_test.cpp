/*
 * Checks the repair that puts inverted /MediaBox and /CropBox arrays in ascending order directly
 * in a file's bytes. Most cases go through repair_bytes on a whole buffer; fix_box is tested for a
 * single key and reorder_box_content for the text between the brackets. Numbers trade places as
 * written, so the length never changes and offsets stored elsewhere in the file stay right.
 * Anything that is not exactly four plain numbers must come back untouched. The last test has
 * qpdf, where installed, check a repaired file.
 */
#include "core/document/box_repair.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/pdf_builder.h"

namespace kordune {
namespace {

using namespace std::string_literals;

// Builds the string from iterators, so NUL bytes in the data are kept and compared too.
std::string repair(std::string_view text) {
  auto out = repair_bytes(testing::to_bytes(text));
  EXPECT_TRUE(out.has_value());
  return std::string(out->begin(), out->end());
}

struct RepairCase {
  std::string input;
  std::string expected;
};

// The x pair (first and third) and the y pair (second and fourth) are ordered separately: [612 0 0
// 792] swaps only x. Tokens keep their spelling, such as "+1." or "-.5", and the blanks between
// them stay in place, so "[ 10.5  20 5 30 ]" keeps its double space.
TEST(BoxRepairTest, RewritesInvertedBoxesInPlace) {
  const RepairCase cases[] = {
      {"/MediaBox [612 792 0 0]", "/MediaBox [0 0 612 792]"},
      {"/MediaBox [612 0 0 792]", "/MediaBox [0 0 612 792]"},
      {"/MediaBox [0 792 612 0]", "/MediaBox [0 0 612 792]"},
      {"/CropBox[ 10.5  20 5 30 ]", "/CropBox[ 5  20 10.5 30 ]"},
      {"/MediaBox [0 0 -612 792]", "/MediaBox [-612 0 0 792]"},
      {"/MediaBox\r\n\t\f[1e3 0 -.5 1]", "/MediaBox\r\n\t\f[-.5 0 1e3 1]"},
      {"/MediaBox [5 0 +1. 1]", "/MediaBox [+1. 0 5 1]"},
      {"/MediaBox [INF 0 -Infinity 1]", "/MediaBox [-Infinity 0 INF 1]"},
      {"/MediaBox [1e999 0 1 1]", "/MediaBox [1 0 1e999 1]"},
      // NaN never compares greater, so only the y pair moves.
      {"/MediaBox [nan 5 inf 0]", "/MediaBox [nan 0 inf 5]"},
      {"/MediaBox/CropBox [9 9 0 0]", "/MediaBox/CropBox [0 0 9 9]"},
      {"<< /MediaBox [9 9 0 0] /CropBox [8 8 1 1] >> /MediaBox [7 0 6 0]",
       "<< /MediaBox [0 0 9 9] /CropBox [1 1 8 8] >> /MediaBox [6 0 7 0]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair(c.input), c.expected) << c.input;
  }
}

TEST(BoxRepairTest, LeavesEverythingElseUnchanged) {
  // The s suffix keeps the full length of each literal; without it, a case with an embedded NUL
  // would end there and no longer test what follows.
  const std::string cases[] = {
      "/MediaBox 12 0 R"s,
      "/MediaBox [0 0 612]"s,
      "/MediaBox [0 0 612 792 1]"s,
      "/MediaBox [0 0 612 792]"s,
      "/MediaBox [5 5 5 5]"s,
      "/MediaBoxes [9 9 0 0]"s,
      "/MediaBox\0[9 9 0 0]"s,          // NUL is not blank space here
      "/MediaBox [9\v9 0 0]"s,          // nor is vertical tab: three tokens
      "/MediaBox [0x10 0 0 0]"s,        // no hex floats
      "/MediaBox [5 0 1e 1]"s,          // exponent without digits
      "/MediaBox [5 0 . 1]"s,           // a point alone
      "/MediaBox [5 0 infinite 1]"s,
      "/MediaBox [5 0 \xc3\xa9 1]"s,
      "/MediaBox"s,
      "/MediaBox  \n"s,
      "/MediaBox ["s,
      "no boxes at all \x00\xff"s,
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair(c), c) << c;
  }
}

TEST(BoxRepairTest, UnterminatedArrayStopsOnlyItsOwnKey) {
  // The dangling /MediaBox array ends the /MediaBox pass; the /CropBox pass still covers the file.
  EXPECT_EQ(repair("/MediaBox [9 9 0 0] /CropBox [7 7 0 0] /MediaBox [4 4 0 0 /MediaBox"),
            "/MediaBox [0 0 9 9] /CropBox [0 0 7 7] /MediaBox [4 4 0 0 /MediaBox");
  // An array running into the next key is not a box; the scan goes on after its "]".
  EXPECT_EQ(repair("/CropBox [7 7 0 0] /MediaBox [9 9 0 0 /CropBox [3 3 0 0]"),
            "/CropBox [0 0 7 7] /MediaBox [9 9 0 0 /CropBox [0 0 3 3]");
}

// Only the key passed in is handled, so the inverted /CropBox stays as it is. A second call finds
// the pair in order and returns false, and so does an empty key.
TEST(BoxRepairTest, FixBoxReportsWhetherItChangedAnything) {
  auto bytes = testing::to_bytes("/CropBox [2 0 1 0] /MediaBox [2 0 1 0]");
  EXPECT_TRUE(fix_box(bytes, "/MediaBox"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "/CropBox [2 0 1 0] /MediaBox [1 0 2 0]");
  EXPECT_FALSE(fix_box(bytes, "/MediaBox"));
  EXPECT_FALSE(fix_box(bytes, ""));
}

// Text already in order is returned unchanged, while nullopt means it is not a box at all; callers
// must keep the two apart. Leading blanks are preserved.
TEST(BoxRepairTest, ReorderBoxContentNeedsFourNumbers) {
  EXPECT_EQ(reorder_box_content(" 612 792 0 0"), " 0 0 612 792");
  EXPECT_EQ(reorder_box_content("1 2 3 4"), "1 2 3 4");
  EXPECT_EQ(reorder_box_content(""), std::nullopt);
  EXPECT_EQ(reorder_box_content("1 2 3"), std::nullopt);
  EXPECT_EQ(reorder_box_content("1 2 3 4 5"), std::nullopt);
  EXPECT_EQ(reorder_box_content("1 2 3 /A"), std::nullopt);
}

// Hides the command's output and returns the raw status from std::system, which is only fit for
// comparing with 0.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(BoxRepairTest, RepairedFileStillPassesQpdfCheck) {
  // Skipping leaves the test at once, so the size and text checks below do not run either without
  // qpdf.
  if (run("command -v qpdf") != 0) GTEST_SKIP() << "qpdf is not installed";
  std::string pdf =
      testing::PdfBuilder()
          .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
          .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [612 792 0 0] >>")
          .object(3, "<< /Type /Page /Parent 2 0 R /CropBox [ 500  700 100 100 ] /Contents 4 0 R >>")
          .stream(4, "", "0 0 m 100 100 l S")
          .build("/Root 1 0 R");
  auto repaired = repair_bytes(testing::to_bytes(pdf));
  ASSERT_TRUE(repaired.has_value());
  // The cross-reference offsets written by the builder hold only if no byte has moved.
  ASSERT_EQ(repaired->size(), pdf.size());
  std::string text(repaired->begin(), repaired->end());
  EXPECT_NE(text.find("/MediaBox [0 0 612 792]"), std::string::npos);
  EXPECT_NE(text.find("/CropBox [ 100  100 500 700 ]"), std::string::npos);

  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  std::string path = ::testing::TempDir() + fmt::format("box_repair_check-{}.pdf", getpid());
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before qpdf opens it.
  std::ofstream(path, std::ios::binary) << text;
  // A non-fatal check, so the file is still removed when qpdf reports a problem.
  EXPECT_EQ(run("qpdf --check '" + path + "'"), 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kordune
