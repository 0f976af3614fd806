#include "core/document/page_tree.h"

#include <gtest/gtest.h>

#include "page_test_support.h"

namespace kordune {
namespace {

using page_testing::open_pdf;
using page_testing::pdf_with;
using page_testing::walk;
using Steps = std::vector<std::string>;

TEST(PageTreeTest, WalkOrderAndFallback) {
  const struct {
    const char* name;
    std::string catalog;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    Steps expected;
  } cases[] = {
      {"nested nodes in kid order",
       "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /MediaBox [0 0 1 1] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page >>"},
        {5, "<< /Type /Pages /Kids [6 0 R 4 0 R] >>"},
        {6, "<< /Type /Page >>"}},
       {"6", "4", "3"}},
      {"kids given as integers", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [4 3] /MediaBox [0 0 1 1] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page >>"}},
       {"4", "3"}},
      {"a kid listed twice is visited once", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [5 0 R 5 0 R] /MediaBox [0 0 1 1] >>"},
        {5, "<< /Type /Page >>"}},
       {"5"}},
      {"a node listing itself and its parent", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [2 0 R 4 0 R 3 0 R] /MediaBox [0 0 1 1] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Pages /Kids [2 0 R 4 0 R 3 0 R] >>"}},
       {"3"}},
      {"kids that are missing, untyped, odd or of another type are skipped", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [9 0 R 4 0 R (x) 5 0 R 6 0 R 3 0 R] /MediaBox [0 0 1 1] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /MediaBox [0 0 1 1] >>"},
        {5, "[/Type /Page]"},
        {6, "<< /Type /page >>"}},
       {"3"}},
      {"indirect kids array", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids 4 0 R /MediaBox [0 0 1 1] >>"},
        {3, "<< /Type /Page >>"},
        {4, "[3 0 R]"}},
       {"3"}},
      {"the lower-case type key is read by the tree walk", "/Pages 2 0 R",
       {{2, "<< /type /Pages /Kids [3 0 R] /MediaBox [0 0 1 1] >>"}, {3, "<< /type /Page >>"}},
       {"3"}},
      {"a page without any media box fails alone", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page /MediaBox [0 0 1 1] >>"}},
       {"3", "4"}},
      // No usable tree: every /Type /Page object in ascending number, without inheritance.
      {"direct Pages dictionary", "/Pages << /Type /Pages /Kids [7 0 R] /MediaBox [0 0 1 1] >>",
       {{4, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
        {7, "<< /Type /Page >>"},
        {8, "<< /type /Page /MediaBox [0 0 1 1] >>"}},
       {"4", "7"}},
      {"tree of untyped objects", "/Pages 2 0 R",
       {{2, "<< /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
        {5, "<< /Type /Page /MediaBox [0 0 2 2] >>"}},
       {"3", "5"}},
      {"no Pages entry", "",
       {{6, "<< /Type /Page /MediaBox [0 0 1 1] >>"}, {3, "<< /Type /Page /MediaBox [0 0 1 1] >>"}},
       {"3", "6"}},
      {"a tree whose pages have no media box does not fall back", "/Pages 2 0 R",
       {{2, "<< /Type /Pages /Kids [3 0 R] >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page /MediaBox [0 0 1 1] >>"}},
       {"3"}},
  };
  for (const auto& c : cases) {
    auto doc = open_pdf(pdf_with(c.catalog, c.objects));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(walk(*doc), c.expected) << c.name;
  }
}

TEST(PageTreeTest, AttributesInheritFromNodesAndCatalog) {
  auto doc = open_pdf(pdf_with(
      "/Pages 2 0 R /Rotate 90 /MediaBox [0 0 10 10] /Resources << /Catalog true >>",
      {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 612 792] "
           "/Resources 6 0 R >>"},
       {3, "<< /Type /Page >>"},
       {4, "<< /Type /Page /MediaBox [1 2 3 4] /Rotate -90 /Resources << /Own true >> >>"},
       {5, "<< /Type /Pages /Kids [7 0 R] /CropBox [5 5 50 50] /Rotate 180 >>"},
       {6, "<< /Node true >>"},
       {7, "<< /Type /Page /Rotate null >>"}}));
  ASSERT_TRUE(doc);
  std::vector<PDFPage> pages;
  PageIterator it = PDFPage::create_pages(*doc);
  while (auto page = it.next()) {
    ASSERT_TRUE(page->has_value()) << page->error().message();
    pages.push_back(**page);
  }
  ASSERT_EQ(pages.size(), 3u);

  EXPECT_EQ(pages[0].mediabox, (Rect{0, 0, 612, 792}));
  EXPECT_EQ(pages[0].cropbox, (Rect{0, 0, 612, 792}));
  EXPECT_EQ(pages[0].rotate, 90);  // from the catalog
  EXPECT_TRUE(pages[0].resources.contains("Node"));
  // Inherited values are added to the page's own dictionary as stored (a reference stays one).
  ASSERT_NE(pages[0].attrs.get("Resources"), nullptr);
  EXPECT_EQ(*pages[0].attrs.get("Resources"), PDFObject(PDFObjRef{6, 0}));

  EXPECT_EQ(pages[1].mediabox, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(pages[1].rotate, 270);
  EXPECT_TRUE(pages[1].resources.contains("Own"));

  EXPECT_EQ(pages[2].mediabox, (Rect{0, 0, 612, 792}));
  EXPECT_EQ(pages[2].cropbox, (Rect{5, 5, 50, 50}));
  // A key present on the page wins even with a null value: no inherited rotation.
  EXPECT_EQ(pages[2].rotate, 0);
  EXPECT_TRUE(pages[2].attrs.get("Rotate")->is_null());
}

TEST(PageTreeTest, InheritedNodeTakesNearestValue) {
  Dict root;
  root.set("MediaBox", PDFObject::name("root"));
  root.set("Rotate", PDFObject(90));
  Dict middle;
  middle.set("MediaBox", PDFObject::name("middle"));
  middle.set("CropBox", PDFObject());
  auto node = InheritedNode::from_dict(InheritedNode::from_dict(nullptr, root), middle);
  auto leaf = InheritedNode::from_dict(node, Dict());

  Dict page;
  page.set("Rotate", PDFObject(180));
  leaf->apply_to(page);
  EXPECT_EQ(*page.get("MediaBox"), PDFObject::name("middle"));
  EXPECT_TRUE(page.get("CropBox")->is_null());
  EXPECT_EQ(*page.get("Rotate"), PDFObject(180));
  EXPECT_FALSE(page.contains("Resources"));
  EXPECT_EQ(leaf->lookup("Rotate"), node->parent()->lookup("Rotate"));
}

TEST(PageTreeTest, InheritedNodeKeepsNearestUsableMediaBox) {
  auto root = InheritedNode::from_dict(nullptr, Dict(), Rect{0, 0, 1, 2});
  Dict unusable;
  unusable.set("MediaBox", PDFObject::name("x"));
  auto middle = InheritedNode::from_dict(root, unusable);  // no usable box of its own
  auto leaf = InheritedNode::from_dict(middle, Dict());
  EXPECT_EQ(leaf->usable_mediabox(), (Rect{0, 0, 1, 2}));
  EXPECT_EQ(*leaf->lookup("MediaBox"), PDFObject::name("x"));  // inheritance is unchanged
  auto own = InheritedNode::from_dict(leaf, Dict(), Rect{3, 3, 4, 4});
  EXPECT_EQ(own->usable_mediabox(), (Rect{3, 3, 4, 4}));
  EXPECT_EQ(InheritedNode::from_dict(nullptr, Dict())->usable_mediabox(), std::nullopt);
}

TEST(PageTreeTest, DeepNodeChainIsReleasedWithoutRecursion) {
  Dict root;
  root.set("MediaBox", PDFObject::name("root"));
  InheritedNode::Shared node = InheritedNode::from_dict(nullptr, root);
  for (int i = 0; i < 1'000'000; ++i) node = InheritedNode::from_dict(node, Dict());
  ASSERT_NE(node->lookup("MediaBox"), nullptr);
  EXPECT_EQ(*node->lookup("MediaBox"), PDFObject::name("root"));
  node.reset();  // would overflow the stack if each node released its parent recursively
}

TEST(PageTreeTest, DeclaredPageCountIsTheRootCount) {
  const struct {
    std::string catalog;
    std::string pages;
    std::size_t expected;
  } cases[] = {
      {"/Pages 2 0 R", "<< /Type /Pages /Kids [3 0 R] /Count 3 >>", 3},
      {"/Pages 2 0 R", "<< /Type /Pages /Kids [3 0 R] /Count 3.0 >>", 0},
      {"/Pages 2 0 R", "<< /Type /Pages /Kids [3 0 R] /Count -1 >>", 0},
      {"/Pages 2 0 R", "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R >>", 0},
      {"/Pages 2 0 R", "<< /Type /Pages /Kids [3 0 R] >>", 0},
      {"/Pages << /Count 5 >>", "<< >>", 5},
      {"/Pages 9 0 R", "<< >>", 0},
      {"", "<< >>", 0},
  };
  for (const auto& c : cases) {
    auto doc = open_pdf(pdf_with(c.catalog, {{2, c.pages},
                                             {3, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
                                             {4, "1"}}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->declared_page_count(), c.expected) << c.catalog << " " << c.pages;
  }
}

// Every way of asking for the pages gives the same list: the page count, the media boxes, the
// pages by position and the page iterator, whatever /Count claims.
TEST(PageTreeTest, PageCountIsThePagesTheIteratorGives) {
  const struct {
    const char* name;
    std::string catalog;
    std::string root;
    std::vector<std::string> pages;
  } cases[] = {
      {"a count above the leaves", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 44 /MediaBox [0 0 1 1] >>", {"4", "3"}},
      {"a count below the leaves", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 1 /MediaBox [0 0 1 1] >>",
       {"3", "5", "4"}},
      {"no count", "/Pages 2 0 R", "<< /Type /Pages /Kids [5 0 R] /MediaBox [0 0 1 1] >>", {"5"}},
      {"a kid listed twice", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 /MediaBox [0 0 1 1] >>", {"3"}},
      {"a direct root with a count: the scan's pages", "/Pages << /Count 9 /Kids [5 0 R] >>",
       "<< >>", {"3", "4", "5"}},
      {"a missing root: the scan's pages", "/Pages 9 0 R", "<< /Count 2 >>", {"3", "4", "5"}},
      {"a root of zero pages whose leaves are typed", "/Pages 2 0 R",
       "<< /Type /Pages /Kids [4 0 R] /Count 0 /MediaBox [0 0 1 1] >>", {"4"}},
  };
  for (const auto& c : cases) {
    auto doc = open_pdf(pdf_with(c.catalog, {{2, c.root},
                                             {3, "<< /Type /Page /MediaBox [0 0 3 3] >>"},
                                             {4, "<< /Type /Page /MediaBox [0 0 4 4] >>"},
                                             {5, "<< /Type /Page /MediaBox [0 0 5 5] >>"}}));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(walk(*doc), c.pages) << c.name;
    EXPECT_EQ(doc->page_count(), c.pages.size()) << c.name;
    EXPECT_EQ(doc->get_page_count(), c.pages.size()) << c.name;
    auto boxes = doc->page_mediaboxes();
    ASSERT_TRUE(boxes.has_value()) << c.name;
    ASSERT_EQ(boxes->size(), c.pages.size()) << c.name;
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      auto page = doc->get_page_cached(i);
      ASSERT_TRUE(page.has_value()) << c.name;
      EXPECT_EQ(std::to_string((*page)->pageid), c.pages[i]) << c.name;
      // Each page's media box is its object number, so the box list is in the same order.
      EXPECT_EQ((*boxes)[i].x1, (*page)->pageid) << c.name;
    }
    EXPECT_FALSE(doc->get_page_cached(c.pages.size()).has_value()) << c.name;
  }
}

TEST(PageTreeTest, PagesCarryTheirLabels) {
  auto doc = open_pdf(pdf_with(
      "/Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 2 << /S /D >>] >>",
      {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 1 1] >>"},
       {3, "<< /Type /Page >>"},
       {4, "<< /Type /Page /MediaBox [0 0 /X 1] >>"},
       {5, "<< /Type /Page >>"}}));
  ASSERT_TRUE(doc);
  PageIterator it = PDFPage::create_pages(*doc);
  auto first = it.next();
  ASSERT_TRUE(first && first->has_value());
  EXPECT_EQ((*first)->label, "i");
  auto second = it.next();  // its unusable box gives way to the parent's (issue 16)
  ASSERT_TRUE(second && second->has_value());
  EXPECT_EQ((*second)->label, "ii");
  EXPECT_EQ((*second)->mediabox, (Rect{0, 0, 1, 1}));
  auto third = it.next();
  ASSERT_TRUE(third && third->has_value());
  EXPECT_EQ((*third)->label, "1");
  EXPECT_FALSE(it.next().has_value());
}

}  // namespace
}  // namespace kordune

namespace kordune {
namespace {

// Nodes that all share one /Kids array listing every one of them: each node would push the
// whole array again, quadratic in the file. The walk stays bounded and still finds the page.
TEST(PageTreeTest, NodesSharingOneKidsArrayWalkInBoundedTime) {
  constexpr std::uint32_t kNodes = 3000;
  std::string kids = "[9 0 R";
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    kids += " " + std::to_string(100 + i) + " 0 R";
    objects.push_back({100 + i, "<< /Type /Pages /Kids 3 0 R >>"});
  }
  kids += "]";
  objects.push_back({2, "<< /Type /Pages /Kids 3 0 R /MediaBox [0 0 1 1] >>"});
  objects.push_back({3, kids});
  objects.push_back({9, "<< /Type /Page >>"});
  auto doc = page_testing::open_pdf(page_testing::pdf_with("/Pages 2 0 R", objects));
  ASSERT_TRUE(doc);
  EXPECT_EQ(page_testing::walk(*doc), (Steps{"9"}));
}

}  // namespace
}  // namespace kordune
