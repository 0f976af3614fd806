// Documents whose cross-reference data is cut short keep their objects: objects no loaded
// section describes are found among the object headers or in the object streams, and a file
// without a usable trailer takes its /Root from a cross-reference stream dictionary or from its
// catalog object.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/document/page_index.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::PdfBuilder;

// A catalog (1), a page tree (2) and `pages` pages (3, 4, ...).
PdfBuilder pages_file(int pages) {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + i);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  for (int i = 0; i < pages; ++i) {
    b.object(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  return b;
}

std::string text_obj(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  if (!object) return "<" + object.error().message() + ">";
  const std::string* text = (*object)->string_if();
  return text != nullptr ? *text : "<not a string>";
}

// An incremental update whose section's /Prev names the section itself. Only that
// section loads; the catalog's /Pages (in the original body) is found by its header, while the
// objects the section lists keep its offsets (a stray later copy of object 40 is not taken).
TEST(CutShortChainTest, PrevLoopAtTheStartKeepsTheOriginalBody) {
  PdfBuilder b = pages_file(30);
  b.end_section("/Root 1 0 R");
  b.object(40, "(listed)").raw("40 0 obj\n(stray)\nendobj\n");
  std::string pdf = b.build_update("/Root 1 0 R /Info 41 0 R");
  const std::size_t newest = pdf.rfind("\nxref\n") + 1;
  const std::string prev = fmt::format("/Prev {}", b.last_section_offset());
  pdf.replace(pdf.rfind(prev), prev.size(), fmt::format("/Prev {}", newest));

  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(doc->get_page_count(), 30u);
  EXPECT_EQ(doc->page_index().len(), 30u);
  EXPECT_EQ(text_obj(*doc, 40), "listed");
  EXPECT_EQ(text_obj(*doc, 41), "<PDF object not found: 41>");
}

// The only cross-reference data is a stream whose ASCII85 filter meets characters
// outside its alphabet, so its data ends long before the five entries it announces. Its
// dictionary's /Root still leads to the catalog, found by its header.
TEST(CutShortChainTest, BrokenCrossReferenceStreamFilter) {
  PdfBuilder b = pages_file(1);
  const std::size_t xref_at = b.size();
  b.stream(5, "/Type /XRef /Size 6 /W [1 2 1] /Root 1 0 R /Filter /ASCII85Decode", "vwxyz{|}~~>");
  std::string pdf = b.build_without_xref();
  pdf.insert(pdf.rfind("%%EOF"), fmt::format("startxref\n{}\n", xref_at));

  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_TRUE(doc->catalog().get("Type")->is_name("Catalog"));
  EXPECT_EQ(doc->page_index().len(), 1u);
}

// The cross-reference stream cannot be read at all (/W has two elements), so the file
// opens through the scan, which finds no "trailer" keyword: /Root, /Info and /ID come from the
// stream's dictionary. Without any cross-reference stream, the last catalog object is the root.
TEST(CutShortChainTest, ScanWithoutTrailerTakesTheRootFromTheObjects) {
  PdfBuilder b = pages_file(1);
  b.object(6, "<< /Producer (scan) >>");
  const std::size_t xref_at = b.size();
  b.stream(5, "/Type /XRef /Size 7 /W [1 2] /Root 1 0 R /Info 6 0 R /ID [(a) (b)]", "");
  std::string pdf = b.build_without_xref();
  pdf.insert(pdf.rfind("%%EOF"), fmt::format("startxref\n{}\n", xref_at));

  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->xrefs().back().is_fallback);
  const Dict& trailer = doc->xrefs().back().trailer;
  EXPECT_EQ(trailer.get("Root")->ref_if()->objid, 1u);
  EXPECT_NE(trailer.get("ID"), nullptr);
  EXPECT_EQ(trailer.get("W"), nullptr);
  EXPECT_EQ(doc->page_index().len(), 1u);
  ASSERT_EQ(doc->info().size(), 1u);
  EXPECT_EQ(*doc->info()[0].get("Producer")->string_if(), "scan");

  // No cross-reference data at all: two catalogs, the later one (object 7, two pages) is used.
  PdfBuilder catalogs = pages_file(1);
  catalogs.object(7, "<< /Type /Catalog /Pages 8 0 R >>")
      .object(8, "<< /Type /Pages /Kids [9 0 R 10 0 R] /Count 2 >>")
      .object(9, "<< /Type /Page /Parent 8 0 R /MediaBox [0 0 10 10] >>")
      .object(10, "<< /Type /Page /Parent 8 0 R /MediaBox [0 0 20 20] >>");
  auto scanned = open_doc(catalogs.build_without_xref());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->xrefs().back().trailer.get("Root")->ref_if()->objid, 7u);
  EXPECT_EQ(scanned->page_index().len(), 2u);
}

// The catalog (1), the page tree (2) and `pages` pages (3, 4, ...) are members of object
// stream 20, with an info dictionary (10) stored directly: how most files are written today.
PdfBuilder object_stream_file(int pages) {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + i);
  b.object(10, "<< /Producer (streams) >>")
      .stream_member(20, 1, "<< /Type /Catalog /Pages 2 0 R >>")
      .stream_member(20, 2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  for (int i = 0; i < pages; ++i) {
    b.stream_member(20, 3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  return b;
}

testing::XRefStreamOptions deflated() {
  testing::XRefStreamOptions options;
  options.flate = true;
  return options;
}

// A "startxref" that points into the middle of an object, in a file whose cross-reference data
// is a stream: the stream, found by what it is, places every object, the catalog and the page
// tree among the members of their object stream, and its dictionary gives the root.
TEST(CutShortChainTest, WrongStartxrefInAFileOfObjectStreams) {
  PdfBuilder b = object_stream_file(3);
  std::string pdf = b.build_with_xref_stream("/Root 1 0 R /Info 10 0 R", deflated());
  const std::size_t number = pdf.rfind("startxref\n") + 10;
  pdf.replace(number, pdf.find('\n', number) - number, std::to_string(b.offset_of(10) + 4));

  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_FALSE(doc->all_xrefs_are_fallback());
  ASSERT_FALSE(doc->catalog().empty());
  EXPECT_TRUE(doc->catalog().get("Type")->is_name("Catalog"));
  EXPECT_EQ(doc->get_page_count(), 3u);
  EXPECT_EQ(doc->page_index().len(), 3u);
  ASSERT_EQ(doc->info().size(), 1u);
  EXPECT_EQ(*doc->info()[0].get("Producer")->string_if(), "streams");
}

// The cross-reference stream is cut off with the end of the file, so nothing names the root:
// the last catalog in file order is taken, members of object streams included. Without any
// catalog the document still opens, with its objects readable.
TEST(CutShortChainTest, CatalogFoundAmongObjectStreamMembers) {
  PdfBuilder b = object_stream_file(2);
  b.object(30, "<< /Type /Catalog /Pages 31 0 R >>")
      .object(31, "<< /Type /Pages /Kids [32 0 R] /Count 1 >>")
      .object(32, "<< /Type /Page /Parent 31 0 R /MediaBox [0 0 10 10] >>");
  std::string cut = b.build_with_xref_stream("/Root 1 0 R", deflated());
  cut.resize(cut.rfind("/Type /XRef"));
  const std::string later_catalog =
      "40 0 obj\n<< /Type /Catalog /Pages 41 0 R >>\nendobj\n"
      "41 0 obj\n<< /Type /Pages /Kids [42 0 R] /Count 1 >>\nendobj\n"
      "42 0 obj\n<< /Type /Page /Parent 41 0 R /MediaBox [0 0 10 10] >>\nendobj\n";
  struct Case {
    const char* name;
    std::string pdf;
    std::uint32_t root;
    std::size_t pages;
  } cases[] = {
      {"member after a stored catalog", cut, 1, 2},
      {"stored catalog after the members", cut + later_catalog, 40, 1},
  };
  for (const Case& c : cases) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    ASSERT_TRUE(doc->all_xrefs_are_fallback()) << c.name;
    const PDFObject* root = doc->xrefs().back().trailer.get("Root");
    ASSERT_NE(root, nullptr) << c.name;
    EXPECT_EQ(root->ref_if()->objid, c.root) << c.name;
    EXPECT_TRUE(doc->catalog().get("Type")->is_name("Catalog")) << c.name;
    EXPECT_EQ(doc->page_index().len(), c.pages) << c.name;
  }

  PdfBuilder none;
  none.stream_member(20, 1, "<< /Type /Pages /Kids [] /Count 0 >>").object(5, "(kept)");
  std::string without = none.build_with_xref_stream("", deflated());
  without.resize(without.rfind("/Type /XRef"));
  auto doc = open_doc(without);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->catalog().empty());
  EXPECT_EQ(doc->xrefs().back().trailer.get("Root"), nullptr);
  EXPECT_EQ(text_obj(*doc, 5), "kept");
  EXPECT_EQ(doc->page_index().len(), 0u);
}

}  // namespace
}  // namespace kordune
