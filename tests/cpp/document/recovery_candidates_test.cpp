// Recovering a file whose cross-reference data is unusable: the section rebuilt from the object
// headers, the candidates for its trailer and catalog (each read only up to the next candidate,
// so that opening costs time in proportion to the file), the blank bytes every reader of object
// headers skips, and what a /Root that leads nowhere leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "core/document/object_extents.h"
#include "core/document/object_header_scan.h"
#include "core/document/pdf_document.h"
#include "core/document/xref_reader.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using namespace std::string_literals;
using testing::open_doc;
using testing::PdfBuilder;
using testing::string_obj;
using testing::XRefStreamOptions;
using testing::span_of;

std::string text_of(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void replace_once(std::string& pdf, std::string_view from, std::string_view to) {
  std::size_t at = pdf.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  pdf.replace(at, from.size(), to);
}

// An object's bytes end at the next header; a trailer's where its syntax ends (read_trailer),
// whatever headers and keywords its strings show.
TEST(RecoveryCandidatesTest, CandidateBytesEndAtTheNextHeaderOrWhereTheTrailerEnds) {
  struct Case {
    std::string data;
    std::size_t from;  // a trailer's bytes from here; an object's when it is a header's start
    std::string bytes;
  };
  const Case cases[] = {
      {"trailer<</A 1>>trailer<<>>", 7, "<</A 1>>"},
      {"trailer<</A 1>>\nstartxref\n0\n", 7, "<</A 1>>"},
      {"trailer<</A 1\nxref\n0 0\n", 7, "<</A 1\n"},
      {"trailer<</A (\n4 0 obj (x) endobj\n)>>", 7, "<</A (\n4 0 obj (x) endobj\n)>>"},
      {"trailer<</A (\n4 0 obj (x endobj\n", 7, "<</A (\n4 0 obj (x endobj\n"},
      {"1 0 obj <</Type/XRef/A(2 0 obj)>>", 0, " <</Type/XRef/A("},
      {"1 0 obj <</Type/Catalog>>", 0, " <</Type/Catalog>>"},
      {"1 0 obj <</A(trailer xref)>>", 0, " <</A(trailer xref)>>"},
      {"trailer<</A 1>>", 15, ""},
      {"trailer<</A 1>>", 99, ""},
  };
  for (const Case& c : cases) {
    ObjectHeaderScan scan(span_of(c.data));
    std::string bytes;
    if (std::optional<std::size_t> header = scan.header_at(c.from)) {
      bytes = text_of(scanned_value(span_of(c.data), scan, *header));
    } else {
      const std::size_t from = std::min(c.from, c.data.size());
      bytes = c.data.substr(from, read_trailer(span_of(c.data), from, c.data.size()).end - from);
    }
    EXPECT_EQ(bytes, c.bytes) << c.data;
  }
}

// Files full of "trailer" keywords whose dictionaries never close. A trailer that breaks off
// hides no later keyword, but once one has, each later trailer is read only up to the next
// keyword, and read whole again only until one such whole read ran to the end of the file:
// finding every candidate reads each byte a fixed number of times (the search, the first broken
// trailer, one whole read again, the later ones up to their next keyword, the search for
// cross-reference streams), not the rest of the file once per trailer. A keyword inside a string
// that a trailer read is no candidate, whatever place the string took in the dictionary: strings
// nested in strings are read once.
TEST(RecoveryCandidatesTest, TrailerCandidatesCostAFixedNumberOfPassesOverTheFile) {
  const auto repeat = [](std::string_view unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  const int n = 20000;
  const std::string fillers[] = {
      repeat("trailer<</A(", n),
      repeat("trailer<</A [(", n) + repeat(")", n) + " xref",
      repeat("trailer<</A (", n) + repeat(")>>", n),
      repeat("trailer<</A [1 2 ", n),
      repeat("trailer<</A <</B 1 ", n),
      repeat("trailer<</A <0a0b ", n),
      repeat("trailer<</A(trailer)/B(", n),
      repeat("trailer<</A %trailer\n/B(", n),
      repeat("trailer << (", n) + repeat(")", n),
      repeat("trailer << /A 1 (", n) + repeat(")", n),
      repeat("trailer << /A [(", n) + repeat(")", n),
      repeat("trailer << 7 (", n) + repeat(")", n) + "trailer<</Root 1 0 R>>",
  };
  for (const std::string& filler : fillers) {
    const std::string data = "%PDF-1.4\n1 0 obj <</Type/Catalog>> endobj\n" + filler;
    ObjectHeaderScan scan(span_of(data));
    ObjectExtents extents(span_of(data));
    (void)find_trailer_candidates(span_of(data), scan, extents);
    EXPECT_LE(extents.bytes_touched(), 5 * data.size()) << filler.substr(0, 40);
  }
}

// A trailer whose string never closes keeps what came before the string, and every "trailer"
// keyword after the string's start is read: the newest trailer is the last one written.
TEST(RecoveryCandidatesTest, ATrailerThatBreaksOffHidesNoLaterOne) {
  struct Case {
    std::string trailers;
    std::size_t count;  // the candidates found
  };
  const Case cases[] = {
      {"trailer<</Root 1 0 R/P (a \\( b >>\ntrailer<</Root 3 0 R>>\n", 2},
      {"trailer<</Root 1 0 R/ID [(\x8a\x01(\x02) (\x03)] >>\ntrailer<</Root 3 0 R>>\n", 2},
      {"trailer<</Root 1 0 R/P (a\ntrailer<</Root 2 0 R/P (b\ntrailer<</Root 3 0 R>>\n", 3},
      {"trailer<</Root 1 0 R/P (a\ntrailer<</Root 2 0 R/P (b\ntrailer<</Root 3 0 R/P (c\n", 3},
      // After a break, a later trailer is still read whole when its strings close.
      {"trailer<</Root 1 0 R/P (a\ntrailer<</P (x >> y)/Root 3 0 R>>\n", 2},
      // ... also when one of its strings or comments shows the keyword itself.
      {"trailer<</Root 1 0 R/P (a\ntrailer<</Root 2 0 R>>\ntrailer<</P (trailer maker)/Root 3 0 R>>\n",
       3},
      {"trailer<</Root 1 0 R/P (a\ntrailer<</Size 4 %trailer\n/Root 3 0 R>>\n", 2},
  };
  for (const Case& c : cases) {
    const std::string data = "%PDF-1.4\n" + c.trailers;
    ObjectHeaderScan scan(span_of(data));
    ObjectExtents extents(span_of(data));
    std::vector<TrailerCandidate> found = find_trailer_candidates(span_of(data), scan, extents);
    ASSERT_EQ(found.size(), c.count) << c.trailers;
    const PDFObject* root = found.back().dict.get("Root");
    ASSERT_NE(root, nullptr) << c.trailers;
    EXPECT_EQ(*root->ref_if(), (PDFObjRef{3, 0})) << c.trailers;
  }
}

// Objects 1 and 3 are both catalogs; only 3 carries /Marker. Each file's newest candidate names
// 3 but its object's dictionary does not close before the next object header, so it is no
// candidate and the catalog is 1. A trailer's string is the trailer's, whatever it shows: there,
// the newest trailer names 3.
TEST(RecoveryCandidatesTest, ADictionaryNotClosedBeforeTheNextCandidateIsNone) {
  const std::string head =
      "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
      "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n";
  const std::string three = "3 0 obj <</Type/Catalog/Pages 2 0 R/Marker(three)>> endobj\n";
  const std::string spanning = "/X(\n4 0 obj (four) endobj\n)";
  struct Case {
    std::string name;
    std::string pdf;
  };
  const Case cases[] = {
      {"cross-reference stream over a header",
       head + three + "trailer <</Root 1 0 R>>\n9 0 obj <</Type/XRef/Root 3 0 R" + spanning +
           ">>\nstream\nendstream endobj\n"},
      {"catalog over a header",
       head + "3 0 obj <</Type/Catalog/Pages 2 0 R/Marker(three)" + spanning +
           ">> endobj\ntrailer <<>>\n"},
  };
  for (const Case& c : cases) {
    auto doc = open_doc(c.pdf);
    ASSERT_TRUE(doc) << c.name;
    ASSERT_TRUE(doc->xref_data_unusable()) << c.name;
    const PDFObject* type = doc->catalog().get("Type");
    EXPECT_TRUE(type != nullptr && type->is_name("Catalog")) << c.name;
    EXPECT_FALSE(doc->catalog().contains("Marker")) << c.name;
  }
  auto trailer = open_doc(head + three + "trailer <</Root 1 0 R>>\ntrailer <</Root 3 0 R" +
                          spanning + ">>\n");
  ASSERT_TRUE(trailer);
  ASSERT_TRUE(trailer->xref_data_unusable());
  EXPECT_TRUE(trailer->catalog().contains("Marker"));
}

// A keyword inside a string, a name or a comment is no keyword: the trailer holding it ends where
// its dictionary closes, and its /Root (the catalog with /Marker) is the newest.
TEST(RecoveryCandidatesTest, AKeywordInsideATrailersStringEndsNothing) {
  const std::string head =
      "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
      "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n"
      "3 0 obj <</Type/Catalog/Pages 2 0 R/Marker(three)>> endobj\n"
      "trailer <</Root 1 0 R>>\n";
  for (const std::string newest : {"trailer <</Root 3 0 R/X(trailer)>>\n",
                                   "trailer <</Note(xref)/Root 3 0 R>>\n",
                                   "trailer <</Title(Notes on xref tables)/Root 3 0 R>>\n",
                                   "trailer <</X/xref_name/Root 3 0 R>>\n",
                                   "trailer <</X 1 %xref in a comment\n/Root 3 0 R>>\n",
                                   "trailer <</X(trailer << xref 0 1 startxref)/Root 3 0 R>>\n",
                                   "trailer <</X(xref\n0 1\nstartxref 12)/Root 3 0 R>>\n",
                                   "trailer <</X(a trailer <</Y 1 with no end)/Root 3 0 R>>\n"}) {
    auto doc = open_doc(head + newest);
    ASSERT_TRUE(doc) << newest;
    ASSERT_TRUE(doc->xref_data_unusable()) << newest;
    EXPECT_TRUE(doc->catalog().contains("Marker")) << newest;
  }
}

// The trailer of a sound table whose string holds "xref", or words that look like a table or a
// trailer of their own: the /Info it names is kept.
TEST(RecoveryCandidatesTest, ASectionsTrailerHoldingXrefInAStringIsReadWhole) {
  for (const std::string note : {"(see xref)", "(trailer << xref 0 1 startxref)",
                                 "(xref 0 1 trailer)", "(startxref 0)"}) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(3, "<< /Title (three) >>");
    auto doc = open_doc(b.build("/Note " + note + " /Info 3 0 R /Root 1 0 R"));
    ASSERT_TRUE(doc) << note;
    EXPECT_FALSE(doc->xref_data_unusable()) << note;
    ASSERT_EQ(doc->info().size(), 1u) << note;
    EXPECT_TRUE(doc->info()[0].contains("Title")) << note;
  }
}

TEST(RecoveryCandidatesTest, AnObjectStreamWhoseDictionaryRunsPastTheNextHeaderListsNothing) {
  // Object 10 is stored only in object stream 7.
  const auto file = [](std::string_view extra) {
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n"
           "7 0 obj <</Type/ObjStm/N 1/First 5/X(" +
           std::string(extra) + ")>>stream\n10 0 (ten)\nendstream endobj\ntrailer <</Root 1 0 R>>\n";
  };
  auto sound = open_doc(file("plain"));
  ASSERT_TRUE(sound);
  EXPECT_EQ(string_obj(*sound, 10), "ten");

  auto spanning = open_doc(file("\n8 0 obj 1 endobj\n"));
  ASSERT_TRUE(spanning);
  EXPECT_EQ(string_obj(*spanning, 10), "<not found>");
}

// Object 5 is found by the scan only (the file has no cross-reference data): its value is read
// when it ends before the next object header, and is no object when it does not.
TEST(RecoveryCandidatesTest, AScannedObjectIsReadOnlyUpToTheNextHeader) {
  const auto file = [](std::string_view five) {
    return "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n5 0 obj " +
           std::string(five) + " endobj\n7 0 obj (seven) endobj\ntrailer <</Root 1 0 R>>\n";
  };
  auto whole = open_doc(file("(five)"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(string_obj(*whole, 5), "five");

  auto spanning = open_doc(file("(five\n6 0 obj 6 endobj\n)"));
  ASSERT_TRUE(spanning);
  EXPECT_EQ(string_obj(*spanning, 5), "<not found>");
  EXPECT_EQ(string_obj(*spanning, 7), "seven");
}

// The table places objects 5 and 6; the string of 5 runs into 6. Objects do not overlap, so 5 is
// no object, and 6 is read as ever.
TEST(RecoveryCandidatesTest, AnObjectIsReadOnlyUpToTheNextObjectTheTablePlaces) {
  const auto file = [](std::string_view five) {
    return PdfBuilder()
        .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(5, five)
        .object(6, "6)")
        .build("/Root 1 0 R");
  };
  auto whole = open_doc(file("(five)"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(string_obj(*whole, 5), "five");
  EXPECT_EQ(testing::int_obj(*whole, 6), 6);

  auto spanning = open_doc(file("(five"));
  ASSERT_TRUE(spanning);
  EXPECT_EQ(string_obj(*spanning, 5), "<not found>");
  EXPECT_EQ(testing::int_obj(*spanning, 6), 6);
}

// Objects 10 and 11 are stored only in object stream 7, found by scanning the file: each is read
// only up to where the next member starts.
TEST(RecoveryCandidatesTest, AMemberFoundByTheScanIsReadOnlyUpToTheNextMember) {
  struct Case {
    std::string data;  // after /First
    std::string ten;   // the value of object 10, or "none"
  };
  const Case cases[] = {
      {"[1 2] 3", "array"},  // 10 at 0, 11 at 6
      {"[1 2]", "none"},     // 10 at 0, 11 at 3: 10 would run into 11
  };
  for (const Case& c : cases) {
    const std::string header = c.ten == "none" ? "10 0 11 3 " : "10 0 11 6 ";
    const std::string pdf =
        "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
        "2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n"
        "7 0 obj <</Type/ObjStm/N 2/First " + std::to_string(header.size()) + ">>stream\n" +
        header + c.data + "\nendstream endobj\ntrailer <</Root 1 0 R>>\n";
    auto doc = open_doc(pdf);
    ASSERT_TRUE(doc) << c.data;
    auto ten = doc->getobj_shared(10);
    EXPECT_EQ(ten ? std::string((*ten)->type_name()) : "none", c.ten) << c.data;
    auto eleven = doc->getobj_shared(11);
    ASSERT_TRUE(eleven.has_value()) << c.data;
    EXPECT_NE((*eleven)->int_if(), nullptr) << c.data;
  }
}

// Object 1 is the integer 42 where the table places it; a later copy of it, found by the scan, is
// a dictionary that is no catalog. It is tried as the /Root and rejected for the catalog 3: the
// lookup of object 1 still gives 42.
TEST(RecoveryCandidatesTest, ARejectedRootLeavesTheLookupOfItsObjectAlone) {
  struct Case {
    std::string name;
    std::string stray;     // bytes written after the objects
    std::string trailer;   // the table's trailer entries
  };
  const Case cases[] = {
      {"named by the table's trailer", "", "/Root 1 0 R"},
      {"named by a stray trailer", "trailer <</Root 1 0 R>>\n", ""},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "42")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .object(3, "<< /Type /Catalog /Pages 2 0 R >>")
        .raw("1 0 obj <</Junk true>> endobj\n" + c.stray);
    auto doc = open_doc(b.build(c.trailer));
    ASSERT_TRUE(doc) << c.name;
    const PDFObject* type = doc->catalog().get("Type");
    EXPECT_TRUE(type != nullptr && type->is_name("Catalog")) << c.name;
    auto one = doc->getobj_shared(1);
    ASSERT_TRUE(one.has_value()) << c.name;
    const std::int64_t* value = (*one)->int_if();
    EXPECT_TRUE(value != nullptr && *value == 42) << c.name << ": " << (*one)->type_name();
  }
}

TEST(RecoveryCandidatesTest, TheScannedSectionKeepsTheLastHeaderOfANumber) {
  // Vertical tab is no blank; NUL is one.
  const std::string data =
      "1 0 obj\n1\nendobj\n2 0 obj 2 endobj\n1 0 obj 3 endobj\n99999999999 0 obj\n"
      "5\v0 obj 5 endobj\n6\0" "0 obj 6 endobj\ntrailer\n<< /Root 1 0 R >>\n"s;
  auto doc = open_doc(data);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->xrefs().size(), 1u);
  const XRef& section = doc->xrefs().front();
  EXPECT_TRUE(section.is_fallback);
  std::map<std::uint32_t, std::size_t> offsets;
  for (const auto& [objid, entry] : section.offsets) offsets[objid] = entry.offset;
  EXPECT_EQ(offsets, (std::map<std::uint32_t, std::size_t>{{1, 34}, {2, 17}, {6, data.find('6')}}));
  EXPECT_TRUE(section.trailer.contains("Root"));
  EXPECT_EQ(testing::int_obj(*doc, 6), 6);

  auto none = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of("%PDF-"), "", 1024);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind(), PdfError::Kind::NoValidXRef);
}

// Object headers and the "stream" keyword set apart by TAB, FF or NUL are read where the table
// places them, by the lookup and by the page peek alike, without scanning the file.
TEST(RecoveryCandidatesTest, EveryBlankByteSeparatesHeaderTokens) {
  std::string pdf = PdfBuilder()
                        .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
                        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
                        .stream(4, "", "BT (Hi) Tj ET")
                        .build("/Root 1 0 R");
  replace_once(pdf, "3 0 obj", "3\t0\fobj");
  replace_once(pdf, "4 0 obj", "4\f0\tobj");
  replace_once(pdf, ">>\nstream", ">>\0stream"s);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->page_count(), 1u);
  EXPECT_EQ(testing::stream_text(*doc, 4), "BT (Hi) Tj ET");
  EXPECT_EQ(doc->header_scans(), 0u);
}

// A catalog (1) and its page tree (2) in object stream 20, whose /First is wrong: the /Root the
// cross-reference stream names cannot be read, and the document says why.
TEST(RecoveryCandidatesTest, AnUnreadableRootIsNamedWithItsCause) {
  const auto file = [](std::string_view objstm_entries) {
    PdfBuilder b;
    b.stream_member(20, 1, "<< /Type /Catalog /Pages 2 0 R >>")
        .stream_member(20, 2, "<< /Type /Pages /Kids [] /Count 0 >>");
    XRefStreamOptions options;
    options.objstm_entries = std::string(objstm_entries);
    return b.build_with_xref_stream("/Root 1 0 R", options);
  };
  auto sound = open_doc(file(""));
  ASSERT_TRUE(sound);
  EXPECT_FALSE(sound->unreadable_root().has_value());
  EXPECT_FALSE(sound->catalog().empty());

  auto damaged = open_doc(file("/First 999"));
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->catalog().empty());
  ASSERT_TRUE(damaged->unreadable_root().has_value());
  EXPECT_EQ(damaged->unreadable_root()->ref, (PDFObjRef{1, 0}));
  EXPECT_NE(damaged->unreadable_root()->cause.find("object stream 20: "), std::string::npos)
      << damaged->unreadable_root()->cause;
  EXPECT_NE(damaged->unreadable_root()->cause.find("First 999 exceeds ObjStm data length"),
            std::string::npos)
      << damaged->unreadable_root()->cause;
}

}  // namespace
}  // namespace kordune
