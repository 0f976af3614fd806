// Documents whose cross-reference data is cut short keep their objects: objects no loaded
// section describes are found among the object headers, and a file without a usable trailer
// takes its /Root from a cross-reference stream dictionary or from its catalog object.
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

// Issue 15: an incremental update whose section's /Prev names the section itself. Only that
// section loads; the catalog's /Pages (in the original body) is found by its header, while the
// objects the section lists keep its offsets (a stray later copy of object 40 is not taken).
TEST(CutShortChainTest, Bug15PrevLoopAtTheStartKeepsTheOriginalBody) {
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

// Issue 15: the only cross-reference data is a stream whose ASCII85 filter meets characters
// outside its alphabet, so its data ends long before the five entries it announces. Its
// dictionary's /Root still leads to the catalog, found by its header.
TEST(CutShortChainTest, Bug15BrokenCrossReferenceStreamFilter) {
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

// Issue 15: the cross-reference stream cannot be read at all (/W has two elements), so the file
// opens through the scan, which finds no "trailer" keyword: /Root, /Info and /ID come from the
// stream's dictionary. Without any cross-reference stream, the last catalog object is the root.
TEST(CutShortChainTest, Bug15ScanWithoutTrailerTakesTheRootFromTheObjects) {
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

}  // namespace
}  // namespace kordune
