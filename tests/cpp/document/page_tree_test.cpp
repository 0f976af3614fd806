#include "core/document/page_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "core/document/page_object_peek.h"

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

  Dict own;
  own.set("Rotate", PDFObject(180));
  const Dict page = PageAttrs(SharedDict(own), leaf).to_dict();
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

// Dictionaries as a page-object look reads them: whether it tells a page from their keys alone,
// stored directly and as a member of an object stream (where nothing after the value counts).
struct KeyCase {
  const char* name;
  std::string body;
  bool told;
  bool told_in_stream;
};

std::vector<KeyCase> key_cases() {
  return {
      {"a page", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", true, true},
      {"no blanks", "<</Type/Page/Parent 2 0 R/Resources<</Font<</F1 5 0 R>>>>>>", true, true},
      {"the lower-case key alone", "<< /type /Page >>", true, true},
      {"a bare word as the type", "<< /Type Page >>", true, true},
      {"the key spelt with an escape", "<< /Ty#70e /Page >>", true, true},
      {"the type spelt with an escape, then more keys", "<< /Type /P#61ge /A /B#43 >>", true,
       true},
      {"after nested values, strings and comments",
       "<< /A [1 2 R 3 [<< /Type /Pages >>]] /S (a >> /Type /Pages \\\\) /T (b(c)) % >> /Type "
       "/Pages\n /H <3E3E> /B true /N null /R 1.5 /Type /Page >>",
       true, true},
      {"numbers that are no reference", "<< /A [1 2 3 0 R 4] /Type /Page >>", true, true},
      {"references after a run of numbers", "<< /A [1 2 3 4 5 0 R] /B 7 8 0 R /Type /Page >>",
       false, false},
      {"a reference as the last value", "<< /Type /Page /P 2 0 R >>", true, true},
      {"a node", "<< /Type /Pages /Kids [] >>", false, false},
      {"another type", "<< /Type /Font >>", false, false},
      {"no type", "<< /MediaBox [0 0 1 1] >>", false, false},
      {"the upper-case key wins", "<< /type /Page /Type /Pages >>", false, false},
      {"the type key twice", "<< /Type /Page /Type /Page >>", false, false},
      {"a type by reference", "<< /Type 9 0 R >>", false, false},
      {"a type that is a number", "<< /Type 9 /A 1 >>", false, false},
      {"a type that is a string", "<< /Type (Page) >>", false, false},
      {"a key that is no name", "<< /Type /Page 5 /X >>", false, false},
      {"two numbers where a key belongs", "<< /A 1 2 /Type /Page >>", false, false},
      {"a lone R where a value belongs", "<< /A 1 R /Type /Page >>", false, false},
      {"a keyword the parser refuses", "<< /A obj /Type /Page >>", false, false},
      {"a key without value", "<< /Type /Page /A >>", false, false},
      {"an array closed as a dictionary", "<< /A [1 >> /Type /Page >>", false, false},
      {"a dictionary that never ends", "<< /Type /Page /A [", false, false},
      {"a dictionary followed by a stream", "<< /Type /Page /Length 0 >>\nstream\n\nendstream",
       false, true},
      {"an array", "[/Type /Page]", false, false},
  };
}

// Whether object `objid`, loaded in full, is what the page-tree walk takes for a page.
bool loads_as_page(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  const Dict* dict = object ? (*object)->dict_if() : nullptr;
  const PDFObject* type = dict ? dict->get_any({"Type", "type"}) : nullptr;
  return type != nullptr && type->is_name("Page");
}

// The walk tells page objects from their dictionary's keys without loading them; it must read
// them exactly as the object parser does, and leave every doubtful object to a full load.
TEST(PageTreeTest, PageObjectsAreToldFromTheirKeysAsTheParserReadsThem) {
  for (const auto& c : key_cases()) {
    auto doc = open_pdf(pdf_with("/Pages 2 0 R", {{2, "<< /Type /Pages /Kids [3 0 R] >>"},
                                                  {3, c.body}}));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(is_page_object(*doc, 3), c.told) << c.name;
    // Whatever was told, the walk agrees with the object as loaded.
    const bool page = loads_as_page(*doc, 3);
    if (c.told) {
      EXPECT_TRUE(page) << c.name;
    }
    EXPECT_EQ(walk(*doc), page ? Steps{"3"} : Steps{}) << c.name;
    EXPECT_EQ(doc->page_count(), page ? 1u : 0u) << c.name;
  }
  // An object no section lists is left to the lookup.
  testing::PdfBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>");
  builder.stream_member(10, 3, "<< /Type /Page >>");
  builder.object(4, "<< /Type /Page >>");
  auto doc = open_pdf(builder.build_with_xref_stream("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(is_page_object(*doc, 3));
  EXPECT_TRUE(is_page_object(*doc, 4));
  EXPECT_FALSE(is_page_object(*doc, 2));
  EXPECT_FALSE(is_page_object(*doc, 9));
  EXPECT_EQ(walk(*doc), (Steps{"3", "4"}));

  // A page-typed stream whose dictionary ends right where the table places another object (an
  // offset inside the stream that holds no header): the lookup reads on past that offset and
  // finds a stream, so the walk must not take it for a page.
  {
    testing::PdfBuilder inside;
    inside.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    inside.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /MediaBox [0 0 1 1] >>");
    inside.stream(3, "/Type /Page", "BT (Hi) Tj ET");
    inside.object(4, "<< /Type /Page >>");
    inside.object(5, "<< /Type /Font >>");
    std::string file = inside.build("/Root 1 0 R");
    const std::size_t dict_end = file.find(">>", inside.offset_of(3)) + 2;
    const std::string entry = fmt::format("{:010} 00000 n", inside.offset_of(5));
    file.replace(file.find(entry), 10, fmt::format("{:010}", dict_end));
    auto placed = open_pdf(file);
    ASSERT_TRUE(placed);
    EXPECT_FALSE(loads_as_page(*placed, 3));
    EXPECT_FALSE(is_page_object(*placed, 3));
    EXPECT_EQ(walk(*placed), (Steps{"4"}));
    EXPECT_EQ(placed->page_count(), 1u);
  }

  // Object 0 is never an object, even where a damaged file, opened by scanning, has one.
  auto scanned = open_pdf(
      "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [0 3 0 R] >>\nendobj\n"
      "0 0 obj\n<< /Type /Page >>\nendobj\n3 0 obj\n<< /Type /Page >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
  ASSERT_TRUE(scanned);
  EXPECT_FALSE(is_page_object(*scanned, 0));
  EXPECT_EQ(walk(*scanned), (Steps{"3"}));
  EXPECT_EQ(scanned->page_count(), 1u);
}

// A member of an object stream is looked at where the lookup reads it, with the lookup's checks
// of the stream, and told a page exactly when the lookup would give a page.
TEST(PageTreeTest, PageObjectsInObjectStreamsAreToldAsTheLookupReadsThem) {
  struct Member {
    std::uint32_t num;
    std::string body;
    std::uint32_t listed_as = 0;
  };
  struct Case {
    std::string name;
    std::vector<Member> members;  // of object stream 10; object 3 is the kid looked at
    std::string objstm_entries;
    bool told;
  };
  std::vector<Case> cases;
  // Every dictionary of the direct cases, followed by another member.
  for (const auto& c : key_cases()) {
    cases.push_back({c.name, {{3, c.body}, {4, "<< /Type /Font >>"}}, "", c.told_in_stream});
  }
  const std::string pad(70000, 'x');
  const std::string long_string = "(" + std::string(9000, 'y') + ")";
  const std::vector<Case> stream_cases = {
      {"a page after other members", {{4, "<< /Type /Font >>"}, {5, "[1 2]"}, {3, "<< /Type /Page >>"}},
       "", true},
      {"the last member, a page cut in its type", {{4, "<< /Type /Font >>"}, {3, "<< /Type /Pa"}},
       "", false},
      {"the last member, a page cut after its type", {{3, "<< /Type /Page"}}, "", false},
      {"the header lists another object", {{3, "<< /Type /Page >>", 7}}, "", false},
      {"the header lists the object at another place",
       {{3, "<< /Type /Font >>", 4}, {4, "<< /Type /Page >>", 3}}, "", false},
      {"the member lies past /N", {{4, "<< /Type /Font >>"}, {3, "<< /Type /Page >>"}}, "/N 1",
       false},
      {"/First past the data", {{3, "<< /Type /Page >>"}}, "/First 99999", false},
      {"a /First of the wrong type", {{3, "<< /Type /Page >>"}}, "/First /F", false},
      {"a long page deep in a long stream",
       {{5, "<< /Pad " + pad + " >>"}, {3, "<< /S " + long_string + " /Type /Page >>"}}, "", true},
      {"a long page cut by the end of a long stream",
       {{5, "<< /Pad " + pad + " >>"}, {3, "<< /S " + long_string + " /Type /Page"}}, "", false},
  };
  cases.insert(cases.end(), stream_cases.begin(), stream_cases.end());

  for (const auto& c : cases) {
    for (bool flate : {false, true}) {
      const std::string name = c.name + (flate ? " (deflated)" : "");
      testing::PdfBuilder builder;
      builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
      builder.object(2, "<< /Type /Pages /Kids [3 0 R] >>");
      for (const auto& m : c.members) builder.stream_member(10, m.num, m.body, m.listed_as);
      testing::XRefStreamOptions options;
      options.flate = flate;
      options.objstm_entries = c.objstm_entries;
      auto doc = open_pdf(builder.build_with_xref_stream("/Root 1 0 R", options));
      ASSERT_TRUE(doc) << name;
      EXPECT_EQ(is_page_object(*doc, 3), c.told) << name;
      const bool page = loads_as_page(*doc, 3);
      if (c.told) {
        EXPECT_TRUE(page) << name;
      }
      // A tree without pages falls back to the pages found among all objects: a member the
      // stream lists under another number is one of them.
      const Steps steps = walk(*doc);
      EXPECT_EQ(std::count(steps.begin(), steps.end(), "3"), page ? 1 : 0) << name;
      EXPECT_EQ(doc->page_count(), steps.size()) << name;
    }
  }
}

// Counting the pages of a document whose pages are members of object streams loads none of them,
// and loads each object stream once, whatever the object cache holds.
TEST(PageTreeTest, PagesInObjectStreamsAreCountedWithoutLoadingThem) {
  testing::PdfBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::uint32_t page = 20; page < 60; ++page) {
    kids += std::to_string(page) + " 0 R ";
    builder.stream_member(page < 40 ? 10 : 11, page,
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                          "/Font << /F1 5 0 R >> >> >>");
  }
  builder.object(2, "<< /Type /Pages /Count 40 /Kids [" + kids + "] >>");
  testing::XRefStreamOptions options;
  options.flate = true;
  const std::string pdf = builder.build_with_xref_stream("/Root 1 0 R", options);
  for (std::size_t capacity : {std::size_t{0}, std::size_t{1024}}) {
    auto doc = open_pdf(pdf, capacity);
    ASSERT_TRUE(doc) << capacity;
    const std::size_t before = doc->object_reads();
    EXPECT_EQ(doc->page_count(), 40u) << capacity;
    // The page tree's root, and the two object streams.
    EXPECT_EQ(doc->object_reads() - before, 3u) << capacity;
    for (std::uint32_t objid : doc->cached_objids()) {
      EXPECT_TRUE(objid < 20 || objid >= 60) << "page " << objid << " was loaded";
    }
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
  auto second = it.next();  // its unusable box gives way to the parent's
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
