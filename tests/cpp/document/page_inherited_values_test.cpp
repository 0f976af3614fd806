// What pages inherit from a /Pages node is the node's value, shared by every page under it, never
// a copy per page: a node whose direct /Resources or /MediaBox is large cost each of its pages
// that size again, pages x value from a small file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "page_test_support.h"

namespace kordune {
namespace {

using page_testing::open_pdf;
using page_testing::pdf_with;

constexpr int kPages = 6;

std::vector<PDFPage> all_pages(const PDFDocument& doc) {
  std::vector<PDFPage> pages;
  PageIterator it = PDFPage::create_pages(doc);
  while (auto page = it.next()) {
    EXPECT_TRUE(page->has_value()) << page->error().message();
    if (*page) pages.push_back(**page);
  }
  return pages;
}

// Pages 10.. under node 2, whose /Resources and /MediaBox are direct; page 10 has its own
// /Rotate and a null /CropBox.
std::string inheriting_pdf() {
  std::string kids;
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  for (int k = 0; k < kPages; ++k) {
    kids += std::to_string(10 + k) + " 0 R ";
    objects.emplace_back(10 + k, k == 0 ? "<< /Type /Page /Rotate 90 /CropBox null >>"
                                        : "<< /Type /Page >>");
  }
  objects.emplace_back(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                              " /Resources << /ProcSet [/PDF /Text] /Font << /F1 5 0 R >> >>"
                              " /MediaBox [0 0 300 400] /Rotate 180 >>");
  objects.emplace_back(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf_with("/Pages 2 0 R", objects);
}

TEST(PageInheritedValuesTest, Issue70PagesShareTheValuesTheyInherit) {
  auto doc = open_pdf(inheriting_pdf());
  ASSERT_TRUE(doc);
  const std::vector<PDFPage> pages = all_pages(*doc);
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
  const PDFObject* resources = pages[0].attrs.get("Resources");
  const PDFObject* mediabox = pages[0].attrs.get("MediaBox");
  ASSERT_NE(resources, nullptr);
  ASSERT_NE(mediabox, nullptr);
  for (const PDFPage& page : pages) {
    EXPECT_EQ(page.attrs.get("Resources"), resources) << page.pageid;
    EXPECT_EQ(page.attrs.get("MediaBox"), mediabox) << page.pageid;
    // The resources the interpreter reads are that dictionary too.
    EXPECT_EQ(&page.resources.dict(), resources->dict_if()) << page.pageid;
    EXPECT_EQ(page.mediabox, (Rect{0, 0, 300, 400})) << page.pageid;
    EXPECT_NE(page.resources.get("Font"), nullptr) << page.pageid;
  }
  EXPECT_EQ(pages[0].rotate, 90);  // its own
  EXPECT_EQ(pages[1].rotate, 180);
  EXPECT_EQ(pages[0].cropbox, pages[0].mediabox);  // a null of its own is no box
}

// The entries read as one dictionary: the page's own, then what it inherits and lacks, as the
// page dictionary with the inherited entries added.
TEST(PageInheritedValuesTest, Issue70EntriesAreTheOwnThenTheInherited) {
  auto doc = open_pdf(inheriting_pdf());
  ASSERT_TRUE(doc);
  const std::vector<PDFPage> pages = all_pages(*doc);
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
  struct Case {
    std::size_t page;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {0, {"Type", "Rotate", "CropBox", "Resources", "MediaBox"}},
      {1, {"Type", "Resources", "MediaBox", "Rotate"}},
  };
  for (const Case& c : cases) {
    const PageAttrs& attrs = pages[c.page].attrs;
    std::vector<std::string> keys;
    for (const auto& [key, value] : attrs.own()) keys.push_back(key);
    for (const auto& [key, value] : attrs.inherited()) {
      keys.emplace_back(key);
      EXPECT_EQ(value.get(), attrs.get(key)) << key;
    }
    EXPECT_EQ(keys, c.keys) << c.page;
    const Dict dict = attrs.to_dict();
    EXPECT_EQ(dict.size(), c.keys.size());
    for (const std::string& key : c.keys) {
      ASSERT_NE(dict.get(key), nullptr) << key;
      EXPECT_EQ(*dict.get(key), *attrs.get(key)) << key;
    }
  }
  EXPECT_TRUE(pages[0].attrs.get("CropBox")->is_null());
  EXPECT_EQ(pages[0].attrs.get("Missing"), nullptr);
}

}  // namespace
}  // namespace kordune
