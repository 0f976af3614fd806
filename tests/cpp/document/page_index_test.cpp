#include "core/document/page_index.h"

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
    for (std::uint32_t objid : indexed_objids(*doc)) from_index.push_back(std::to_string(objid));
    EXPECT_EQ(from_index, walk(*doc)) << catalog;
  }
}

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

  // The page's own unusable box gives way to the inherited one (issue 16).
  auto second = PDFPage::get_page_by_index(*doc, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->mediabox, (Rect{0, 0, 5, 5}));
  auto boxes = doc->page_mediaboxes();
  ASSERT_TRUE(boxes.has_value());
  EXPECT_EQ(*boxes, (std::vector<Rect>(3, Rect{0, 0, 5, 5})));

  auto third = PDFPage::get_page_by_index(*doc, 2);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->rotate, -90);
  EXPECT_EQ(third->label, "x");

  EXPECT_EQ(PDFPage::get_page_by_index(*doc, 3).error(),
            PdfError::invalid_argument("page index out of range"));
  EXPECT_EQ(doc->get_page_cached(3).error(), PdfError::invalid_argument("page index out of range"));
}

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

}  // namespace
}  // namespace kordune
