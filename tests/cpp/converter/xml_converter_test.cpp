// The XML converter: the declaration, every item kind, text groups, display order of
// right-to-left lines, escaping, and the filter of characters XML does not allow.
#include "core/converter/xml_converter.h"

#include <gtest/gtest.h>

#include "converter/converter_fixtures.h"

namespace kordune {
namespace {

using namespace kordune::testing;

// The converter takes over the writer, while memory.out stays here for reading the result. close()
// must come before contents(), since the expected documents end with the closing pages tag.
std::string render(LTPage page, bool stripcontrol = false, std::string codec = "utf-8") {
  OwnedMemory memory;
  XMLConverter xml = XMLConverter::with_options(std::move(memory.writer), std::move(codec), 1,
                                                std::nullopt, stripcontrol);
  xml.receive_layout(std::move(page));
  xml.close();
  return memory.out->contents();
}

// Builds the expected element for a glyph of size 10. Arguments are pasted in as they are, so
// callers pass font and text already escaped, such as "&amp;" for an ampersand.
std::string text_element(const std::string& bbox, const std::string& text,
                         const std::string& font = "F1") {
  return "<text font=\"" + font + "\" bbox=\"" + bbox + "\" size=\"10.000\">" + text +
         "</text>\n";
}

// Compares a whole document byte for byte, so any change to attribute order, spacing or number
// format shows up here. Items are expected in the order they were added, with the layout section
// after them.
TEST(XMLConverterTest, PageGolden) {
  std::vector<LTItem> items;
  // Glyphs are 6 wide and 10 high: "a" spans x 10 to 16 and "b" 16 to 22, both y 80 to 90, and
  // that makes the line and box 10,80,22,90.
  TextBoxType across(box_of(0, std::vector{line_of(run("ab", 10, 80))}));
  // A vertical box carries wmode="vertical" where it is written in full, but not in its short form
  // inside the layout section.
  TextBoxType down(
      box_of<LTTextBoxVertical>(1, std::vector{line_of<LTTextLineVertical>(run("v", 40, 10))}));
  // Both boxes are copied in, because the groups further down need them again.
  items.emplace_back(across);
  items.emplace_back(down);
  std::vector<LTItem> inside;
  inside.emplace_back(glyph({62, 22, 68, 32}, "x", "F&2"));
  // The rectangle is position and size, so {60, 20, 30, 20} becomes the bbox 60,20,90,40. The name
  // and the inner glyph's font hold markup characters to check escaping inside attributes.
  items.emplace_back(figure_of("F<&>", {60, 20, 30, 20}, std::move(inside)));
  items.emplace_back(curve_of({{0, 0}, {10, 10}, {20, 0}}));
  // The width 0.5 is cut to an integer and appears as linewidth="0".
  items.emplace_back(
      LTLine(0.5, {0, 0}, {50, 0}, true, false, false, std::nullopt, std::nullopt));
  items.emplace_back(LTRect(2, {0, 0, 50, 50}, true, false, false, std::nullopt, std::nullopt));
  // Width is 150 - 100 = 50; height is 40.9 - 10 = 30.9, which is cut to 30.
  items.emplace_back(image_of("im", {100, 10, 150, 40.9}));
  items.emplace_back(glyph({0, 0, 6, 10}, "&"));
  LTPage page = page_of(1, {0, 0, 200, 100}, std::move(items), 90.0);
  std::vector<TextGroupElement> nested{TextGroupElement(down)};
  // The outer group holds box 0 and an inner group with box 1. Its bbox is the union of both: x
  // from 10 to 46, y from 10 to 90.
  page.container.groups = std::vector{LTTextGroup(
      {TextGroupElement(across), TextGroupElement(LTTextGroup(std::move(nested), false))}, false)};

  EXPECT_EQ(render(std::move(page)),
            "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<pages>\n"
            "<page id=\"1\" bbox=\"0.000,0.000,200.000,100.000\" rotate=\"90\">\n"
            "<textbox id=\"0\" bbox=\"10.000,80.000,22.000,90.000\">\n"
            "<textline bbox=\"10.000,80.000,22.000,90.000\">\n" +
                text_element("10.000,80.000,16.000,90.000", "a") +
                text_element("16.000,80.000,22.000,90.000", "b") +
                "<text>\n</text>\n</textline>\n</textbox>\n"
                "<textbox id=\"1\" bbox=\"40.000,10.000,46.000,20.000\" wmode=\"vertical\">\n"
                "<textline bbox=\"40.000,10.000,46.000,20.000\">\n" +
                text_element("40.000,10.000,46.000,20.000", "v") +
                "<text>\n</text>\n</textline>\n</textbox>\n"
                "<figure name=\"F&lt;&amp;&gt;\" bbox=\"60.000,20.000,90.000,40.000\">\n" +
                text_element("62.000,22.000,68.000,32.000", "x", "F&amp;2") +
                "</figure>\n"
                "<curve linewidth=\"1\" bbox=\"0.000,0.000,20.000,10.000\" "
                "pts=\"0.000,0.000,10.000,10.000,20.000,0.000\"/>\n"
                "<line linewidth=\"0\" bbox=\"0.000,0.000,50.000,0.000\" />\n"
                "<rect linewidth=\"2\" bbox=\"0.000,0.000,50.000,50.000\" />\n"
                "<image width=\"50\" height=\"30\" />\n" +
                text_element("0.000,0.000,6.000,10.000", "&amp;") +
                "<layout>\n"
                "<textgroup bbox=\"10.000,10.000,46.000,90.000\">\n"
                "<textbox id=\"0\" bbox=\"10.000,80.000,22.000,90.000\" />\n"
                "<textgroup bbox=\"40.000,10.000,46.000,20.000\">\n"
                "<textbox id=\"1\" bbox=\"40.000,10.000,46.000,20.000\" />\n"
                "</textgroup>\n"
                "</textgroup>\n"
                "</layout>\n"
                "</page>\n</pages>\n");
}

TEST(XMLConverterTest, LayoutSectionOnlyWithGroups) {
  const std::string bare = render(page_of(1, {0, 0, 10, 10}, {}));
  EXPECT_EQ(bare.find("<layout>"), std::string::npos);
  LTPage grouped = page_of(1, {0, 0, 10, 10}, {});
  // Sets the optional to an empty list, which differs from leaving it unset: an empty list still
  // gives a layout element with nothing in it, an unset one gives none.
  grouped.container.groups.emplace();
  EXPECT_NE(render(std::move(grouped)).find("<layout>\n</layout>\n</page>\n"), std::string::npos);
}

TEST(XMLConverterTest, EmptyCodecAndInjectedCodec) {
  EXPECT_TRUE(render(page_of(1, {0, 0, 1, 1}, {}), false, "")
                  .starts_with("<?xml version=\"1.0\" ?>\n<pages>\n"));
  // The codec cannot end the attribute.
  EXPECT_TRUE(render(page_of(1, {0, 0, 1, 1}, {}), false, "a\"?><x>")
                  .starts_with("<?xml version=\"1.0\" encoding=\"a&quot;?&gt;&lt;x&gt;\" ?>\n"));
}

// The elements of one line, in the order the converter writes them (their texts joined by |).
std::string line_order(std::vector<TextLineElement> elements) {
  std::vector<LTItem> items;
  items.emplace_back(TextLineType(line_of(std::move(elements))));
  const std::string out = render(page_of(1, {0, 0, 100, 100}, std::move(items)));
  std::string order;
  // The search pattern also matches the start of a textline tag, so those hits are skipped by
  // comparing nine characters. Moving on by one position is enough to find the next tag.
  for (std::size_t pos = out.find("<text"); pos != std::string::npos;
       pos = out.find("<text", pos + 1)) {
    if (out.compare(pos, 9, "<textline") == 0) continue;
    // Takes the first ">" as the end of the tag, which holds as long as no attribute value
    // contains a raw one. A line-end annotation has no attributes and contributes just its
    // newline.
    const std::size_t open = out.find('>', pos) + 1;
    if (!order.empty()) order += '|';
    order += out.substr(open, out.find("</text>", open) - open);
  }
  return order;
}

TEST(XMLConverterTest, LineElementsInDisplayOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // "\n" becomes a line-end annotation
    std::string expected;
  };
  // In the mixed case the line starts with Hebrew, so the Latin run moves to the front but keeps
  // its inner order "x", "y", while the Hebrew letters are reversed. Line-end annotations stay at
  // the end, even when there are two.
  const Case cases[] = {
      {"left to right", {"a", "b", "\n"}, "a|b|\n"},
      {"right to left, line end last", {"א", "ב", "ג", "\n"}, "ג|ב|א|\n"},
      {"mixed", {"א", "ב", " ", "x", "y", "\n", "\n"}, "x|y| |ב|א|\n|\n"},
      // a two-character element: the exact reversal gives the elements reversed
      {"ligature reversed", {"א", "בג", "ד", "\n"}, "ד|בג|א|\n"},
      // otherwise the logical order stays
      {"ligature kept", {"א", "ב", " ", "xy", "\n"}, "א|ב| |xy|\n"},
  };
  for (const Case& c : cases) {
    std::vector<TextLineElement> elements;
    // Glyphs are placed at rising x in the order listed, so a reversed result comes from the
    // characters' direction and not from their positions. Annotations take no width.
    double x = 0;
    for (const std::string& text : c.texts) {
      if (text == "\n") {
        elements.push_back(anno("\n"));
      } else {
        elements.push_back(glyph({x, 0, x + 6, 10}, text));
        x += 6;
      }
    }
    EXPECT_EQ(line_order(std::move(elements)), c.expected) << c.name;
  }
}

// The 14 bytes are "a", two control characters, a tab, the three-byte forms of U+FFFE, U+FFFF and
// the surrogate U+D800, and a lone 0xFF that is not valid UTF-8. Only "a" and the tab may survive.
TEST(XMLConverterTest, StripcontrolKeepsOnlyXmlCharacters) {
  // With stripcontrol every value, names included, holds only characters
  // XML 1.0 allows; without it only escaping applies.
  const std::string bad = std::string("a\x01\x1f\t\xef\xbf\xbe\xef\xbf\xbf\xed\xa0\x80\xff", 14);
  // Builds a fresh page for each call, because render consumes the page it is given.
  auto page_with = [&] {
    std::vector<LTItem> items;
    items.emplace_back(glyph({0, 0, 6, 10}, bad, bad));
    std::vector<LTItem> inside;
    // An annotation in the figure checks that text elements without font or bbox are filtered as
    // well.
    inside.emplace_back(LTAnno(bad));
    items.emplace_back(figure_of(bad, {0, 0, 1, 1}, std::move(inside)));
    return page_of(1, {0, 0, 10, 10}, std::move(items));
  };
  // The literal is split because "\x02f" would be read as one longer hex escape. Dropping the
  // control character leaves "utf-8".
  const std::string stripped = render(page_with(), true, "ut\x02" "f-8");
  EXPECT_NE(stripped.find("encoding=\"utf-8\""), std::string::npos);
  EXPECT_NE(stripped.find("<text font=\"a\t\" bbox=\"0.000,0.000,6.000,10.000\" "
                          "size=\"10.000\">a\t</text>\n"),
            std::string::npos)
      << stripped;
  EXPECT_NE(stripped.find("<figure name=\"a\t\""), std::string::npos);
  EXPECT_NE(stripped.find("<text>a\t</text>"), std::string::npos);

  // None of the bytes is a markup character, so without the filter they come out unchanged.
  const std::string kept = render(page_with(), false);
  EXPECT_NE(kept.find("<text font=\"" + bad + "\""), std::string::npos);
  EXPECT_NE(kept.find("size=\"10.000\">" + bad + "</text>"), std::string::npos);
}

// When the filter removes the only character, the element stays with empty content instead of
// disappearing.
TEST(XMLConverterTest, ControlCharacterTextWithAndWithoutStripcontrol) {
  for (bool strip : {false, true}) {
    std::vector<LTItem> items;
    items.emplace_back(glyph({0, 0, 6, 10}, "\x01"));
    const std::string out = render(page_of(1, {0, 0, 10, 10}, std::move(items)), strip);
    EXPECT_NE(out.find(text_element("0.000,0.000,6.000,10.000", strip ? "" : "\x01")),
              std::string::npos)
        << strip;
  }
}

TEST(XMLConverterTest, SizesAndWidthsAreTruncated) {
  std::vector<LTItem> items;
  // The font size keeps three decimals and is rounded: 12.3456 gives 12.346. It is the integer
  // attributes below that are cut.
  items.emplace_back(LTCharBuilder({0, 0, 6, 10}, "a", "F1", 12.3456).build());
  // A NaN line width has no integer value and must come out as 0.
  items.emplace_back(curve_of({{0, 0}, {1, 1}}, std::nan("")));
  // The width 3e10 does not fit 32 bits and is held at 2147483647; the height -2.5 is cut toward
  // zero to -2, as the rotation -45.9 becomes -45.
  items.emplace_back(image_of("i", {0, 0, 3e10, -2.5}));
  const std::string out = render(page_of(-7, {0, 0, 10, 10}, std::move(items), -45.9));
  EXPECT_NE(out.find("<page id=\"-7\" bbox=\"0.000,0.000,10.000,10.000\" rotate=\"-45\">"),
            std::string::npos);
  EXPECT_NE(out.find("size=\"12.346\""), std::string::npos);
  EXPECT_NE(out.find("<curve linewidth=\"0\""), std::string::npos);
  EXPECT_NE(out.find("<image width=\"2147483647\" height=\"-2\" />"), std::string::npos);
}

}  // namespace
}  // namespace kordune
