#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "core/document/object_cache.h"
#include "core/document/pdf_document.h"
#include "core/document/stream_data.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::int_obj;
using testing::open_doc;
using testing::PdfBuilder;
using testing::stream_text;

std::string error_of(const PDFDocument& doc, std::uint32_t objid) {
  auto r = doc.getobj_shared(objid);
  return r ? "ok" : r.error().message();
}

TEST(ObjectResolutionTest, ObjectZeroAndMissingObjectsAreNotFound) {
  auto doc = open_doc(PdfBuilder().object(1, "<< >>").build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(error_of(*doc, 0), "PDF object not found: 0");
  EXPECT_EQ(error_of(*doc, 7), "PDF object not found: 7");
  EXPECT_TRUE(doc->cached_objids() == std::vector<std::uint32_t>{1});
}

TEST(ObjectResolutionTest, ReferenceCyclesAreReported) {
  auto doc = open_doc(PdfBuilder()
                          .object(1, "<< >>")
                          .object(2, "3 0 R")
                          .object(3, "2 0 R")
                          .object(4, "4 0 R")
                          .build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  auto r = doc->resolve(PDFObject(PDFObjRef{2, 0}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "PDF syntax error: circular reference detected for obj 2");
  auto self = doc->resolve(PDFObject(PDFObjRef{4, 0}));
  ASSERT_FALSE(self.has_value());
  EXPECT_EQ(self.error().text(), "circular reference detected for obj 4");
  // Non-references come back as they are.
  EXPECT_EQ(*doc->resolve(PDFObject(std::int64_t{5}))->int_if(), 5);
}

TEST(ObjectResolutionTest, StreamLengthThatRefersToItselfFallsBackToEndstream) {
  PdfBuilder b;
  b.object(1, "<< >>").object(2, "<< /Length 2 0 R >>\nstream\nabc\nendstream");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(stream_text(*doc, 2), "abc");
}

TEST(ObjectResolutionTest, UnusableLengthsSearchForEndstream) {
  struct Case {
    std::string length;
    std::string expected;
  };
  const Case cases[] = {
      {"0", "hello"}, {"-3", "hello"}, {"5.0", "hello"}, {"/Five", "hello"},
      {"999", "hello"},     // runs past the end of the file
      {"3", "hello"},       // too short: "endstream" does not follow it
      {"9 0 R", "hello"},   // indirect, resolving to a non-integer
      {"8 0 R", "hello"},   // indirect, resolving to 4: too short
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< >>").object(8, "4").object(9, "(x)");
    b.object(2, "<< /Length " + c.length + " >>\nstream\nhello\nendstream");
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(stream_text(*doc, 2), c.expected) << c.length;
  }
}

TEST(ObjectResolutionTest, EndstreamSearchRemovesOnlyTheLineEnd) {
  using Bytes = std::span<const std::uint8_t>;
  auto find = [](std::string_view s) {
    return find_endstream(Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(find("ab \r\nendstream"), 3u);   // binary data ending in a space keeps it
  EXPECT_EQ(find("ab\n\nendstream"), 3u);    // one LF removed
  EXPECT_EQ(find("ab\rendstream"), 2u);
  EXPECT_EQ(find("abendstream"), 2u);
  EXPECT_EQ(find("endstream"), 0u);
  EXPECT_EQ(find("no end here"), std::nullopt);
  EXPECT_EQ(find("endstrea"), std::nullopt);

  // A fallback read (no table) of a body that ends in a space.
  std::string pdf = PdfBuilder()
                        .object(1, "<< /Length 1 0 R >>\nstream\nab \r\nendstream")
                        .object(2, "<< >>\nstream\nsecond\rendstream")
                        .object(3, "<< >>\nstream\nno end")
                        .build_without_xref();
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  EXPECT_EQ(stream_text(*doc, 1), "ab ");
  EXPECT_EQ(stream_text(*doc, 2), "second");
  EXPECT_EQ(stream_text(*doc, 3), "no end");  // runs to the object's own "endobj"
}

TEST(ObjectResolutionTest, ExactLengthKeepsTheBodyAsWritten) {
  PdfBuilder b;
  b.object(1, "<< >>").object(2, "<< /Length 4 >>\nstream\r\nab\r\n\r\nendstream");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(stream_text(*doc, 2), "ab\r\n");
  // The same file read without its table loses only the line end before "endstream".
  auto fallback = open_doc(b.build_without_xref());
  EXPECT_EQ(stream_text(*fallback, 2), "ab\r\n");
}

TEST(ObjectResolutionTest, GarbageEntryFallsBackToAnOlderSection) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").object(2, "(old)").end_section("/Root 1 0 R");
  b.raw("garbage here\n");
  std::string pdf = b.build_update("/Root 1 0 R");
  // Point the update's entry for object 2 at the garbage: write the update by hand.
  std::size_t garbage = pdf.find("garbage here");
  std::size_t update = pdf.size();
  pdf += "xref\n2 1\n" + fmt::format("{:010} 00000 n\r\n", garbage) +
         fmt::format("trailer\n<< /Size 3 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                     b.last_section_offset(), update);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 2u);
  EXPECT_EQ(*(*doc->getobj_shared(2))->string_if(), "old");
}

TEST(ObjectResolutionTest, StaleOffsetIsNotTrusted) {
  // The table's entry for object 3 points at the header of object 2 (offsets shifted by an
  // edit): object 3 is found where its own header is, and object 2 stays object 2.
  PdfBuilder b;
  b.object(1, "<< >>").object(2, "(two)").object(3, "(three)");
  std::string pdf = b.build("/Root 1 0 R");
  std::string right = fmt::format("{:010} 00000 n", b.offset_of(3));
  std::string wrong = fmt::format("{:010} 00000 n", b.offset_of(2));
  pdf.replace(pdf.find(right), right.size(), wrong);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  EXPECT_EQ(*(*doc->getobj_shared(3))->string_if(), "three");
  EXPECT_EQ(*(*doc->getobj_shared(2))->string_if(), "two");
  // When no header of the object exists anywhere, it is missing rather than the wrong object.
  std::string gone = pdf;
  gone.replace(b.offset_of(3), 1, "9");
  auto doc2 = open_doc(gone);
  EXPECT_EQ(error_of(*doc2, 3), "PDF object not found: 3");
}

TEST(ObjectResolutionTest, ShiftedOffsetsAreFoundByTheirHeaders) {
  // Bytes inserted after the header move every object away from where the table says it is.
  std::string pdf = PdfBuilder().object(1, "<< /Type /Catalog >>").object(2, "(two)")
                        .stream(3, "", "data").build("/Root 1 0 R");
  pdf.insert(pdf.find("1 0 obj"), "% inserted comment line\n");
  std::size_t startxref = pdf.rfind("startxref\n") + 10;
  pdf.replace(startxref, pdf.find('\n', startxref) - startxref,
              std::to_string(pdf.rfind("\nxref\n") + 1));  // the table itself is still found
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->xrefs()[0].is_fallback);
  EXPECT_TRUE(doc->catalog().contains("Type"));
  EXPECT_EQ(*(*doc->getobj_shared(2))->string_if(), "two");
  EXPECT_EQ(stream_text(*doc, 3), "data");
  EXPECT_FALSE(doc->getobj_shared(4).has_value());
}

TEST(ObjectResolutionTest, CacheCapacityDecidesSharing) {
  std::string pdf = PdfBuilder().object(1, "<< >>").object(2, "[1 2 3]").build("/Root 1 0 R");
  auto cached = open_doc(pdf, 1024);
  EXPECT_EQ(cached->getobj_shared(2)->get(), cached->getobj_shared(2)->get());
  auto uncached = open_doc(pdf, 0);
  auto first = *uncached->getobj_shared(2);
  auto second = *uncached->getobj_shared(2);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(uncached->cached_objids().empty());
}

TEST(ObjectResolutionTest, ObjectCacheEvictsTheLeastRecentlyUsed) {
  ObjectCache cache(2);
  auto obj = [](int v) { return std::make_shared<const PDFObject>(v); };
  for (std::uint32_t id : {1u, 2u, 1u, 3u}) {
    if (!cache.get(id)) cache.insert(id, obj(static_cast<int>(id)));
  }
  EXPECT_EQ(cache.keys(), (std::vector<std::uint32_t>{1, 3}));
  cache.insert(1, obj(10));  // replacing moves it to the back
  EXPECT_EQ(cache.keys(), (std::vector<std::uint32_t>{3, 1}));
  EXPECT_EQ(*cache.get(1)->int_if(), 10);
  ObjectCache off(0);
  off.insert(1, obj(1));
  EXPECT_EQ(off.get(1), nullptr);
}

TEST(ObjectResolutionTest, DeepChainsOfDistinctObjectsAreBounded) {
  // Each stream's /Length is the next stream; resolving the first nests once per link.
  PdfBuilder b;
  b.object(1, "<< >>");
  const std::uint32_t links = 200;
  for (std::uint32_t i = 2; i < 2 + links; ++i) {
    b.object(i, fmt::format("<< /Length {} 0 R >>\nstream\nx\nendstream", i + 1));
  }
  b.object(2 + links, "1");
  DocumentLimits limits;
  limits.max_resolve_depth = 32;
  std::string pdf = b.build("/Root 1 0 R");
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", 0, limits);
  ASSERT_TRUE(doc.has_value());
  // Every stream still reads (the too-deep /Length counts as absent).
  EXPECT_EQ(stream_text(**doc, 2), "x");
  EXPECT_EQ(stream_text(**doc, 150), "x");
}

TEST(ObjectResolutionTest, ParseObjectAtReportsWhatItFound) {
  PdfBuilder b;
  b.object(1, "<< >>").raw("7 0 bad\n");
  std::string pdf = b.build("/Root 1 0 R");
  auto doc = open_doc(pdf);
  auto beyond = doc->parse_object_at(pdf.size(), false);
  EXPECT_EQ(beyond.error().text(), fmt::format("object offset {} exceeds file size {}",
                                               pdf.size(), pdf.size()));
  auto bad = doc->parse_object_at(pdf.find("7 0 bad"), false);
  EXPECT_EQ(bad.error().text(),
            fmt::format("expected 'obj' at offset {}, got \"bad\\nxref\\n0\"", pdf.find("7 0 bad")));
}

}  // namespace
}  // namespace kordune
