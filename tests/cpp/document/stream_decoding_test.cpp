/*
 * Wraps one stream, object 2, in a small PDF built in memory, opens it and compares the decoded
 * bytes with what the case expects. The filter table goes through one helper that supplies the
 * objects its entries refer to. The other two tests build their own files, since one needs to
 * write /Length itself and the other needs to open the document with its own limits.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::deflate_text;
using testing::open_doc;
using testing::PdfBuilder;
using testing::stream_text;

std::string hex(std::string_view data) { return testing::hex_of(data); }

// The multiplier shares no factor with the prime 10007, so all 2000 values differ (0, 7919, 5831,
// ...). Deflate finds little to repeat, and cutting the compressed text at 400 bytes really loses
// data.
std::string numbers() {
  std::string out;
  for (int i = 0; i < 2000; ++i) out += std::to_string(i * 7919 % 10007) + " ";
  return out;
}

// Object 2 is a stream with `entries` and `body`; objects 3 to 5 are there to be referred to.
std::string decoded(std::string_view entries, std::string_view body) {
  // Object 9 is left undefined, which is what makes "/Filter 9 0 R" unresolvable.
  PdfBuilder b;
  b.object(1, "<< >>")
      .stream(2, entries, body)
      .object(3, "/FlateDecode")
      .object(4, "<< /Predictor 12 /Columns 2 >>")
      .object(5, "[/ASCIIHexDecode /FlateDecode]");
  auto doc = open_doc(b.build("/Root 1 0 R"));
  // No case expects this marker, so a file that fails to open shows up as a mismatch.
  return doc ? stream_text(*doc, 2) : "<no document>";
}

TEST(StreamDecodingTest, FiltersAndTheirParameters) {
  const std::string text = "BT (text) Tj ET";
  const std::string flate = deflate_text(text);
  // Each row is a filter byte 2 and two columns that add to the row above: 1 2 stays 1 2, then 1 2
  // on top of it gives 2 4.
  const std::string up_rows = std::string("\x02\x01\x02\x02\x01\x02", 6);  // two PNG Up rows
  const std::string rows = std::string("\x01\x02\x02\x04", 4);
  struct Case {
    std::string name;
    std::string entries;
    std::string body;
    std::string expected;
  };
  // Entries of a /DecodeParms array pair with filters by position: a null first entry leaves a
  // lone filter without a predictor, so the rows come back undecoded.
  const Case cases[] = {
      {"no filter", "", text, text},
      {"flate", "/Filter /FlateDecode", flate, text},
      {"one-element array", "/Filter [/FlateDecode]", flate, text},
      {"indirect filter", "/Filter 3 0 R", flate, text},
      {"indirect array", "/Filter 5 0 R", hex(flate), text},
      {"chain", "/Filter [/ASCIIHexDecode /FlateDecode]", hex(flate) + ">", text},
      {"abbreviation is not decoded", "/Filter /Fl", flate, flate},
      {"image codec stops the chain", "/Filter [/FlateDecode /DCTDecode]",
       deflate_text("\xFF\xD8jpeg"), "\xFF\xD8jpeg"},
      {"unresolvable filter", "/Filter 9 0 R", flate, flate},
      {"predictor without filter", "/DecodeParms << /Predictor 12 /Columns 2 >>", up_rows, rows},
      {"indirect parameters", "/Filter /FlateDecode /DecodeParms 4 0 R", deflate_text(up_rows),
       rows},
      {"parameters array", "/Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 2 >>]",
       deflate_text(up_rows), rows},
      {"null first parameters", "/Filter /FlateDecode /DecodeParms [null << /Predictor 12 >>]",
       deflate_text(up_rows), up_rows},
      {"predictor of the second filter",
       "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null 4 0 R]",
       hex(deflate_text(up_rows)), rows},
      {"lzw", "/Filter /LZWDecode",
       std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "-----A---B"},
      {"run length", "/Filter /RunLengthDecode", std::string("\x02" "abc" "\xFE" "d\x80", 7),
       "abcddd"},
      {"ascii85", "/Filter /ASCII85Decode", "87cURDZ~>", "Hello"},
      {"corrupt checksum", "/Filter /FlateDecode", flate.substr(0, flate.size() - 1) + "\x00",
       text},
      {"truncated flate", "/Filter /FlateDecode", deflate_text(numbers()).substr(0, 400),
       "<prefix>"},
      {"raw deflate", "/Filter /FlateDecode", flate.substr(2), ""},
  };
  for (const Case& c : cases) {
    std::string got = decoded(c.entries, c.body);
    // How much a cut stream yields is not fixed, so the test asks only for some output that
    // matches the start of the original.
    if (c.expected == "<prefix>") {
      EXPECT_FALSE(got.empty()) << c.name;
      EXPECT_EQ(got, numbers().substr(0, got.size())) << c.name;
    } else {
      // Compared as hex so that a failure prints binary bytes legibly.
      EXPECT_EQ(hex(got), hex(c.expected)) << c.name;
    }
  }
}

TEST(StreamDecodingTest, BadLengthsStillDecode) {
  const std::string text = "BT (length) Tj ET";
  const std::string flate = deflate_text(text);
  for (std::string length : {"1", "0", "99999", "-5", "3.5"}) {
    PdfBuilder b;
    b.object(1, "<< >>");
    // Written as a plain object so that /Length is exactly the case's text.
    b.object(2, "<< /Filter /FlateDecode /Length " + length + " >>\nstream\n" + flate +
                    "\nendstream");
    auto doc = open_doc(b.build("/Root 1 0 R"));
    // Lengths that "endstream" does not follow (too short, too long, unusable) give way to it.
    EXPECT_EQ(stream_text(*doc, 2), text) << length;
  }
}

TEST(StreamDecodingTest, DecompressionBombsStopAtTheLimit) {
  // 8 MiB of zeros deflated twice: the first filter's output is still small, and the second one's
  // would pass the 1 MiB limit.
  const std::string bomb = deflate_text(std::string(8 << 20, '\0'));
  PdfBuilder b;
  b.object(1, "<< >>").stream(2, "/Filter [/FlateDecode /FlateDecode]", deflate_text(bomb));
  DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  std::string pdf = b.build("/Root 1 0 R");
  auto doc = PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", 1024, limits);
  ASSERT_TRUE(doc.has_value());
  // Reaching the limit is no error: the first 1048576 bytes are kept.
  EXPECT_EQ(stream_text(**doc, 2), std::string(1 << 20, '\0'));
}

}  // namespace
}  // namespace kordune
