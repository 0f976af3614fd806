/*
 * Builds small PDF files in memory, opens them and checks the page fields that PDFPage derives
 * from them: boxes, rotation, user unit, resources, annotations and content streams. Tests of a
 * single page go through first_page, which wraps the given entries in a one-page tree. Tests of
 * inheritance or page order, and those that need the document after the page is built, write their
 * own tree and keep the document open. Most checks are tables of entries and expected values,
 * where an unusable entry should give a default or an empty value rather than fail the page.
 */
#include "core/document/pdf_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "page_test_support.h"

namespace kordune {
namespace {

using page_testing::open_pdf;
using page_testing::pdf_with;

// The first page of a file whose only page has `page_entries`, with extra objects 4, 5, ...
Result<PDFPage> first_page(std::string page_entries,
                           std::vector<std::pair<std::uint32_t, std::string>> extra = {}) {
  // The tree takes numbers 2 and 3, so callers number their extra objects from 4.
  extra.emplace_back(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  extra.emplace_back(3, "<< /Type /Page " + page_entries + " >>");
  auto doc = open_pdf(pdf_with("/Pages 2 0 R", extra));
  // A file that does not open becomes an error result, so the caller's ASSERT_TRUE reports it
  // instead of a null document being dereferenced.
  if (!doc) return fail(PdfError::not_initialized());
  return PDFPage::get_page_by_index(*doc, 0);
}

// Corners keep their written order: [612 792 0 0] is not turned round. A crop box that is missing
// or has the wrong number of elements takes the page's media box, while a usable one stands even
// when the media box is defaulted.
TEST(PDFPageTest, BoxesAreReadAsWritten) {
  constexpr Rect kLetter{0, 0, 612, 792};
  const struct {
    std::string entries;
    Rect media;
    Rect crop;
  } cases[] = {
      {"/MediaBox [0 0 612 792]", Rect{0, 0, 612, 792}, Rect{0, 0, 612, 792}},
      {"/MediaBox [612 792 0 0]", Rect{612, 792, 0, 0}, Rect{612, 792, 0, 0}},
      {"/MediaBox [0.5 -1 6.25 7] /CropBox [1 2 3 4]", Rect{0.5, -1, 6.25, 7}, Rect{1, 2, 3, 4}},
      {"/MediaBox 4 0 R /CropBox [1 2 3]", Rect{0, 0, 10, 20}, Rect{0, 0, 10, 20}},
      // Unusable or missing, with none up the tree: the page is still built, as US Letter.
      {"/MediaBox [0 0 612]", kLetter, kLetter},
      {"/MediaBox [0 0 612 792 5]", kLetter, kLetter},
      {"/MediaBox [0 0 /A 792]", kLetter, kLetter},
      {"/MediaBox [0 5 0 R 612 792]", kLetter, kLetter},  // elements are not resolved
      {"/MediaBox 9 0 R", kLetter, kLetter},
      {"/CropBox [1 2 3 4]", kLetter, Rect{1, 2, 3, 4}},
      {"", kLetter, kLetter},
  };
  for (const auto& c : cases) {
    // Object 4 is a usable box and object 5 a number, so a box given as "4 0 R" is followed, yet
    // "5 0 R" inside the array still makes the box unusable. No object 9 exists, which covers a
    // dangling reference.
    auto page = first_page(c.entries, {{4, "[0 0 10 20]"}, {5, "3"}});
    ASSERT_TRUE(page.has_value()) << c.entries << ": " << page.error().message();
    EXPECT_EQ(page->mediabox, c.media) << c.entries;
    EXPECT_EQ(page->cropbox, c.crop) << c.entries;
  }
}

// A page whose own media box is missing or unusable takes the nearest usable one up
// the page tree, instead of failing (and with it every whole-document call).
TEST(PDFPageTest, UnusableMediaBoxTakesNearestUsableAncestor) {
  // Node 4 has a box of two numbers, so the search from pages 6 and 7 must pass over it and go on
  // to node 2, not stop at the first /MediaBox it meets. The catalog's box lies beyond node 2 and
  // is never the nearest.
  auto doc = open_pdf(pdf_with(
      "/Pages 2 0 R /MediaBox [0 0 7 7]",
      {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 50 60] >>"},
       {3, "<< /Type /Page /MediaBox [0 0 /X 1] >>"},  // own box unusable: the parent's
       {4, "<< /Type /Pages /Kids [6 0 R 7 0 R] /MediaBox [1 2] >>"},
       {5, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
       {6, "<< /Type /Page >>"},  // nearest inherited box unusable: the grandparent's
       {7, "<< /Type /Page /MediaBox (x) >>"}}));
  ASSERT_TRUE(doc);
  // In depth-first order: pages 3, 6, 7 and 5. Node 4 is expanded where it stands among the kids,
  // so page 5 with its own box comes last.
  const Rect expected[] = {{0, 0, 50, 60}, {0, 0, 50, 60}, {0, 0, 50, 60}, {0, 0, 1, 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    auto page = PDFPage::get_page_by_index(*doc, i);
    ASSERT_TRUE(page.has_value()) << i << ": " << page.error().message();
    EXPECT_EQ(page->mediabox, expected[i]) << i;
    EXPECT_EQ(page->cropbox, expected[i]) << i;
  }
  // The whole-document call must give the same boxes in the same order as the page-by-page reads
  // above.
  auto boxes = doc->page_mediaboxes();
  ASSERT_TRUE(boxes.has_value()) << boxes.error().message();
  EXPECT_EQ(*boxes, std::vector<Rect>(std::begin(expected), std::end(expected)));
  std::vector<std::string> walked = page_testing::walk(*doc);
  EXPECT_EQ(walked, (std::vector<std::string>{"3", "6", "7", "5"}));
}

TEST(PDFPageTest, OtherBoxesAreNotDefaulted) {
  // The art box has three numbers and the bleed box is missing. Both stay unset, where a crop box
  // would have taken the media box.
  auto page = first_page("/MediaBox [0 0 9 9] /TrimBox [1 1 8 8] /ArtBox [1 1 8]");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->trimbox, (Rect{1, 1, 8, 8}));
  EXPECT_EQ(page->bleedbox, std::nullopt);
  EXPECT_EQ(page->artbox, std::nullopt);
}

// The rows agree with adding 360 before a remainder that truncates towards zero: -90 gives 270,
// but -450 gives -90 and stays negative. The extremes must not overflow on the way: kMax gives 7
// and kMin gives -8. Angles such as 45 are not rounded to a quarter turn, and a real number or a
// reference counts as 0, even though object 4 holds 90.
TEST(PDFPageTest, RotationKeepsTheSignOfItsRemainder) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::string value;
    std::int64_t expected;
  } cases[] = {
      {"90", 90},   {"-90", 270}, {"450", 90}, {"-450", -90}, {"-360", 0}, {"-720", 0},
      {"45", 45},   {"90.0", 0},  {"4 0 R", 0}, {"/R", 0},
      {std::to_string(kMax), kMax % 360},
      {std::to_string(kMin), kMin % 360},
  };
  for (const auto& c : cases) {
    auto page = first_page("/MediaBox [0 0 1 1] /Rotate " + c.value, {{4, "90"}});
    ASSERT_TRUE(page.has_value()) << c.value;
    EXPECT_EQ(page->rotate, c.expected) << c.value;
  }
}

TEST(PDFPageTest, UserUnitAnnotsAndResources) {
  const struct {
    std::string entries;
    double user_unit;
    bool has_font_resources;
  } cases[] = {
      {"/UserUnit 2", 2.0, false},
      {"/UserUnit 1.5", 1.5, false},
      {"/UserUnit /X", 1.0, false},
      {"/UserUnit 4 0 R", 1.0, false},  // not resolved
      {"/Resources 5 0 R", 1.0, true},
      {"/Resources << /Font << >> >>", 1.0, true},
      {"/Resources 4 0 R", 1.0, false},
      {"/Resources 9 0 R", 1.0, false},
  };
  // /Resources is followed through a reference, unlike /UserUnit. A target that is missing or no
  // dictionary leaves the resources empty. Only the presence of the /Font key is tested, so an
  // empty font dictionary counts.
  for (const auto& c : cases) {
    auto page = first_page("/MediaBox [0 0 1 1] " + c.entries, {{4, "3"}, {5, "<< /Font << >> >>"}});
    ASSERT_TRUE(page.has_value()) << c.entries;
    EXPECT_EQ(page->user_unit, c.user_unit) << c.entries;
    EXPECT_EQ(page->resources.contains("Font"), c.has_font_resources) << c.entries;
  }

  auto page = first_page("/MediaBox [0 0 1 1] /Annots 4 0 R", {{4, "[]"}});
  ASSERT_TRUE(page.has_value());
  // /Annots is kept as the reference itself, not as the array it points to.
  EXPECT_EQ(page->annots, PDFObject(PDFObjRef{4, 0}));
  EXPECT_EQ(page->pageid, 3u);
  EXPECT_EQ(page->label, std::nullopt);
  EXPECT_TRUE(page->contents.empty());
}

TEST(PDFPageTest, ContentsAreDecodedOnDemand) {
  // Page 3 covers the array form: stream 4 decodes from hex to "Hi", the number in object 5 is
  // skipped, and object 10 leads through a second reference to stream 11. Page 6 names one stream
  // directly, page 7 has no contents, and page 8 names only the number, which gives an empty list
  // and no error.
  testing::PdfBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R 8 0 R] /MediaBox [0 0 1 1] >>")
      .object(3, "<< /Type /Page /Contents [4 0 R 5 0 R 9 0 R 10 0 R] >>")
      .stream(4, "/Filter /ASCIIHexDecode", "48 69>")
      .object(5, "42")
      .object(6, "<< /Type /Page /Contents 9 0 R >>")
      .object(7, "<< /Type /Page >>")
      .object(8, "<< /Type /Page /Contents 5 0 R >>")
      .stream(9, "", "0 0 m")
      .object(10, "11 0 R")
      .stream(11, "", "S");
  auto doc = open_pdf(builder.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  using Streams = std::vector<std::vector<std::uint8_t>>;
  auto bytes = [](std::string_view text) { return testing::to_bytes(text); };
  const Streams expected[] = {
      {bytes("Hi"), bytes("0 0 m"), bytes("S")},
      {bytes("0 0 m")},
      {},
      {},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    auto page = PDFPage::get_page_by_index(*doc, i);
    ASSERT_TRUE(page.has_value());
    // Building the page decodes nothing, so this must be checked before the contents are asked
    // for.
    EXPECT_TRUE(page->contents.empty());
    EXPECT_EQ(PDFPage::get_contents(*page, *doc), expected[i]) << "page " << i;
    EXPECT_EQ(PDFPage::parse_contents(page->attrs, *doc), expected[i]) << "page " << i;
  }
  // A page that already holds decoded streams hands them back.
  PDFPage held = *PDFPage::get_page_by_index(*doc, 0);
  // Page 0 would decode to three streams, so getting only "kept" back shows that /Contents was not
  // read again.
  held.contents = {bytes("kept")};
  EXPECT_EQ(PDFPage::get_contents(held, *doc), (Streams{bytes("kept")}));
}

}  // namespace
}  // namespace kordune
