/*
 * Checks the list of pages a document builds once and serves by position: which objects are pages
 * and in what order, their labels and boxes, and what is told when declared pages cannot be found.
 * Each test writes a catalog entry and a few objects as text, opens the result, and compares
 * page_index with the other ways to reach pages: the walk, get_page_by_index and page_mediaboxes.
 * Page order is read through object numbers, so most tests give each page its own number and look
 * for the sequence.
 */
#include "core/document/page_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "page_test_support.h"

namespace kordune {
namespace {

using page_testing::open_pdf;
using page_testing::pdf_with;
using page_testing::walk;

std::vector<std::uint32_t> indexed_objids(const PDFDocument& doc) {
  std::vector<std::uint32_t> out;
  for (const PageRef& ref : doc.page_index().pages()) out.push_back(ref.objid);
  return out;
}

std::vector<std::optional<std::string>> indexed_labels(const PDFDocument& doc) {
  std::vector<std::optional<std::string>> out;
  for (const PageRef& ref : doc.page_index().pages()) out.push_back(ref.label);
  return out;
}

// Compares the index with the walk instead of a fixed list, so the two must agree even on odd
// trees. The first tree lists node 5 twice, names its own root as a kid, and uses lowercase /type
// keys and bare integers as kids. The second has a direct dictionary as its root, whose one kid,
// object 3, is not among the objects given.
TEST(PageIndexTest, FollowsTheSameWalkAsTheIterator) {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::uint32_t, std::string>>>>
      documents = {
          {"/Pages 2 0 R",
           {{2, "<< /Type /Pages /Kids [5 0 R 3 0 R 5 0 R 2 0 R] /MediaBox [0 0 1 1] >>"},
            {3, "<< /Type /Page >>"},
            {4, "<< /Type /Page >>"},
            {5, "<< /type /Pages /Kids [6 4] >>"},
            {6, "<< /type /Page >>"}}},
          {"/Pages << /Kids [3 0 R] >>",
           {{12, "<< /Type /Page /MediaBox [0 0 1 1] >>"}, {7, "<< /Type /Page /MediaBox [0 0 1 1] >>"}}},
      };
  for (const auto& [catalog, objects] : documents) {
    auto doc = open_pdf(pdf_with(catalog, objects));
    ASSERT_TRUE(doc);
    std::vector<std::string> from_index;
    // walk yields object numbers as text, so the index's numbers are converted before comparing.
    for (std::uint32_t objid : indexed_objids(*doc)) from_index.push_back(std::to_string(objid));
    EXPECT_EQ(from_index, walk(*doc)) << catalog;
  }
}

// Node 2 has no /Type, so its /Kids are not followed and the pages are found among the file's
// objects instead. They come in object number order, 7 before 12, although /Kids names 12 first.
// Labels go by position in that list, so object 7 gets "a". With no tree node above them, the
// pages inherit nothing.
TEST(PageIndexTest, FallbackPagesTakeTheFirstLabels) {
  auto doc = open_pdf(pdf_with(
      "/Pages 2 0 R /PageLabels << /Nums [0 << /S /a >>] >>",
      {{2, "<< /Count 2 /Kids [12 0 R 7 0 R] >>"},  // untyped: no tree
       {12, "<< /Type /Page /MediaBox [0 0 12 12] >>"},
       {7, "<< /Type /Page /MediaBox [0 0 7 7] >>"}}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(indexed_objids(*doc), (std::vector<std::uint32_t>{7, 12}));
  EXPECT_EQ(indexed_labels(*doc), (std::vector<std::optional<std::string>>{"a", "b"}));
  EXPECT_EQ(doc->page_index().pages()[0].inherited, nullptr);
  auto boxes = doc->page_mediaboxes();
  ASSERT_TRUE(boxes.has_value());
  EXPECT_EQ(*boxes, (std::vector<Rect>{{0, 0, 7, 7}, {0, 0, 12, 12}}));
}

// The label range starts at page 1, so page 0 has an empty label, not an absent one. The range has
// a prefix and no style, so page 2 is still "x", without a number.
TEST(PageIndexTest, PagesByPosition) {
  auto doc = open_pdf(pdf_with(
      "/Pages 2 0 R /PageLabels << /Nums [1 << /P (x) >>] >>",
      {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 5 5] /Rotate 90 >>"},
       {3, "<< /Type /Page >>"},
       {4, "<< /Type /Page /MediaBox [0 0 /X 1] >>"},
       {5, "<< /Type /Page /Rotate -450 >>"}}));
  ASSERT_TRUE(doc);
  auto first = PDFPage::get_page_by_index(*doc, 0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->pageid, 3u);
  EXPECT_EQ(first->mediabox, (Rect{0, 0, 5, 5}));
  EXPECT_EQ(first->rotate, 90);
  EXPECT_EQ(first->label, "");

  // The page's own unusable box gives way to the inherited one.
  auto second = PDFPage::get_page_by_index(*doc, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->mediabox, (Rect{0, 0, 5, 5}));
  auto boxes = doc->page_mediaboxes();
  ASSERT_TRUE(boxes.has_value());
  EXPECT_EQ(*boxes, (std::vector<Rect>(3, Rect{0, 0, 5, 5})));

  auto third = PDFPage::get_page_by_index(*doc, 2);
  ASSERT_TRUE(third.has_value());
  // The page's own /Rotate wins over the inherited 90. -450 is reduced by whole turns and keeps
  // its sign: -450 + 360 = -90.
  EXPECT_EQ(third->rotate, -90);
  EXPECT_EQ(third->label, "x");

  // Three pages make 2 the last valid index. The direct and the cached route must report the same
  // error.
  EXPECT_EQ(PDFPage::get_page_by_index(*doc, 3).error(),
            PdfError::invalid_argument("page index out of range"));
  EXPECT_EQ(doc->get_page_cached(3).error(), PdfError::invalid_argument("page index out of range"));
}

// Only a box of four numbers counts. Object 4 reaches its box through a reference, and its corners
// come back in the order written, {2, 2, 0, 0}, not sorted. Object 5 has no box and object 6 only
// three numbers, so both get the default.
TEST(PageIndexTest, MediaboxesOfPagesWithoutOneAreLetter) {
  auto doc = open_pdf(pdf_with(
      "/Pages 2 0 R",
      {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] >>"},
       {3, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
       {4, "<< /Type /Page /MediaBox 7 0 R >>"},
       {5, "<< /Type /Page >>"},
       {6, "<< /Type /Page /MediaBox [0 0 1] >>"},
       {7, "[2 2 0 0]"}}));
  ASSERT_TRUE(doc);
  auto boxes = doc->page_mediaboxes();
  ASSERT_TRUE(boxes.has_value()) << boxes.error().message();
  const Rect letter = PDFPage::kDefaultMediaBox;
  EXPECT_EQ(*boxes, (std::vector<Rect>{{0, 0, 1, 1}, {2, 2, 0, 0}, letter, letter}));
}

// A document whose pages are named (by /Count or by the tree's references) but of which none is
// found tells so, and what it met; one that names no page does not.
TEST(PageIndexTest, DeclaredPagesThatAreLostAreTold) {
  using ::testing::HasSubstr;
  // The object counts in the expected texts include the catalog that pdf_with adds: two listed
  // objects make "the file's 3 objects". In the last case one kid cannot be read but page 3 is
  // found, so nothing is lost and declared_count is 0 despite /Count 5.
  const struct {
    const char* name;
    std::string catalog;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    bool lost;
    std::size_t declared;
    std::vector<std::string> cause;  // parts of it
  } cases[] = {
      {"kids that point nowhere, counted", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [7 0 R 8 0 R] /Count 2 >>"}, {3, "<< /Length 0 >>"}},
       true,
       2,
       {"/Count is 2 but 2 objects of the page tree cannot be read, the first 7: ",
        ", and none of the file's 3 objects is a /Type /Page dictionary"}},
      {"a kid that points nowhere, no count", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [7 0 R] >>"}},
       true,
       0,
       {"object 7 of the page tree cannot be read: "}},
      {"a root that points nowhere", "/Pages 9 0 R", {{2, "<< /Type /Font >>"}}, true, 0,
       {"object 9 of the page tree cannot be read: ",
        "none of the file's 2 objects is a /Type /Page dictionary"}},
      {"a count and no kids", "/Pages 2 0 R", {{2, "<< /Type /Pages /Kids [] /Count 3 >>"}}, true,
       3, {"/Count is 3 but the page tree holds no page, and none of the file's 2 objects"}},
      {"a direct root with a count", "/Pages << /Count 4 >>", {{2, "<< >>"}}, true, 4,
       {"/Count is 4 but the catalog names no page tree"}},
      {"kids of another type, counted", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Type /Font >>"}},
       true,
       1,
       {"/Count is 1 but the page tree holds no page"}},
      {"no pages, none counted", "/Pages 2 0 R", {{2, "<< /Type /Pages /Kids [] /Count 0 >>"}},
       false, 0, {}},
      {"no page tree at all", "", {{2, "<< /Type /Font >>"}}, false, 0, {}},
      {"a page that is found", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [7 0 R 3 0 R] /Count 5 >>"}, {3, "<< /Type /Page >>"}},
       false,
       0,
       {}},
  };
  for (const auto& c : cases) {
    auto doc = open_pdf(pdf_with(c.catalog, c.objects));
    ASSERT_TRUE(doc) << c.name;
    const PageIndex& index = doc->page_index();
    EXPECT_EQ(index.lost_declared_pages(), c.lost) << c.name;
    EXPECT_EQ(index.declared_count(), c.declared) << c.name;
    // Only parts are matched, because the reason an object could not be read stands between them
    // and is not fixed here.
    for (const std::string& part : c.cause) {
      EXPECT_THAT(index.lost_cause(), HasSubstr(part)) << c.name;
    }
    if (!c.lost) {
      EXPECT_EQ(index.lost_cause(), "") << c.name;
    }
  }
}

}  // namespace
}  // namespace kordune
