/*
 * Builds small PDFs in memory, some of them deliberately damaged, opens them, and checks which
 * cross-reference sections result and which version of an object they lead to. A PdfBuilder
 * collects objects; closing a section and then building an update gives a chain of sections, which
 * the document lists newest first. A lookup prefers the newest section that has the object, so the
 * tests reuse object 4 with the values 42 and 43 to tell old from new. A section with is_fallback
 * set was rebuilt by scanning the file for object headers.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::int_obj;
using testing::open_doc;
using testing::PdfBuilder;
using testing::stream_text;

// Returned by value, so a test can add objects or sections without touching another test's file.
// Updates in later tests replace object 4, while object 5 stays in the oldest section and so shows
// whether a lookup reaches back that far.
PdfBuilder base_file() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
      .object(3, "<< /Producer (test) >>")
      .object(4, "42")
      .stream(5, "", "BT (Hi) Tj ET");
  return b;
}

TEST(PDFDocumentOpenTest, ReadsAClassicTable) {
  auto doc = open_doc(base_file().build("/Root 1 0 R /Info 3 0 R"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(doc->get_objids(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(doc->catalog().get("Type")->is_name("Catalog"));
  ASSERT_EQ(doc->info().size(), 1u);
  EXPECT_EQ(*doc->info()[0].get("Producer")->string_if(), "test");
  EXPECT_EQ(int_obj(*doc, 4), 42);
  EXPECT_EQ(stream_text(*doc, 5), "BT (Hi) Tj ET");
  EXPECT_EQ(doc->security_handler(), nullptr);
}

std::string error_of_open(std::string_view pdf) {
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", 1024);
  return doc ? "ok" : doc.error().message();
}

TEST(PDFDocumentOpenTest, TinyFiles) {
  // Seven bytes holding one object header open through the scan.
  auto doc = open_doc("1 0 obj");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_TRUE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(doc->xrefs()[0].offsets.at(1).offset, 0u);
  EXPECT_TRUE(doc->catalog().empty());
  EXPECT_TRUE(doc->xrefs()[0].trailer.empty());
  // Neither input holds an object header, so the scan has nothing to build a section from and
  // opening fails.
  EXPECT_EQ(error_of_open("%PDF-"), "no valid xref table found");
  EXPECT_EQ(error_of_open(""), "no valid xref table found");
}

TEST(PDFDocumentOpenTest, BrokenChainsOpenThroughTheScan) {
  const std::string good = base_file().build("/Root 1 0 R");
  // The first match is the table's own keyword: "startxref\n" ends in the same five bytes but
  // comes later in the file.
  const std::size_t xref_at = good.find("xref\n");
  struct Case {
    std::string name;
    std::string pdf;
    bool table_kept;  // the table stands whole: found by what it is, it places the objects
  };
  std::string vtab = good;
  vtab.replace(vtab.rfind("startxref\n"), 10, "startxref\v");
  std::string beyond = good;
  // The last match is the number after startxref; the same digits could also occur earlier in the
  // file.
  beyond.replace(beyond.rfind(std::to_string(xref_at)), std::to_string(xref_at).size(), "99999");
  std::string garbage = good;
  garbage.replace(xref_at, 4, "xyzw");
  const Case cases[] = {
      {"truncated before the table", good.substr(0, xref_at), false},
      {"truncated inside an object", good.substr(0, good.find("BT (Hi)")), false},
      {"vertical tab after startxref", vtab, true},
      {"startxref beyond the end", beyond, true},
      {"garbage at the offset", garbage, false},
      {"no startxref", good.substr(0, good.rfind("startxref")), true},
  };
  const PDFDocument::Ptr sound = open_doc(good);
  ASSERT_TRUE(sound);
  for (const Case& c : cases) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(doc->xrefs().back().is_fallback, !c.table_kept) << c.name;
    if (c.table_kept) {
      // The damage in these cases lies behind the objects, so a table that was really read gives
      // object 4 the same offset as in the sound file.
      EXPECT_EQ(doc->xrefs().front().offsets.at(4).offset,
                sound->xrefs().front().offsets.at(4).offset) << c.name;
    }
    EXPECT_EQ(int_obj(*doc, 4), 42) << c.name;
    // Both truncated files end before the trailer, which names the catalog through /Root, so the
    // catalog is checked in the others.
    if (c.pdf.find("trailer") != std::string::npos) {
      EXPECT_TRUE(doc->catalog().get("Type")->is_name("Catalog")) << c.name;
    }
  }
}

TEST(PDFDocumentOpenTest, IncrementalUpdatesAndPrevChains) {
  PdfBuilder b = base_file();
  b.end_section("/Root 1 0 R /Info 3 0 R");
  b.object(4, "43").object(6, "<< /Producer (update) >>").end_section("/Root 1 0 R /Info 6 0 R");
  b.object(7, "(newest)");
  auto doc = open_doc(b.build_update("/Root 1 0 R /Info 6 0 R"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 3u);
  EXPECT_EQ(int_obj(*doc, 4), 43);  // the newest version wins
  EXPECT_EQ(*(*doc->getobj_shared(7))->string_if(), "newest");
  EXPECT_EQ(stream_text(*doc, 5), "BT (Hi) Tj ET");  // only in the oldest section
  EXPECT_EQ(doc->get_xref_objids(),
            (std::vector<std::vector<std::uint32_t>>{{7}, {4, 6}, {1, 2, 3, 4, 5}}));
  // Every /Info is kept, in section order (the same dictionary twice here).
  ASSERT_EQ(doc->info().size(), 3u);
  EXPECT_EQ(*doc->info()[2].get("Producer")->string_if(), "test");
  EXPECT_EQ(doc->get_trailers().size(), 3u);
}

TEST(PDFDocumentOpenTest, PrevLoopsEndQuietly) {
  PdfBuilder b = base_file();
  // Ten zeros hold the place of an offset that is known once the newer section is written;
  // patching in ten digits later moves no byte.
  b.end_section("/Root 1 0 R /Prev 0000000000");
  b.object(4, "43");
  std::string pdf = b.build_update("/Root 1 0 R");
  // Make the oldest section point back at the newest one.
  std::size_t newest = pdf.rfind("\nxref\n") + 1;
  std::size_t at = pdf.find("/Prev 0000000000");
  // The 6 skips "/Prev ". An offset of 612 is written as 0000000612, filling the field exactly.
  pdf.replace(at + 6, 10, fmt::format("{:010}", newest));
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  // The step back to the newest section adds no third entry, and the loop does not count as damage
  // that calls for a scan.
  EXPECT_EQ(doc->xrefs().size(), 2u);
  EXPECT_FALSE(doc->xrefs().back().is_fallback);
  EXPECT_EQ(int_obj(*doc, 4), 43);
}

TEST(PDFDocumentOpenTest, ASectionThatFailsKeepsTheOnesBeforeIt) {
  PdfBuilder b = base_file();
  b.end_section("/Root 1 0 R");
  b.object(4, "43");
  std::string pdf = b.build_update("/Root 1 0 R");
  // Break the older table: its /Prev target no longer starts with a readable table.
  pdf.replace(b.last_section_offset(), 4, "xre!");
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  // The first section names the catalog, so no section is rebuilt by scanning the file.
  ASSERT_EQ(doc->xrefs().size(), 1u);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_EQ(int_obj(*doc, 4), 43);  // the first section is consulted before the scan
  // No section that was kept lists object 5, so the lookup has to find its header in the file
  // itself.
  EXPECT_EQ(stream_text(*doc, 5), "BT (Hi) Tj ET");  // described only by the lost section
}

TEST(PDFDocumentOpenTest, CrossReferenceStreamsWithObjectStreams) {
  for (bool flate : {false, true}) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .stream_member(10, 2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .stream_member(10, 3, "<< /Producer (objstm) >>")
        .stream_member(10, 4, "42")
        .stream(5, "", "content");
    testing::XRefStreamOptions options;
    options.flate = flate;
    auto doc = open_doc(b.build_with_xref_stream("/Root 1 0 R /Info 3 0 R", options));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->xrefs().size(), 1u);
    EXPECT_TRUE(doc->xrefs()[0].trailer.get("Type")->is_name("XRef"));
    EXPECT_FALSE(doc->xrefs()[0].trailer.contains("W"));
    EXPECT_EQ(int_obj(*doc, 4), 42);
    EXPECT_EQ(stream_text(*doc, 5), "content");
    ASSERT_EQ(doc->info().size(), 1u);
    EXPECT_EQ(*doc->info()[0].get("Producer")->string_if(), "objstm");
    EXPECT_TRUE(doc->xrefs()[0].offsets.at(2).in_stream);
  }
}

TEST(PDFDocumentOpenTest, HybridFilesReadTheTableThenItsStream) {
  // A classic table for the objects outside object streams, and an /XRefStm stream for those
  // inside; the table comes first, then its stream, then the older section.
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.end_section("/Root 1 0 R");
  const std::size_t older = b.last_section_offset();
  // The four bytes before /First are the pair "4 0 ": object 4 starts at 0 in the data after them,
  // where 42 stands. Together that makes the /Length of 6.
  b.object(3, "<< /Type /ObjStm /N 1 /First 4 /Length 6 >>\nstream\n4 0 42\nendstream");
  const std::size_t stm = b.size();
  // The length is passed because the data holds NUL bytes, at which a plain literal would be cut
  // off. With /W [1 2 1] the four bytes are one entry, and /Index [4 1] assigns it to object 4.
  std::string xref_stream_data = std::string("\x02\x00\x03\x00", 4);
  b.raw("5 0 obj\n<< /Type /XRef /Size 6 /W [1 2 1] /Index [4 1] /Length 4 >>\nstream\n" +
        xref_stream_data + "\nendstream\nendobj\n");
  std::string pdf = b.build_update("/Root 1 0 R /XRefStm " + std::to_string(stm));
  (void)older;
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 3u);
  EXPECT_TRUE(doc->xrefs()[1].trailer.get("Type")->is_name("XRef"));
  EXPECT_EQ(doc->get_xref_objids()[1], (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(int_obj(*doc, 4), 42);
}

TEST(PDFDocumentOpenTest, CatalogComesFromTheFirstUsableRoot) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Old true >>").object(2, "<< >>").object(3, "<< /N 1 >>");
  b.end_section("/Root 1 0 R /Info 3 0 R");
  // No trailer names this catalog: finding /New in the result would mean it was picked although an
  // older /Root is usable.
  b.object(4, "<< /Type /Catalog /New true >>");
  // The newest trailer's /Root is an empty dictionary: the older catalog is used.
  auto doc = open_doc(b.build_update("/Root 2 0 R /Info 9 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->catalog().contains("Old"));
  ASSERT_EQ(doc->info().size(), 1u);  // the unresolvable /Info is skipped
}

}  // namespace
}  // namespace kordune
