// Where a stream body ends when its /Length is right, too short, too long or indirect.
#include <gtest/gtest.h>

#include <string>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::PdfBuilder;
using testing::stream_text;

TEST(StreamLengthTest, LengthCountsOnlyWhenEndstreamFollowsIt) {
  const struct {
    std::string length;
    std::string after_keyword;  // the bytes after "stream\n"
    std::string expected;
  } cases[] = {
      // Sound lengths keep the body as written, even binary data ending in CR or LF, whose last
      // byte a search for "endstream" would take for the line end.
      {"11", "hello world\nendstream", "hello world"},
      {"3", "ab\r\nendstream", "ab\r"},
      {"3", "ab\nendstream", "ab\n"},
      // Too short: the body runs to "endstream".
      {"5", "hello world\nendstream", "hello world"},
      {"1", "ab\r\nendstream", "ab"},
      // Too long: the length would swallow "endstream" and the objects after it.
      {"40", "hello world\nendstream", "hello world"},
      // Indirect lengths, too short and too long.
      {"8 0 R", "hello world\nendstream", "hello world"},
      {"9 0 R", "hello world\nendstream", "hello world"},
      // No "endstream" anywhere after: a length that "endobj" follows stands, one that stops
      // inside the data does not, and the object's "endobj" ends them.
      {"5", "hello", "hello"},
      {"3", "hello", "hello"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    b.object(1, "<< >>").object(8, "5").object(9, "40");
    b.object(2, "<< /Length " + c.length + " >>\nstream\n" + c.after_keyword);
    auto doc = open_doc(b.build("/Root 1 0 R"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(stream_text(*doc, 2), c.expected)
        << c.length << " " << testing::hex_of(c.after_keyword);
  }
}

}  // namespace
}  // namespace kordune
