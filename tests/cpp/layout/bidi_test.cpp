#include "core/layout/bidi.h"

#include <gtest/gtest.h>

#include <string>

namespace kordune {
namespace {

// Hebrew alef, bet, gimel.
const std::string kAlef = "\u05D0", kBet = "\u05D1", kGimel = "\u05D2";
const std::string kHebrew = kAlef + kBet + kGimel;
const std::string kHebrewReversed = kGimel + kBet + kAlef;

struct ReorderCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(BidiTest, ReorderTextPerLine) {
  const ReorderCase cases[] = {
      {"empty", "", ""},
      {"latin", "abc", "abc"},
      {"latin with feed", "abc\n", "abc\n"},
      {"two feeds", "\n\n", "\n\n"},
      {"hebrew", kHebrew, kHebrewReversed},
      {"rtl paragraph with latin", kHebrew + " abc", "abc " + kHebrewReversed},
      {"ltr paragraph with hebrew", "abc " + kHebrew, "abc " + kHebrewReversed},
      {"no mirroring", "(" + kAlef + ")", ")" + kAlef + "("},
      // The return belongs to the right-to-left paragraph and is reversed with it.
      {"carriage return", kHebrew + "\r\n", "\r" + kHebrewReversed + "\n"},
      {"lines apart", kHebrew + "\nabc\n" + kAlef + kBet, kHebrewReversed + "\nabc\n" + kBet + kAlef},
      // U+2029 ends a paragraph inside the line; the next one takes its own direction.
      {"paragraph separator", kAlef + kBet + "\u2029" + "ab " + kGimel,
       "\u2029" + kBet + kAlef + "ab " + kGimel},
      {"numbers keep their order", kAlef + " 123", "123 " + kAlef},
  };
  for (const ReorderCase& c : cases) {
    EXPECT_EQ(reorder_text_per_line(c.input), c.expected) << c.name;
  }
}

TEST(BidiTest, PresentationFormsAreNormalisedOnlyWhenPresent) {
  EXPECT_EQ(normalize_presentation_forms_for_output("\uFB01x"), "\uFB01x");  // ligature kept
  EXPECT_EQ(normalize_presentation_forms_for_output("\uFB01\uFE8D"), "fi\u0627");
  EXPECT_TRUE(contains_arabic_presentation_forms("a\uFEFF"));
  EXPECT_FALSE(contains_arabic_presentation_forms("a\uFB4F\uFE00"));
  EXPECT_EQ(normalize_presentation_forms_for_output("\uFEFF\uFF21"), "\uFEFFA");
}

TEST(BidiTest, ReorderForOutputReordersBeforeNormalising) {
  // U+FEFB (lam with alef) decomposes into lam, alef in logical order where it stood.
  EXPECT_EQ(reorder_text_for_output("\u0628\uFEFB"), "\u0644\u0627\u0628");
  EXPECT_EQ(reorder_text_for_output(kHebrew + "\n"), kHebrewReversed + "\n");
}

}  // namespace
}  // namespace kordune
