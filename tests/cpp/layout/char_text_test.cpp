// CharText and the shared parts of characters and lines: a page keeps each character's text
// inline and shares what repeats, and every copy still reads like a value of its own.
#include "core/layout/types/char_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/layout/types/character.h"
#include "core/layout/types/textline.h"

namespace kordune {
namespace {

LTChar styled_char(std::string text, const CharStyleRef& style) {
  return LTChar::with_style({0, 0, 5, 10}, text, 10, true, 5, kMatrixIdentity, std::nullopt,
                            style);
}

TEST(CharTextTest, HoldsAnyTextInlineOrOnTheHeap) {
  // Up to 15 bytes inline, longer ones on the heap; both read back byte for byte.
  for (const std::string& text : {std::string(), std::string("e"), std::string("\xEF\xAC\x81"),
                                 std::string(15, 'x'), std::string(16, 'y'),
                                 std::string("(cid:4294967295)"), std::string(300, 'z'),
                                 std::string("a\0b", 3)}) {
    SCOPED_TRACE(text.size());
    CharText held(text);
    EXPECT_EQ(held.view(), text);
    EXPECT_EQ(held.size(), text.size());
    EXPECT_EQ(held.empty(), text.empty());
    CharText copy = held;
    EXPECT_EQ(copy, held);
    EXPECT_EQ(copy.view(), text);
    if (!text.empty()) {
      EXPECT_NE(copy.data(), held.data());  // copies own their bytes
    }
    CharText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    CharText assigned("other");
    assigned = held;
    EXPECT_EQ(assigned.view(), text);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), text);
    assigned = assigned;  // NOLINT: self-assignment keeps the text
    EXPECT_EQ(assigned.view(), text);
  }
  EXPECT_EQ(sizeof(CharText), 16u);
  EXPECT_TRUE(CharText("\n") == "\n");
  EXPECT_TRUE(CharText("ab") != std::string("abc"));
}

TEST(CharTextTest, CharactersShareTheirStyleAndChangeOnlyTheirOwn) {
  CharStyle fields;
  fields.fontname = "ABCDEF+VeryLongSubsetFontName-Regular";
  fields.non_stroking_color = ColorComponents{0, 0, 0};
  fields.stroking_color = ColorComponents{0, 0, 0};
  fields.ncs = "DeviceRGB";
  const CharStyleRef style = make_char_style(std::move(fields));
  LTChar a = styled_char("a", style);
  const LTChar b = styled_char("b", style);
  EXPECT_EQ(a.style().get(), b.style().get());
  EXPECT_EQ(&a.fontname(), &b.fontname());  // the name is stored once

  a.set_ncs("DeviceGray");
  EXPECT_EQ(a.ncs(), "DeviceGray");
  EXPECT_EQ(b.ncs(), "DeviceRGB");  // the other character keeps the shared style
  EXPECT_EQ(a.fontname(), b.fontname());
  EXPECT_EQ(b.style().get(), style.get());

  // A character made without a style reads an empty font name and nothing else.
  const LTChar bare = styled_char("c", nullptr);
  EXPECT_EQ(bare.fontname(), "");
  EXPECT_FALSE(bare.tag() || bare.ncs() || bare.non_stroking_color());
}

TEST(CharTextTest, CopiesOfALineShareItsElementsUntilOneChanges) {
  LTTextLineHorizontal line(0.1);
  line.add_element(styled_char("a", nullptr));
  line.add_element(LTAnno("\n"));
  const LTTextLineHorizontal copy = line;
  EXPECT_EQ(&copy.elements.list(), &line.elements.list());

  line.add_element(LTAnno(" "));  // the changed line gets a list of its own
  EXPECT_NE(&copy.elements.list(), &line.elements.list());
  EXPECT_EQ(copy.elements.size(), 2u);
  EXPECT_EQ(line.elements.size(), 3u);
  EXPECT_EQ(copy.get_text(), "a\n");
  EXPECT_EQ(line.get_text(), "a\n ");
}

}  // namespace
}  // namespace kordune
