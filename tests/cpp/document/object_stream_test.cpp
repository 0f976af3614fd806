#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::int_obj;
using testing::open_doc;
using testing::PdfBuilder;

TEST(ObjectStreamTest, MemberChecksFollowTheHeader) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").stream(5, "/Type /ObjStm /N 3 /First 12", "7 0 8 3 9 6 11 22 33 ");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc->parse_object_from_stream(5, 0)->int_if(), 11);
  EXPECT_EQ(*doc->parse_object_from_stream(5, 2)->int_if(), 33);
  EXPECT_EQ(doc->parse_object_from_stream(5, 3).error().text(), "index 3 >= N 3");
  EXPECT_EQ(doc->parse_object_from_stream(1, 0).error().kind(), PdfError::Kind::TypeError);
}

TEST(ObjectStreamTest, SizesAreCheckedAgainstTheData) {
  struct Case {
    std::string entries;
    std::string message;
  };
  const Case cases[] = {
      {"/Type /ObjStm /First 4", "missing N in ObjStm"},
      {"/Type /ObjStm /N 1", "missing First in ObjStm"},
      {"/Type /ObjStm /N -1 /First 4", "invalid N in ObjStm: -1"},
      {"/Type /ObjStm /N 1 /First -4", "invalid First in ObjStm: -4"},
      {"/Type /ObjStm /N 1 /First 400", "First 400 exceeds ObjStm data length 7"},
      {"/Type /ObjStm /N 4000000000 /First 4", "N 4000000000 exceeds ObjStm data length 7"},
      {"/Type /ObjStm /N 2 /First 4", "unexpected"},  // the header holds one pair only
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>").stream(5, c.entries, "7 0 42 ");
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    auto r = doc->parse_object_from_stream(5, 0);
    ASSERT_FALSE(r.has_value()) << c.entries;
    if (c.message == "unexpected") {
      EXPECT_EQ(r.error().kind(), PdfError::Kind::UnexpectedEof);
    } else {
      EXPECT_EQ(r.error().text(), c.message);
    }
  }
  PdfBuilder neg;
  neg.object(1, "<< >>").stream(5, "/Type /ObjStm /N 1 /First 5", "7 -1 42");
  EXPECT_EQ(open_doc(neg.build("/Root 1 0 R"))->parse_object_from_stream(5, 0).error().text(),
            "negative ObjStm object offset: -1");
  PdfBuilder far;
  far.object(1, "<< >>").stream(5, "/Type /ObjStm /N 1 /First 5", "7 99 42");
  EXPECT_EQ(open_doc(far.build("/Root 1 0 R"))->parse_object_from_stream(5, 0).error().text(),
            "ObjStm object offset 104 exceeds data length 7");
}

// The header's numbers are read as objects: a number that starts a reference ("N G R") is no
// offset, however far the reference runs past the pairs /N asks for.
TEST(ObjectStreamTest, HeaderNumbersAreReadAsTheObjectParserReadsThem) {
  struct Case {
    std::string entries;
    std::string data;
    std::int64_t value;  // member 0, or 0 for a TypeError
  };
  const Case cases[] = {
      {"/N 1 /First 4", "7 0 42", 42},
      {"/N 1 /First 6", "7 0 R 42", 0},
      {"/N 1 /First 8", "7 0 8 R 42", 0},
      {"/N 1 /First 10", "7 0 8 9 R 42", 42},
      {"/N 2 /First 10", "7 0 8 3 R 42 43", 0},
      {"/N 1 /First 8", "7 0 /A R 42", 42},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< >>").stream(5, "/Type /ObjStm " + c.entries, c.data);
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    auto member = doc->parse_object_from_stream(5, 0);
    if (c.value == 0) {
      ASSERT_FALSE(member.has_value()) << c.data;
      EXPECT_EQ(member.error().kind(), PdfError::Kind::TypeError) << c.data;
    } else {
      ASSERT_TRUE(member.has_value()) << c.data;
      EXPECT_EQ(*member->int_if(), c.value) << c.data;
    }
  }
}

TEST(ObjectStreamTest, UnlistedMembersAreFoundThroughTheStreamIndex) {
  // Object 7 is in object stream 5 and again in the later stream 6, but no section lists it.
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>")
      .stream(5, "/Type /ObjStm /N 2 /First 8", "7 0 8 3 71 81 ")
      .stream(6, "/Type /ObjStm /N 1 /First 4", "7 0 72 ");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(int_obj(*doc, 7), 72);  // the last stream in file order wins
  EXPECT_EQ(int_obj(*doc, 8), 81);
  EXPECT_FALSE(doc->getobj_shared(9).has_value());
  // The scanned section lists the members as well.
  auto fallback = open_doc(b.build_without_xref());
  ASSERT_TRUE(fallback->all_xrefs_are_fallback());
  EXPECT_EQ(fallback->xrefs().back().offsets.at(7).stream_objid, 6u);
  EXPECT_EQ(int_obj(*fallback, 7), 72);
  EXPECT_EQ(int_obj(*fallback, 8), 81);
  EXPECT_FALSE(fallback->getobj_shared(9).has_value());
}

TEST(ObjectStreamTest, AFailingMemberEntryTriesTheNextSection) {
  // The newest section says object 4 is member 3 of a stream with N 3; the older one has it.
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").object(4, "(old)").end_section("/Root 1 0 R");
  b.stream(5, "/Type /ObjStm /N 3 /First 12", "8 0 9 3 10 6 1 2 3 ");
  std::string pdf = b.build_update("/Root 1 0 R");
  std::size_t prev = pdf.rfind("\nxref\n") + 1;  // the update's table, which lists stream 5
  std::size_t xref = pdf.size();
  pdf += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 1 1] /Index [4 1] /Prev " + std::to_string(prev) +
         " /Root 1 0 R /Length 3 >>\nstream\n" + std::string("\x02\x05\x03", 3) +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 3u);
  EXPECT_EQ(doc->parse_object_from_stream(5, 3).error().text(), "index 3 >= N 3");
  EXPECT_TRUE(doc->xrefs()[0].offsets.at(4).in_stream);
  EXPECT_EQ(*(*doc->getobj_shared(4))->string_if(), "old");
}

TEST(ObjectStreamTest, MembersAreReadFromTheDecodedStreamOnceCached) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  std::string header;
  std::string bodies;
  for (int i = 0; i < 50; ++i) {
    header += fmt::format("{} {} ", 100 + i, bodies.size());
    bodies += fmt::format("<< /Index {} >> ", i);
    b.stream_member(10, 100 + i, fmt::format("<< /Index {} >>", i));
  }
  testing::XRefStreamOptions options;
  options.flate = true;
  for (std::size_t capacity : {std::size_t{1024}, std::size_t{0}}) {
    auto doc = open_doc(b.build_with_xref_stream("/Root 1 0 R", options), capacity);
    ASSERT_TRUE(doc);
    for (int i = 49; i >= 0; --i) {
      auto member = doc->getobj_shared(100 + i);
      ASSERT_TRUE(member.has_value());
      EXPECT_EQ(*(*member)->dict_if()->get("Index")->int_if(), i);
    }
  }
}

}  // namespace
}  // namespace kordune

namespace kordune {
namespace {

// Writers put "endstream" right after the line end that follows the data, so a body whose own
// last byte is CR or LF must be taken by its /Length, not cut at the search's line end.
TEST(ObjectStreamTest, BodyEndingInLineEndKeepsItWhenLengthIsConfirmed) {
  const std::string body = "7 0 (a)\r";
  struct Case {
    std::string length;
    std::size_t expected;
  };
  const Case cases[] = {
      {std::to_string(body.size()), body.size()},  // confirmed by "endstream": exact body
      {"3", body.size() - 1},                       // not followed by it: search, line end cut
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>");
    b.raw("5 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length " + c.length + " >>\nstream\n" +
          body + "\nendstream\nendobj\n");
    std::string pdf = b.build("/Root 1 0 R");
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc);
    auto stream = doc->parse_object_at(pdf.find("5 0 obj"), false);
    ASSERT_TRUE(stream) << stream.error().message();
    ASSERT_NE(stream->stream_if(), nullptr);
    EXPECT_EQ(stream->stream_if()->rawdata.size(), c.expected) << "Length " << c.length;
  }
}

}  // namespace
}  // namespace kordune
