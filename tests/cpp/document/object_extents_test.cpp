// Every read of an object stays within its extent, from its header to the next object known to
// start: stream data without "endstream", values that never close, trailers, object streams and
// the data of attached files cost their own bytes and never take what follows them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/object_header_scan.h"
#include "core/document/object_stream_reader.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::page_texts;
using testing::PdfBuilder;
using testing::stream_text;
using testing::string_obj;
using testing::span_of;

// `pages` pages whose content streams carry a right /Length but no "endstream" (the last one
// excepted), with or without a cross-reference table.
std::string pages_without_endstream(int pages, bool with_table) {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  for (int i = 0; i < pages; ++i) {
    const std::string content = fmt::format("(page {}) Tj", i);
    b.object(10 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] "
                                     "/Contents {} 0 R >>",
                                     11 + 2 * i));
    const bool last = i == pages - 1;
    b.object(11 + 2 * i, fmt::format("<< /Length {} >>\nstream\n{}{}", content.size(), content,
                                     last ? "\nendstream" : ""));
  }
  return with_table ? b.build("/Root 1 0 R") : b.build_without_xref();
}

TEST(ObjectExtentsTest, StreamDataWithoutEndstreamIsItsOwnBytes) {
  for (bool with_table : {true, false}) {
    auto doc = open_doc(pages_without_endstream(5, with_table));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->xref_data_unusable(), !with_table);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) expected.push_back(fmt::format("(page {}) Tj", i));
    EXPECT_EQ(page_texts(*doc), expected) << (with_table ? "table" : "scanned");
  }
}

TEST(ObjectExtentsTest, StreamDataEndsByItsLengthEndstreamOrEndobj) {
  struct Case {
    const char* name;
    std::string stream;  // object 5's body
    std::string data;    // what its stream holds
  };
  const Case cases[] = {
      {"length and endstream", "<< /Length 3 >>\nstream\nabc\nendstream", "abc"},
      {"wrong length, endstream", "<< /Length 99 >>\nstream\nabc\nendstream", "abc"},
      {"right length, no endstream", "<< /Length 3 >>\nstream\nabc", "abc"},
      {"wrong length, no endstream", "<< /Length 99 >>\nstream\nabcd", "abcd"},
      {"no length, no endstream", "<< >>\nstream\nab cd", "ab cd"},
      // A length that stops inside the data is wrong when no "endstream" confirms it.
      {"short length, no endstream", "<< /Length 2 >>\nstream\nabcd", "abcd"},
      {"short length, cut endstream", "<< /Length 2 >>\nstream\nabcd\nendst", "abcd"},
      {"right length, misspelt endstream", "<< /Length 4 >>\nstream\nabcd\nendstrem", "abcd"},
      {"no length, misspelt endstream", "<< >>\nstream\nab cd\r\nendstrem", "ab cd"},
      {"no length, data ending in a word", "<< >>\nstream\nab\nend", "ab\nend"},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>")
        .object(5, c.stream)
        .object(6, "<< /Length 4 >>\nstream\nnext\nendstream");
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(stream_text(*doc, 5), c.data) << c.name;
    EXPECT_EQ(stream_text(*doc, 6), "next") << c.name;
    // The file read without its table reads the same: object 6's "endstream" is its own, not
    // object 5's.
    auto scanned = open_doc(b.build_without_xref());
    ASSERT_TRUE(scanned) << c.name;
    EXPECT_EQ(stream_text(*scanned, 5), c.data) << c.name;
    EXPECT_EQ(stream_text(*scanned, 6), "next") << c.name;
  }
}

// A section entry that points at bytes holding no header bounds nothing: the object before it
// is read whole where the sections place it, without the scan.
TEST(ObjectExtentsTest, AnOffsetWithoutItsHeaderDoesNotCutTheObjectBeforeIt) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").object(5, "(a string that runs on)");
  std::string pdf = b.build("/Root 1 0 R");
  // Object 7's entry points into object 5's string.
  pdf.replace(pdf.find("trailer"), 0,
              fmt::format("7 1\n{:010} 00000 n\r\n", pdf.find("that runs")));
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_FALSE(doc->xref_data_unusable());
  EXPECT_EQ(string_obj(*doc, 5), "a string that runs on");
  EXPECT_EQ(doc->header_scans(), 0u);
  EXPECT_EQ(string_obj(*doc, 7), "<not found>");
}

// Each trailer of a chain is read within its own section: one whose dictionary holds a string
// that closes only at the end of the file is none, and keeps nothing of the rest of the file.
TEST(ObjectExtentsTest, ATrailerIsReadWithinItsSection) {
  std::string pdf =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  std::vector<std::size_t> sections;
  constexpr int kSections = 6;
  for (int i = 0; i < kSections; ++i) {
    sections.push_back(pdf.size());
    pdf += fmt::format("xref\n0 0\ntrailer\n<< /Root 1 0 R /Prev {:010} /A (", 0);
  }
  for (int i = 0; i < kSections; ++i) pdf += ")>>";
  for (int i = 0; i + 1 < kSections; ++i) {
    pdf.replace(pdf.find("/Prev 0000000000", sections[i]) + 6, 10,
                fmt::format("{:010}", sections[i + 1]));
  }
  pdf += fmt::format("\nstartxref\n{}\n%%EOF\n", sections[0]);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  for (const Dict& trailer : doc->get_trailers()) {
    for (const auto& [key, value] : trailer) {
      const std::string* text = value.string_if();
      EXPECT_TRUE(text == nullptr || text->size() < 100) << key << " holds " << text->size();
    }
  }
  const PDFObject* type = doc->catalog().get("Type");
  EXPECT_TRUE(type != nullptr && type->is_name("Catalog"));
}

// Object streams stored unfiltered and without "endstream": each one's data ends where the next
// object starts, and its members are read from it.
TEST(ObjectExtentsTest, AnObjectStreamWithoutEndstreamEndsAtTheNextObject) {
  std::string pdf =
      "%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  for (int i = 0; i < 3; ++i) {
    const std::string member = fmt::format("(member {})", i);
    const std::string header = fmt::format("{} 0 ", 100 + i);
    pdf += fmt::format("{} 0 obj << /Type /ObjStm /N 1 /First {} >>\nstream\n{}{}\n", 10 + i,
                       header.size(), header, member);
  }
  pdf += std::string(4096, ' ') + "\ntrailer << /Root 1 0 R >>\n";
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(string_obj(*doc, 100 + i), fmt::format("member {}", i)) << i;
    const std::string data = stream_text(*doc, 10 + i);
    EXPECT_EQ(data.find("obj"), std::string::npos) << data;
  }
}

// Headers inside the data of a stream whose end is known (its /Length followed by "endstream")
// are data: an attached PDF does not stand in for the document that holds it.
TEST(ObjectExtentsTest, AnAttachedDocumentStaysData) {
  const auto document = [](const std::vector<std::string>& texts, std::string_view tail) {
    PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < texts.size(); ++i) kids += fmt::format("{} 0 R ", 3 + 2 * i);
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      b.object(3 + 2 * i,
               fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", 4 + 2 * i))
          .stream(4 + 2 * i, "", texts[i]);
    }
    b.raw(tail);
    return b.build("/Root 1 0 R");
  };
  const std::string guest = document({"(guest) Tj"}, "");
  const std::string attachment =
      fmt::format("20 0 obj\n<< /Type /EmbeddedFile /Length {} >>\nstream\n{}\nendstream\nendobj\n",
                  guest.size(), guest);
  const std::string sound = document({"(host one) Tj", "(host two) Tj"}, attachment);
  std::string broken = sound;
  broken.replace(broken.rfind("startxref\n") + 10, std::string::npos, "5\n%%EOF\n");
  // Cut after the attachment: the last "startxref" is the attached document's.
  const std::string cut = sound.substr(0, sound.rfind("endobj\n") + 7);
  struct Case {
    const char* name;
    const std::string& pdf;
    bool scanned;
  };
  for (const Case& c : {Case{"sound", sound, false}, Case{"startxref broken", broken, true},
                        Case{"cut after the attachment", cut, true}}) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    EXPECT_EQ(doc->xref_data_unusable(), c.scanned) << c.name;
    EXPECT_EQ(page_texts(*doc), (std::vector<std::string>{"(host one) Tj", "(host two) Tj"}))
        << c.name;
    EXPECT_EQ(stream_text(*doc, 20), guest) << c.name;
  }
}

TEST(ObjectExtentsTest, TheScanTakesNoHeaderFromKnownStreamData) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::uint32_t> objects;  // the headers the scan takes, in file order
    bool trailer_in_data;                // whether "trailer" lies in stream data
  };
  const std::string inner = "7 0 obj (in) endobj trailer << >>";
  const Case cases[] = {
      {"direct length",
       fmt::format("1 0 obj << /Length {} >>\nstream\n{}\nendstream endobj\n2 0 obj 2 endobj\n",
                   inner.size(), inner),
       {1, 2},
       true},
      {"indirect length",
       fmt::format("1 0 obj << /Length 3 0 R >>\nstream\n{}\nendstream endobj\n3 0 obj {} endobj\n",
                   inner, inner.size()),
       {1, 3},
       true},
      // A length that "endstream" does not follow: the data run to the stream's own
      // "endstream", whatever headers they show within their lines.
      {"wrong length",
       fmt::format("1 0 obj << /Length 5 >>\nstream\nsee {}\nendstream endobj\n", inner),
       {1},
       true},
      {"missing length",
       fmt::format("1 0 obj << >>\nstream\nsee {}\nendstream endobj\n2 0 obj 2 endobj\n", inner),
       {1, 2},
       true},
      // An object whole on lines of its own is data too: the stream ends at the "endstream"
      // after which the file goes on as objects. A lookup of its number still finds it
      // (ObjectHeaderScanTest.ObjectsWholeInDataStayFindable).
      {"wrong length, a whole object on its own line",
       fmt::format("1 0 obj << /Length 5 >>\nstream\n{}\nendstream endobj\n", inner),
       {1},
       true},
      {"missing length, a whole object on its own line",
       fmt::format("1 0 obj << >>\nstream\n{}\nendstream endobj\n2 0 obj 2 endobj\n", inner),
       {1, 2},
       true},
      // A right length followed by "endobj": only "endstream" is missing.
      {"right indirect length, endobj",
       fmt::format("1 0 obj << /Length 3 0 R >>\nstream\nabc\nendobj\n3 0 obj 3 endobj\n{}\n"
                   "endstream\n",
                   inner),
       {1, 3, 7},
       false},
      {"right length, endobj",
       fmt::format("1 0 obj << /Length 3 >>\nstream\nabc\nendobj\n{}\nendstream\n", inner),
       {1, 7},
       false},
      {"no stream",
       fmt::format("1 0 obj << /Length {} >>\n{}\n", inner.size(), inner),
       {1, 7},
       false},
  };
  for (const Case& c : cases) {
    ObjectHeaderScan scan(span_of(c.file));
    std::vector<std::uint32_t> objects;
    for (const ObjectHeader& header : scan.headers()) objects.push_back(header.objid);
    EXPECT_EQ(objects, c.objects) << c.name;
    EXPECT_EQ(scan.in_stream_data(c.file.find("trailer")), c.trailer_in_data) << c.name;
    EXPECT_FALSE(scan.in_stream_data(0)) << c.name;
  }
}

TEST(ObjectExtentsTest, AFailedLookupIsRememberedOnceOpened) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").object(3, "<< /Font (never closed").object(4, "(four)");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  const std::size_t reads = doc->object_reads();
  EXPECT_EQ(string_obj(*doc, 3), "<not found>");
  EXPECT_EQ(doc->object_reads(), reads + 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(string_obj(*doc, 3), "<not found>");
  EXPECT_EQ(doc->object_reads(), reads + 1);
  EXPECT_EQ(string_obj(*doc, 4), "four");
}

// A lookup made while this thread builds the index of object streams (a stream's /Filter that
// is itself a member of one) cannot look there: its failure is not remembered, and the object
// is found once the index stands.
TEST(ObjectExtentsTest, ALookupCutShortIsNotRemembered) {
  const std::string plain_member = "9 0 /FlateDecode";  // /First 4
  const std::string deflated = testing::deflate_text("10 0 (ten)");
  std::string pdf =
      "%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  const std::size_t catalog = pdf.find("1 0 obj");
  const std::size_t pages = pdf.find("2 0 obj");
  pdf += fmt::format("7 0 obj << /Type /ObjStm /N 1 /First 5 /Filter 9 0 R /Length {} >>\nstream\n",
                     deflated.size()) +
         deflated + "\nendstream endobj\n";
  pdf += fmt::format(
      "20 0 obj << /Type /ObjStm /N 1 /First 4 /Length {} >>\nstream\n{}\nendstream endobj\n",
      plain_member.size(), plain_member);
  const std::size_t table = pdf.size();
  pdf += fmt::format(
      "xref\n0 3\n0000000000 65535 f\r\n{:010} 00000 n\r\n{:010} 00000 n\r\n"
      "trailer << /Size 3 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
      catalog, pages, table);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ASSERT_FALSE(doc->xref_data_unusable());
  // Object 10 makes the index be built; reading stream 7's header then needs object 9.
  (void)doc->getobj_shared(10);
  auto filter = doc->getobj_shared(9);
  ASSERT_TRUE(filter.has_value()) << filter.error().message();
  EXPECT_TRUE((*filter)->is_name("FlateDecode"));
}

// The sections' generation number must be the header's too: an entry with another one is no
// place of the object, which the scan then finds.
TEST(ObjectExtentsTest, AnEntryMustGiveTheHeadersGeneration) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").object(5, "(five)", 1);
  std::string pdf = b.build("/Root 1 0 R");
  auto sound = open_doc(pdf);
  ASSERT_TRUE(sound);
  EXPECT_EQ(string_obj(*sound, 5), "five");
  EXPECT_EQ(sound->header_scans(), 0u);
  pdf.replace(pdf.find(" 00001 n"), 8, " 00000 n");
  auto other = open_doc(pdf);
  ASSERT_TRUE(other);
  EXPECT_EQ(string_obj(*other, 5), "five");
  EXPECT_EQ(other->header_scans(), 1u);
}

TEST(ObjectExtentsTest, EncryptThatIsNullOrMissingIsNoEncryption) {
  for (const char* encrypt : {"/Encrypt null", "/Encrypt 99 0 R"}) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog >>").object(4, "(plain)");
    for (bool with_table : {true, false}) {
      std::string pdf = b.build(std::string("/Root 1 0 R ") + encrypt);
      if (!with_table) pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, "5\n%%EOF\n");
      auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", 1024);
      ASSERT_TRUE(doc.has_value()) << encrypt << ": " << doc.error().message();
      EXPECT_EQ((*doc)->security_handler(), nullptr) << encrypt;
      EXPECT_EQ(string_obj(**doc, 4), "plain") << encrypt;
    }
  }
}

// A reference whose numbers do not fit what cross-reference data holds names no object: it
// reads as null, in a document's objects and in an object stream's list of members.
TEST(ObjectExtentsTest, NumbersPast32BitsNameNoObject) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>")
      .object(3, "<< /Secret 4294967301 0 R /Negative -1 0 R /Five 5 0 R >>")
      .object(5, "(five)");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  ASSERT_TRUE(doc);
  auto three = doc->getobj_shared(3);
  ASSERT_TRUE(three.has_value());
  const Dict* dict = (*three)->dict_if();
  ASSERT_NE(dict, nullptr);
  EXPECT_TRUE(dict->get("Secret")->is_null());
  EXPECT_TRUE(dict->get("Negative")->is_null());
  EXPECT_EQ(*dict->get("Five")->ref_if(), (PDFObjRef{5, 0}));

  // An object stream that lists object 4294967301 lists no object 5 (a file to be scanned).
  const std::string members = "4294967301 0 6 8 (seven) (six)";
  auto scanned = open_doc(fmt::format(
      "%PDF-1.5\n1 0 obj << /Type /Catalog >> endobj\n"
      "20 0 obj << /Type /ObjStm /N 2 /First 17 /Length {} >>\nstream\n{}\nendstream endobj\n"
      "trailer << /Root 1 0 R >>\n",
      members.size(), members));
  ASSERT_TRUE(scanned);
  EXPECT_EQ(string_obj(*scanned, 6), "six");
  EXPECT_EQ(string_obj(*scanned, 5), "<not found>");
}

// A member's value lies between its offset and the next member's: what was read before changes
// nothing, however often.
TEST(ObjectExtentsTest, AMembersValueDoesNotDependOnWhatWasReadBefore) {
  // Member 100's string runs past member 101's offset, which points into it; member 102 is long.
  const std::string header = "100 0 101 5 102 10 ";
  const std::string data = header + "(abc\nghi) (" + std::string(100000, 'x') + ")";
  Dict attrs;
  attrs.set("N", PDFObject(std::int64_t{3}));
  attrs.set("First", PDFObject(static_cast<std::int64_t>(header.size())));
  const std::vector<std::uint8_t> bytes(data.begin(), data.end());
  ObjectStreamReader fresh(attrs, bytes);
  const bool first_alone = fresh.read_member(0, 100).has_value();
  ObjectStreamReader read(attrs, bytes);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(read.read_member(2, 102).has_value());
  EXPECT_EQ(read.read_member(0, 100).has_value(), first_alone);
  EXPECT_FALSE(first_alone);  // it runs past its bytes
  auto second = read.read_member(1, 101);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->is_name("ghi"));
}

}  // namespace
}  // namespace kordune
