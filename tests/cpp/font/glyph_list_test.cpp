/*
 * Checks the table from glyph names to single characters and name2unicode, which turns a whole
 * glyph name into UTF-8 text. A name loses its suffix from the first dot and is split at
 * underscores, and each component is read as a hexadecimal form or looked up in the table. One bad
 * component makes the whole name an error.
 */
#include "core/font/glyph_list.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kordune {
namespace {

TEST(GlyphListTest, TableHoldsTheSingleCodeEntries) {
  const GlyphToCharMap& table = glyphname2unicode();
  // Both ways of reaching the table must give the same object, not two equal copies.
  EXPECT_EQ(&table, &*GLYPH_TO_CHAR);
  EXPECT_EQ(table.size(), 4200u);
  const std::pair<std::string_view, char32_t> entries[] = {
      {"A", U'A'},
      {"a", U'a'},
      {"u", U'u'},
      {"union", U'\u222A'},
      {"Euro", U'\u20AC'},
      {"commaaccent", U'\uF6C3'},
      {"zukatakana", U'\u30BA'},  // the last entry
      {"AEacute", U'\u01FC'},
  };
  for (const auto& [name, cp] : entries) {
    auto it = table.find(name);
    ASSERT_NE(it, table.end()) << name;
    EXPECT_EQ(it->second, cp) << name;
  }
  // Entries with several codes are left out; names are case-sensitive.
  for (std::string_view absent : {"dalethatafpatah", "lamedholam", "EURO", "", "# END"}) {
    EXPECT_EQ(table.find(absent), table.end()) << absent;
  }
}

TEST(GlyphListTest, Name2UnicodeReadsEveryForm) {
  // The uni form takes groups of four digits, so "uni00410042" is read as 0041 and 0042, giving
  // "AB". "union" and "u" start like hexadecimal forms but have no valid digits after the prefix,
  // so they come from the table.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"A", "A"},
      {"a.sc", "a"},
      {"f_f_i", "ffi"},
      {"uni00410042", "AB"},
      {"UNI00E9", "\u00E9"},
      {"uni00e9", "\u00E9"},
      {"Uni00E9", "\u00E9"},
      {"u1F600", "\U0001F600"},
      {"U0041", "A"},
      {"u00041", "A"},
      {"union", "\u222A"},
      {"u", "u"},
      {"uni0041_B.alt", "AB"},
      {"Euro.oldstyle.sc", "\u20AC"},
  };
  for (const auto& [name, text] : cases) {
    auto r = name2unicode(name);
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().message();
    EXPECT_EQ(*r, text) << name;
  }
}

TEST(GlyphListTest, Name2UnicodeErrors) {
  // The message quotes the failing component without its suffix, which leaves nothing of
  // ".notdef". A surrogate fails differently in each form: "uniD800" is reported as an unknown
  // name, "uD800" as an invalid codepoint.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {".notdef", "unknown glyph name: "},
      {"", "unknown glyph name: "},
      {"notdef", "unknown glyph name: notdef"},
      {"notdef.alt", "unknown glyph name: notdef"},
      {"uniD800", "unknown glyph name: uniD800"},
      {"uni0041DFFF", "unknown glyph name: uni0041DFFF"},
      {"uni0041X", "unknown glyph name: uni0041X"},  // not the uni form, not in the list
      {"uni", "unknown glyph name: uni"},
      {"uni00411", "unknown glyph name: uni00411"},  // lengths other than 7, 11, 15, ...
      {"uni004142", "unknown glyph name: uni004142"},
      {"uni0041424", "unknown glyph name: uni0041424"},
      {"u0041g", "unknown glyph name: u0041g"},
      {"uD800", "invalid unicode codepoint: 0xd800"},
      {"u110000", "invalid unicode codepoint: 0x110000"},
      {"A_uD800", "invalid unicode codepoint: 0xd800"},
      {"A__B", "unknown glyph name: "},      // an empty component
      {"Foo_B", "unknown glyph name: Foo"},  // the first failing component
      {"u12345678", "unknown glyph name: u12345678"},
      {"EURO", "unknown glyph name: EURO"},
  };
  for (const auto& [name, message] : cases) {
    auto r = name2unicode(name);
    // This must stop the test, because a result that holds a value has no error to read below.
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().message(), message) << name;
  }
  // Comparing whole errors also checks their kind and payload, which the message text alone would
  // not.
  EXPECT_EQ(name2unicode("uD800").error(), PdfError::invalid_unicode(0xD800));
  EXPECT_EQ(name2unicode("uniD800").error(), PdfError::unknown_glyph("uniD800"));
}

}  // namespace
}  // namespace kordune
