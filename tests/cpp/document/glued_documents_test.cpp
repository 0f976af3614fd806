// Files holding more than one document, or bytes before the document's header: the offsets of
// the document that the last "startxref" describes count from its own "%PDF-" header, and of the
// definitions of an object the whole-file scan finds, the last one in the file is the object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/document_base.h"
#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::page_texts;
using testing::PdfBuilder;
using testing::XRefStreamOptions;

std::string string_obj(const PDFDocument& doc, std::uint32_t objid) {
  auto object = doc.getobj_shared(objid);
  if (!object) return "<" + object.error().message() + ">";
  const std::string* text = (*object)->string_if();
  return text != nullptr ? *text : std::string("<") + (*object)->type_name() + ">";
}

// A one-page file whose object 1 is its page and object 2 its catalog: glued in front of another
// file made by the same builder, its objects sit where that file's objects 1 and 2 do, counted
// from that file's header.
std::string front_file() {
  PdfBuilder b;
  b.object(1, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
      .object(2, "<< /Type /Catalog /Pages 3 0 R >>")
      .object(3, "<< /Type /Pages /Kids [1 0 R] /Count 1 >>")
      .stream(4, "", "(front) Tj");
  return b.build("/Root 2 0 R");
}

// Two pages, 5 and 6, whose contents are objects 7 ("back one") and 8; catalog 1 and page tree 2.
void add_back_pages(PdfBuilder& b, bool in_object_stream, std::string_view second_text) {
  const char* catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const char* tree = "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>";
  const char* first = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>";
  const char* second = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R >>";
  if (in_object_stream) {
    b.stream_member(20, 1, catalog).stream_member(20, 2, tree);
    b.stream_member(20, 5, first).stream_member(20, 6, second);
  } else {
    b.object(1, catalog).object(2, tree).object(5, first).object(6, second);
  }
  b.stream(7, "", "(back one) Tj").stream(8, "", second_text);
}

// The back file of each kind, with the number of sections of its chain.
struct BackFile {
  const char* name;
  std::string pdf;
  std::size_t sections;
};

std::vector<BackFile> back_files() {
  std::vector<BackFile> files;
  {
    // A table whose update replaces page 6's contents: /Prev counts from the header too.
    PdfBuilder b;
    add_back_pages(b, false, "(old two) Tj");
    b.end_section("/Root 1 0 R");
    b.stream(8, "", "(back two) Tj");
    files.push_back({"table with an update", b.build_update("/Root 1 0 R"), 2});
  }
  {
    PdfBuilder b;
    add_back_pages(b, true, "(back two) Tj");
    files.push_back({"cross-reference stream", b.build_with_xref_stream("/Root 1 0 R"), 1});
  }
  {
    PdfBuilder b;
    add_back_pages(b, true, "(back two) Tj");
    XRefStreamOptions options;
    options.flate = true;
    files.push_back({"deflated cross-reference stream",
                     b.build_with_xref_stream("/Root 1 0 R", options), 1});
  }
  {
    // A hybrid file: page 6 is a member of object stream 20, which only the cross-reference
    // stream named by the table's /XRefStm lists.
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>")
        .object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>")
        .stream(7, "", "(back one) Tj")
        .stream(8, "", "(back two) Tj")
        .stream(20, "/Type /ObjStm /N 1 /First 4",
                "6 0 << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R >>")
        .stream(21, "/Type /XRef /Size 22 /W [1 1 1] /Index [6 1]", std::string("\x02\x14\x00", 3));
    const std::string trailer = "/Root 1 0 R /XRefStm " + std::to_string(b.offset_of(21));
    files.push_back({"table with /XRefStm", b.build(trailer), 2});
  }
  return files;
}

TEST(GluedDocumentsTest, TheLastDocumentIsReadFromItsOwnHeader) {
  const std::vector<std::string> back_pages = {"(back one) Tj", "(back two) Tj"};
  for (const BackFile& back : back_files()) {
    auto doc = open_doc(front_file() + back.pdf);
    ASSERT_TRUE(doc) << back.name;
    // The back file's own chain, not the whole-file scan.
    EXPECT_EQ(doc->xrefs().size(), back.sections) << back.name;
    EXPECT_FALSE(doc->xrefs().back().is_fallback) << back.name;
    EXPECT_EQ(page_texts(*doc), back_pages) << back.name;
    EXPECT_EQ(doc->get_page_count(), 2u) << back.name;
    // Nothing of the front file is reachable through the back file's numbers.
    auto root = doc->getobj_shared(1);
    ASSERT_TRUE(root.has_value()) << back.name;
    const PDFObject* type = (*root)->dict_if() ? (*root)->dict_if()->get("Type") : nullptr;
    EXPECT_TRUE(type != nullptr && type->is_name("Catalog")) << back.name;
  }
}

TEST(GluedDocumentsTest, OfTwoDocumentsThatFitTheOffsetsTheLastIsRead) {
  // The two back files have the same layout: the last "startxref" lands on a section counted
  // from either header.
  std::string backs[2];
  for (std::size_t i = 0; i < 2; ++i) {
    PdfBuilder b;
    add_back_pages(b, true, i == 0 ? "(copy one) Tj" : "(copy two) Tj");
    backs[i] = b.build_with_xref_stream("/Root 1 0 R");
  }
  ASSERT_EQ(backs[0].size(), backs[1].size());
  auto doc = open_doc(front_file() + backs[0] + backs[1]);
  ASSERT_TRUE(doc);
  EXPECT_EQ(page_texts(*doc), (std::vector<std::string>{"(back one) Tj", "(copy two) Tj"}));
}

TEST(GluedDocumentsTest, JunkBeforeTheHeaderKeepsTheChain) {
  // Offsets count from the header. A copy of object 5 that the chain does not describe comes
  // after the one it does: only the chain tells which one the document uses.
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
      .object(5, "(listed)")
      .raw("5 0 obj\n(unlisted)\nendobj\n");
  const std::string pdf = b.build("/Root 1 0 R");
  const char* prefixes[] = {
      "From: someone@example.org\nSubject: the file\n\n",
      "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 999\r\n\r\n",
  };
  for (const char* prefix : prefixes) {
    auto doc = open_doc(prefix + pdf);
    ASSERT_TRUE(doc) << prefix;
    ASSERT_EQ(doc->xrefs().size(), 1u) << prefix;
    EXPECT_FALSE(doc->xrefs().front().is_fallback) << prefix;
    EXPECT_EQ(string_obj(*doc, 5), "listed") << prefix;
    // A table is recognised by its keyword: the file is never scanned.
    EXPECT_EQ(doc->header_scans(), 0u) << prefix;
  }
}

TEST(GluedDocumentsTest, TheScanTakesTheLastDefinitionOfAnObject) {
  // Object 9 is listed by no section: stored directly (an unlisted copy) and as a member of
  // object stream 5, in either order.
  const std::string direct = "9 0 obj\n(direct)\nendobj\n";
  struct Case {
    const char* name;
    bool member_last;
  } cases[] = {{"member after the direct copy", true}, {"direct copy after the member", false}};
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>");
    if (c.member_last) b.raw(direct);
    b.stream(5, "/Type /ObjStm /N 1 /First 4", "9 0 (member) ");
    if (!c.member_last) b.raw(direct);
    const std::string expected = c.member_last ? "member" : "direct";
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(string_obj(*doc, 9), expected) << c.name;
    // With no usable chain, the scanned section lists the same definition.
    auto scanned = open_doc(b.build_without_xref());
    ASSERT_TRUE(scanned) << c.name;
    ASSERT_TRUE(scanned->all_xrefs_are_fallback()) << c.name;
    EXPECT_EQ(scanned->xrefs().back().offsets.at(9).in_stream, c.member_last) << c.name;
    EXPECT_EQ(string_obj(*scanned, 9), expected) << c.name;
  }
}

TEST(GluedDocumentsTest, WithoutAChainTheLastDocumentsMembersWin) {
  // The back file's cross-reference stream is lost (its startxref leads nowhere, and its object
  // is no cross-reference stream any more): its catalog and pages, members of an object stream,
  // come after the front file's objects 1 and 2 stored directly.
  PdfBuilder b;
  add_back_pages(b, true, "(back two) Tj");
  std::string back = b.build_with_xref_stream("/Root 1 0 R");
  back.replace(back.rfind("startxref"), std::string::npos, "startxref\n999999\n%%EOF\n");
  const std::size_t type = back.rfind("/Type /XRef");
  ASSERT_NE(type, std::string::npos);
  back.replace(type, 11, "/Type /XRaf");
  auto doc = open_doc(front_file() + back);
  ASSERT_TRUE(doc);
  // The front file's table, the last section left, is found by what it is; the back file's
  // objects stand after it: newer, as an update's that lost its own section.
  ASSERT_FALSE(doc->all_xrefs_are_fallback());
  EXPECT_EQ(page_texts(*doc), (std::vector<std::string>{"(back one) Tj", "(back two) Tj"}));
}

TEST(GluedDocumentsTest, ASectionIsRecognisedWithinItsOwnObject) {
  // A dictionary that names /XRef but does not close before the next object header is no
  // section; one that closes is.
  const std::string open = "%PDF-1.7\n1 0 obj\n<< /Type /XRef /W [1 2 1]\n2 0 obj\n>>\nendobj\n";
  const std::string closed = "%PDF-1.7\n1 0 obj\n<< /Type /XRef /W [1 2 1] >>\n2 0 obj\n";
  for (const auto& [bytes, expected] : {std::pair{open, false}, std::pair{closed, true}}) {
    auto data = testing::to_bytes(bytes);
    ObjectHeaderScan scan(data);
    EXPECT_EQ(starts_xref_section(data, scan, bytes.find("1 0 obj")), expected) << bytes;
    EXPECT_FALSE(starts_xref_section(data, scan, bytes.find("0 obj"))) << bytes;
  }
}

}  // namespace
}  // namespace kordune
