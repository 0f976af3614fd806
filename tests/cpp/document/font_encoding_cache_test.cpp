#include <gtest/gtest.h>

#include <string>

#include "core/document/pdf_document.h"
#include "core/parser/pdf_parser.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

PDFObject parse(std::string_view text) { return *PDFParser(text).parse_object(); }

// Records what the font layer would be asked, and gives a map naming the base encoding.
struct RecordingBuilder {
  int calls = 0;
  std::string base;
  std::optional<std::vector<EncodingDifference>> differences;

  FontEncodingBuilder builder() {
    return [this](std::string_view b, const std::vector<EncodingDifference>* d) {
      ++calls;
      base = std::string(b);
      differences = d != nullptr ? std::optional(*d) : std::nullopt;
      return FontEncodingMap{{65, std::string(b)}};
    };
  }
};

TEST(FontEncodingCacheTest, ExtractsTheBaseAndDifferencesAndCachesTheMap) {
  auto doc = testing::open_doc(testing::PdfBuilder().object(1, "<< >>").build("/Root 1 0 R"));
  RecordingBuilder rec;
  auto map = doc->get_or_build_font_encoding(
      9, parse("<< /BaseEncoding /WinAnsiEncoding /Differences [300 /A 65 /B (s) 7 0 R -1] >>"),
      rec.builder());
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(rec.base, "WinAnsiEncoding");
  const std::vector<EncodingDifference> expected = {{false, 0, "A"}, {true, 65, ""}, {false, 0, "B"}};
  EXPECT_EQ(rec.differences, expected);
  // The same object number is served from the cache, whatever is passed the second time.
  auto again = doc->get_or_build_font_encoding(9, parse("/MacRomanEncoding"), rec.builder());
  EXPECT_EQ(again, map);
  EXPECT_EQ(rec.calls, 1);
}

TEST(FontEncodingCacheTest, DefaultsAndUnusableValues) {
  auto doc = testing::open_doc(testing::PdfBuilder().object(1, "<< >>").build("/Root 1 0 R"));
  RecordingBuilder rec;
  // No usable /BaseEncoding: the standard encoding; a non-array /Differences: none.
  doc->get_or_build_font_encoding(1, parse("<< /BaseEncoding 3 0 R /Differences 4 0 R >>"),
                                  rec.builder());
  EXPECT_EQ(rec.base, "StandardEncoding");
  EXPECT_FALSE(rec.differences.has_value());
  doc->get_or_build_font_encoding(2, parse("/MacRomanEncoding"), rec.builder());
  EXPECT_EQ(rec.base, "MacRomanEncoding");
  // An integer gives nothing and caches nothing: a later dictionary is built.
  EXPECT_EQ(doc->get_or_build_font_encoding(3, parse("12"), rec.builder()), nullptr);
  EXPECT_EQ(rec.calls, 2);
  EXPECT_NE(doc->get_or_build_font_encoding(3, parse("<< >>"), rec.builder()), nullptr);
  EXPECT_EQ(rec.calls, 3);
}

}  // namespace
}  // namespace kordune
