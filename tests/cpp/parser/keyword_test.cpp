/*
 * Checks the mapping between keyword bytes, KeywordId values and debug names in both directions.
 * The first test walks every named id by number, the second pins chosen texts to their ids, and
 * the third shows that other byte strings become Unknown but keep their bytes.
 */
#include "core/parser/keyword.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kordune {
namespace {

// Casting 0 to 159 relies on the named ids being contiguous from zero. Adding a keyword means
// raising both counts in this test.
TEST(KeywordTest, EveryNamedVariantRoundTrips) {
  EXPECT_EQ(kNamedKeywordCount, 160);
  std::set<std::string> texts;
  for (int i = 0; i < kNamedKeywordCount; ++i) {
    const Keyword keyword(static_cast<KeywordId>(i));
    SCOPED_TRACE(keyword.debug());
    EXPECT_EQ(Keyword::from_bytes(keyword.as_bytes()), keyword);
    // lookup returns the bare id and must agree with from_bytes on the same text.
    EXPECT_EQ(Keyword::lookup(keyword.as_bytes()), keyword.id());
    texts.insert(std::string(keyword.as_bytes()));
  }
  EXPECT_EQ(texts.size(), 160u);  // no text form stands for two variants
}

// The debug name is the variant's name and not its text: "q" prints as Qq and "string" as
// PsString.
TEST(KeywordTest, TextFormsAndDebugNames) {
  const struct {
    const char* text;
    KeywordId id;
    const char* debug;
  } cases[] = {
      {"[", KeywordId::ArrayStart, "ArrayStart"},   {">>", KeywordId::DictEnd, "DictEnd"},
      {"endobj", KeywordId::EndObj, "EndObj"},      {"R", KeywordId::R, "R"},
      {"q", KeywordId::Qq, "Qq"},                   {"W*", KeywordId::WStar, "WStar"},
      {"'", KeywordId::Quote, "Quote"},             {"\"", KeywordId::DoubleQuote, "DoubleQuote"},
      {"d1", KeywordId::D1, "D1"},                  {"begincmap", KeywordId::BeginCMap, "BeginCMap"},
      {"string", KeywordId::PsString, "PsString"},  {"FontDirectory", KeywordId::FontDirectory, "FontDirectory"},
      {"setglobal", KeywordId::SetGlobal, "SetGlobal"},
  };
  for (const auto& c : cases) {
    const Keyword k = Keyword::from_bytes(c.text);
    EXPECT_EQ(k.id(), c.id) << c.text;
    EXPECT_EQ(k.debug(), c.debug);
  }
}

TEST(KeywordTest, OtherBytesAreUnknown) {
  const struct {
    // A std::string keeps embedded zero bytes, so "q\0" is tested as two bytes and must not match
    // "q".
    std::string bytes;
    // Bytes are printed as unsigned decimals: "Bt" gives 66 and 116, and 0xFF gives 255.
    const char* debug;
  } cases[] = {
      {">", "Unknown([62])"},
      {"", "Unknown([])"},
      {"Bt", "Unknown([66, 116])"},
      {"endobj ", "Unknown([101, 110, 100, 111, 98, 106, 32])"},
      {"\xFF", "Unknown([255])"},
      {std::string("q\0", 2), "Unknown([113, 0])"},
      {"endstrea", "Unknown([101, 110, 100, 115, 116, 114, 101, 97])"},
      {"startxrefs", "Unknown([115, 116, 97, 114, 116, 120, 114, 101, 102, 115])"},
      {"beginnotdefrangeXYZW", "Unknown([98, 101, 103, 105, 110, 110, 111, 116, 100, 101, 102, 114, 97, 110, 103, 101, 88, 89, 90, 87])"},
  };
  for (const auto& c : cases) {
    const Keyword k = Keyword::from_bytes(c.bytes);
    EXPECT_EQ(k.id(), KeywordId::Unknown);
    EXPECT_EQ(k.as_bytes(), c.bytes);
    EXPECT_EQ(k.debug(), c.debug);
  }
  // Unknown keywords share one id, so equality has to compare their bytes as well.
  EXPECT_NE(Keyword::from_bytes("x"), Keyword::from_bytes("y"));
  EXPECT_EQ(Keyword::from_bytes("x"), Keyword::unknown("x"));
}

}  // namespace
}  // namespace kordune
