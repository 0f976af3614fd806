#include "core/layout/bidi.h"

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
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
      {"arabic digits keep their order", "\u0627 \u0661\u0662", "\u0661\u0662 \u0627"},
      {"mixed with numbers", "abc " + kAlef + kBet + " 12 " + kGimel + " def",
       "abc " + kGimel + " 12 " + kBet + kAlef + " def"},
      {"information separator ends a paragraph", kAlef + kBet + "\u001C" + kGimel + "a",
       "\u001C" + kBet + kAlef + "a" + kGimel},
      // Controls stay in the text, each with the level of the character before it: the
      // override's closing PDF is reversed with the overridden letters, the zero-width space
      // stays after the letter it follows.
      {"override", "ab\u202Ecd\u202Cef", "ab\u202E\u202Cdcef"},
      {"boundary neutral", kAlef + " ab\u200B " + kBet, kBet + " ab\u200B " + kAlef},
      // First, the embedding takes the paragraph level (1) and ends up last.
      {"embedding first", "\u202B" + kAlef + "a", "a" + kAlef + "\u202B"},
  };
  for (const ReorderCase& c : cases) {
    EXPECT_EQ(reorder_text_per_line(c.input), c.expected) << c.name;
  }
}

TEST(BidiTest, LeftToRightTextIsReturnedAsIs) {
  // No right-to-left letter, Arabic number or control: not even ill-formed bytes are touched.
  EXPECT_EQ(reorder_text_per_line("ab\xFF c\xC3\n\u00E9\u4E2D\t1.5"),
            "ab\xFF c\xC3\n\u00E9\u4E2D\t1.5");
}

// ICU's own display order (no mirroring, controls kept) of one paragraph.
std::string icu_reordered(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), ubidi_close);
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()),
                static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
  std::u16string out(text.size(), u'\0');
  ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(out.data()),
                       static_cast<int32_t>(out.size()), 0, &status);
  std::string utf8;
  icu::UnicodeString(reinterpret_cast<const UChar*>(out.data()), static_cast<int32_t>(out.size()))
      .toUTF8String(utf8);
  return U_SUCCESS(status) ? utf8 : "ICU failed";
}

// Without embedding controls and boundary neutrals the order is the standard one, which ICU
// gives as well.
TEST(BidiTest, AgreesWithICUWithoutEmbeddingControls) {
  const std::u16string alphabet = u"a\u05D0\u0627 !1\u0661()[]-,.\t+%\u2067\u2069\u0300";
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    const std::size_t n = 1 + rng() % 14;
    for (std::size_t k = 0; k < n; ++k) text += alphabet[rng() % alphabet.size()];
    std::string utf8;
    icu::UnicodeString(reinterpret_cast<const UChar*>(text.data()),
                       static_cast<int32_t>(text.size()))
        .toUTF8String(utf8);
    ASSERT_EQ(reorder_text_per_line(utf8), icu_reordered(text)) << utf8;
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
