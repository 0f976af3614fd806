/*
 * Pins the built-in font metrics table: the names it answers to, the ascent, descent and character
 * count stored for a name, sampled widths and the character sets behind them. Lookups go through
 * get_font_metrics, which returns a null pointer for an unlisted name. The first two tests
 * therefore assert the pointer before reading it, while the last one dereferences it at once and
 * depends on its names being in the table.
 */
#include "core/font/font_metrics.h"

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

namespace kordune {
namespace {

TEST(FontMetricsTest, TableHoldsStandardFontsAndAliases) {
  // The total guards the names the cases leave out: adding or dropping an entry fails here.
  EXPECT_EQ(FONT_METRICS->size(), 26u);
  struct Case {
    std::string_view name;
    double ascent, descent;
    std::size_t characters;
  };
  const Case cases[] = {
      {"Courier", 627, -194, 314},
      {"Courier-BoldOblique", 627, -194, 314},
      {"Helvetica", 718, -207, 314},
      {"Helvetica-BoldOblique", 718, -207, 314},
      {"Times-Roman", 683, -217, 314},
      {"Times-BoldItalic", 683, -217, 314},
      {"Symbol", 0, 0, 190},
      {"ZapfDingbats", 0, 0, 201},
      {"Arial,BoldItalic", 718, -207, 314},
      {"CourierNew", 627, -194, 314},
      {"TimesNewRoman,Italic", 683, -217, 314},
  };
  for (const auto& c : cases) {
    const FontMetrics* m = get_font_metrics(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->ascent, c.ascent) << c.name;
    EXPECT_EQ(m->descent, c.descent) << c.name;
    EXPECT_EQ(m->widths.size(), c.characters) << c.name;
  }
  // Lookup is by exact name. Case, a subset prefix, a space or another style separator each cause
  // a miss, so "Arial,BoldItalic" is found and "Arial-Bold" is not.
  for (std::string_view absent :
       {"helvetica", "Helvetica,Bold", "ABCDEF+Helvetica", "Arial-Bold", "Courier New", ""}) {
    EXPECT_EQ(get_font_metrics(absent), nullptr) << absent;
  }
}

TEST(FontMetricsTest, TellingWidths) {
  struct Case {
    std::string_view font;
    char32_t c;
    std::optional<std::uint32_t> width;
  };
  // A nullopt width means the font has no entry for that character, which differs from a width of
  // 0. ZapfDingbats is keyed by small numbers, not by Unicode dingbats: U+0001 gives 974 while
  // U+2701 is missing.
  const Case cases[] = {
      {"Helvetica", U' ', 278},
      {"Helvetica", U'A', 667},
      {"Helvetica", U'a', 556},
      {"Helvetica", U'\u2022', 350},
      {"Helvetica-Oblique", U'A', 667},
      {"Helvetica-Bold", U'A', 722},
      {"Helvetica-Bold", U'a', 556},
      {"Times-Roman", U' ', 250},
      {"Times-Roman", U'A', 722},
      {"Times-Roman", U'a', 444},
      {"Symbol", U' ', 250},
      {"Symbol", U'\u03B1', 631},
      {"Symbol", U'\u0391', 722},
      {"Symbol", U'\u2200', 713},
      {"Symbol", U'\uF8FF', 790},
      {"Symbol", U'\u20AC', 750},
      {"ZapfDingbats", U'\u0001', 974},
      {"ZapfDingbats", U'\u0002', 961},
      {"ZapfDingbats", U'\u2701', std::nullopt},
      {"ZapfDingbats", U' ', 790},  // glyph a32, not the space glyph
      {"Arial,Bold", U'A', 722},
      {"Arial,Italic", U'A', 667},
      {"CourierNew,Italic", U'A', 600},
      {"CourierNew,Italic", U'\u0100', 600},
      {"CourierNew,Italic", U'\u20AC', std::nullopt},
      {"CourierNew,Italic", U'\u00A0', std::nullopt},
      {"Helvetica", U'\u20AC', std::nullopt},
      {"Helvetica", U'\u00AD', std::nullopt},
  };
  for (const auto& c : cases) {
    const FontMetrics* m = get_font_metrics(c.font);
    ASSERT_NE(m, nullptr) << c.font;
    auto it = m->widths.find(c.c);
    // Turning a missing key into nullopt lets one comparison serve both present and absent
    // characters.
    std::optional<std::uint32_t> width;
    if (it != m->widths.end()) width = it->second;
    EXPECT_EQ(width, c.width) << c.font << " U+" << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(FontMetricsTest, CharacterSets) {
  const auto& helvetica = get_font_metrics("Helvetica")->widths;
  for (const char* font : {"Courier", "Times-Bold", "Times-Italic", "Helvetica-Bold"}) {
    const auto& widths = get_font_metrics(font)->widths;
    // This checks one direction only. For Courier the equal count of 314 in the first test makes
    // the two sets identical.
    for (const auto& [c, w] : helvetica) EXPECT_TRUE(widths.contains(c)) << font;
  }
  std::size_t latin_extended = 0;
  // Each comparison adds 0 or 1, so the sum counts the characters from U+0100 to U+017F.
  for (const auto& [c, w] : helvetica) latin_extended += c >= 0x100 && c <= 0x17F;
  EXPECT_EQ(latin_extended, 85u);
  for (char32_t c : {U'\uF6C3', U'\uFB01', U'\uFB02', U'~', U'\u00FF'}) {
    EXPECT_TRUE(helvetica.contains(c));
  }
  const auto& courier = get_font_metrics("Courier-Oblique")->widths;
  EXPECT_TRUE(std::all_of(courier.begin(), courier.end(), [](auto& e) { return e.second == 600; }));
  const auto& dingbats = get_font_metrics("ZapfDingbats")->widths;
  EXPECT_TRUE(std::all_of(dingbats.begin(), dingbats.end(),
                          [](auto& e) { return e.first >= 1 && e.first <= 0xCE; }));
  // An alias holds its own copy of the widths.
  EXPECT_NE(&get_font_metrics("Arial")->widths, &helvetica);
  EXPECT_EQ(get_font_metrics("Arial")->widths, helvetica);
}

}  // namespace
}  // namespace kordune
