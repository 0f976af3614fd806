// The hOCR converter: the head, pages, blocks, lines, the words it builds from characters, and
// that every word is written inside its own line and page.
#include "core/converter/hocr_converter.h"

#include <gtest/gtest.h>

#include "converter/converter_fixtures.h"

namespace kordune {
namespace {

using namespace kordune::testing;

// render passes the codec "utf-8", so this head carries a charset attribute; a converter with an
// empty codec leaves that attribute out. The goldens compare the whole output, so each blank and
// line end here counts.
const std::string kHead =
    "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en' charset='utf-8'>\n"
    "<head>\n"
    "<title></title>\n"
    "<meta http-equiv='Content-Type' content='text/html;charset=utf-8' />\n"
    "<meta name='ocr-system' content='kordune' />\n"
    "  <meta name='ocr-capabilities' content='ocr_page ocr_block ocr_line ocrx_word'/>\n"
    "</head>\n"
    "<body>\n";

const std::string kFoot =
    "<!-- comment in the following line to debug -->\n"
    "<!--script src='hocr-viewer.js'></script--></body></html>\n";

// Builds the span expected for one word. The text goes in as it is, so a caller passes it already
// escaped, as in "&lt;". The box is left, top, right, bottom in whole units measured from the top
// of the page. A style has to end in "; " because the closing quote follows it directly.
std::string word(const std::string& text, const std::string& bbox, const std::string& font = "F1",
                 const std::string& size = "10", const std::string& style = "") {
  return "<span style='font:\"" + font + "\"; font-size:" + size + "; " + style +
         "' class='ocrx_word' title='bbox " + bbox + "; x_font " + font + "; x_fsize " + size +
         "'>" + text + "</span>";
}

// The writer moves into the converter while memory.out stays behind to be read. close() has to
// come before the read, because it writes the foot that the goldens expect.
std::string render(std::vector<LTPage> pages, bool stripcontrol = false) {
  OwnedMemory memory;
  HOCRConverter hocr =
      HOCRConverter::with_options(std::move(memory.writer), "utf-8", 1, std::nullopt,
                                  stripcontrol);
  for (LTPage& page : pages) hocr.receive_layout(std::move(page));
  hocr.close();
  return memory.out->contents();
}

TEST(HOCRConverterTest, PageBlockLineAndWordsGolden) {
  // "ab c" on one line of a box; loose characters x and y in a figure, after the box.
  std::vector<TextLineElement> elements = run("ab", 10, 80);
  // run closes its line with a line end; it comes off here so that the blank, "c" and a new line
  // end can follow in the same line.
  elements.pop_back();
  elements.push_back(anno(" "));
  elements.push_back(glyph({25, 80, 31, 90}, "c"));
  elements.push_back(anno("\n"));
  std::vector<LTItem> items;
  items.emplace_back(TextBoxType(box_of(0, std::vector{line_of(std::move(elements))})));
  std::vector<LTItem> inside;
  inside.emplace_back(glyph({50, 20, 56, 30}, "x"));
  inside.emplace_back(glyph({56, 20, 62, 30}, "y"));
  items.emplace_back(figure_of("Fm1", {40, 10, 40, 40}, std::move(inside)));
  items.emplace_back(curve_of({{0, 0}, {10, 10}}));
  items.emplace_back(image_of("im", {0, 0, 5, 5}));
  std::vector<LTPage> pages;
  pages.push_back(page_of(3, {0, 0, 200, 100}, std::move(items)));

  // Vertical positions are turned over: on this page of height 100 the letters at 80 to 90 are
  // written as 10 to 20. "a" and "b" share a baseline, font and size and so make one word, and the
  // blank before "c" stands outside both spans. The figure, the curve and the image write nothing
  // of their own.
  EXPECT_EQ(render(std::move(pages)),
            kHead + "<div class='ocr_page' id='3' title='bbox 0 0 200 100'>\n" +
                "<div class='ocr_block' id='0' title='bbox 10 10 31 20'>\n" +
                "<span class='ocr_line' title='bbox 10 10 31 20'>" + word("ab", "10 10 22 20") +
                " " + word("c", "25 10 31 20") + "\n</span>\n" + "</div>\n" +
                // the figure's word ends with its page, inside the page's division
                word("xy", "50 70 62 80") + "</div>\n" + kFoot);
}

TEST(HOCRConverterTest, WordBoundaries) {
  struct Case {
    const char* name;
    LTChar second;
    std::string expected;
  };
  // Each second character follows an "a" at 0 0 6 10 on a page 10 high. Baselines 0.0005 apart
  // still count as equal, 0.002 apart do not. In that second case the bottom of "b" is 10 - 0.002
  // = 9.998, written as 9, since fractions are cut off and not rounded. A blank ends the word and
  // is written after its span.
  const Case cases[] = {
      {"same baseline, font and size", glyph({6, 0.0005, 12, 10.0005}, "b"),
       word("ab", "0 0 12 10")},
      {"baseline 0.002 lower", glyph({6, 0.002, 12, 10.002}, "b"),
       word("a", "0 0 6 10") + word("b", "6 0 12 9")},
      {"other font", glyph({6, 0, 12, 10}, "b", "F2"),
       word("a", "0 0 6 10") + word("b", "6 0 12 10", "F2")},
      {"space", glyph({6, 0, 12, 10}, " "), word("a", "0 0 6 10") + " "},
      {"no-break space", glyph({6, 0, 12, 10}, "\u00a0"), word("a", "0 0 6 10") + "\u00a0"},
  };
  for (const Case& c : cases) {
    std::vector<LTItem> items;
    items.emplace_back(TextLineType(line_of({glyph({0, 0, 6, 10}, "a"), c.second})));
    std::vector<LTPage> pages;
    pages.push_back(page_of(1, {0, 0, 20, 10}, std::move(items)));
    const std::string out = render(std::move(pages));
    // The line has no line end, so its closing tag must follow the expected words directly, and
    // the page's closing tag comes next. Matching that far shows that nothing else is written
    // after the last word.
    EXPECT_NE(out.find("<span class='ocr_line' title='bbox 0 0 12 10'>" + c.expected +
                       "</span>\n</div>\n"),
              std::string::npos)
        << c.name << "\n"
        << out;
  }
}

TEST(HOCRConverterTest, StylesEscapingAndBlankWords) {
  std::vector<LTItem> items;
  // The style is taken from the font name, and case matters: "BoldItalic" gives both styles,
  // "bold" gives none. The name itself is written in full, including the part before the plus
  // sign.
  items.emplace_back(TextLineType(line_of({glyph({0, 0, 6, 10}, "<", "A+Font-BoldItalic"),
                                           anno(" "), glyph({6, 0, 12, 10}, "b", "x-bold")})));
  // a word of a blank only: a space that opens a word
  items.emplace_back(TextLineType(line_of({glyph({0, 20, 6, 30}, " ")})));
  std::vector<LTPage> pages;
  pages.push_back(page_of(1, {0, 0, 20, 30}, std::move(items)));
  const std::string out = render(std::move(pages));
  EXPECT_NE(out.find(word("&lt;", "0 20 6 30", "A+Font-BoldItalic", "10",
                          "font-style: italic; font-weight: bold; ") +
                     " " + word("b", "6 20 12 30", "x-bold")),
            std::string::npos)
      << out;
  // The blank's text is dropped but its box is kept: 20 to 30 on this page of height 30 is written
  // as 0 to 10.
  EXPECT_NE(out.find("<span class='ocr_line' title='bbox 0 0 6 10'>" + word("", "0 0 6 10") +
                     "</span>"),
            std::string::npos)
      << out;
}

TEST(HOCRConverterTest, RightToLeftWordIsInDisplayOrder) {
  std::vector<LTItem> items;
  // run places the letters from left to right in logical order, each 6 wide, so the word's box is
  // 18 wide. Only the text is reversed; the line end stays behind the word.
  items.emplace_back(TextLineType(line_of(run("אבג", 0, 0))));
  std::vector<LTPage> pages;
  pages.push_back(page_of(1, {0, 0, 20, 10}, std::move(items)));
  EXPECT_NE(render(std::move(pages)).find(word("גבא", "0 0 18 10") + "\n</span>"),
            std::string::npos);
}

TEST(HOCRConverterTest, FractionalSizesAreWrittenInFull) {
  std::vector<LTItem> items;
  // The font size keeps its fraction while the box does not: the top is 10 - 9.5 = 0.5, written as
  // 0. The character lies loose on the page, so the end of the page has to end its word.
  items.emplace_back(LTCharBuilder({0, 0, 6, 9.5}, "a", "F1", 9.5).build());
  std::vector<LTPage> pages;
  pages.push_back(page_of(1, {0, 0, 20, 10}, std::move(items)));
  EXPECT_NE(render(std::move(pages)).find(word("a", "0 0 6 10", "F1", "9.5")),
            std::string::npos);
}

TEST(HOCRConverterTest, StripcontrolRemovesControlsBetweenWords) {
  for (bool strip : {false, true}) {
    std::vector<LTItem> items;
    // Of these four characters only the vertical tab goes when stripcontrol is set; tab, carriage
    // return and line feed stay in both rounds.
    items.emplace_back(TextLineType(line_of({glyph({0, 0, 6, 10}, "a"), anno("\x0b\t\r\n")})));
    std::vector<LTPage> pages;
    pages.push_back(page_of(1, {0, 0, 20, 10}, std::move(items)));
    const std::string expected = word("a", "0 0 6 10") + (strip ? "\t\r\n" : "\x0b\t\r\n");
    EXPECT_NE(render(std::move(pages), strip).find(expected), std::string::npos) << strip;
  }
}

// A word ends before the closing tag of its line and of its page, and a
// word of loose characters before the next line or block begins.
TEST(HOCRConverterTest, WordsStayInTheirLineAndPage) {
  std::vector<LTItem> first;
  std::vector<LTItem> inside;
  inside.emplace_back(glyph({0, 80, 6, 90}, "x"));
  first.emplace_back(figure_of("Fm", {0, 80, 6, 10}, std::move(inside)));
  // a line without a line end, then a box right after the loose character
  first.emplace_back(TextLineType(line_of({glyph({0, 60, 6, 70}, "l")})));
  std::vector<LTItem> more;
  more.emplace_back(glyph({0, 40, 6, 50}, "y"));
  first.emplace_back(figure_of("Fm", {0, 40, 6, 10}, std::move(more)));
  std::vector<TextLineElement> boxed = run("b", 0, 20);
  // Without its line end, nothing inside the line ends the word "b", so the closing of the line
  // has to do it.
  boxed.pop_back();
  first.emplace_back(TextBoxType(box_of(2, std::vector{line_of(std::move(boxed))})));
  std::vector<LTItem> inside_last;
  inside_last.emplace_back(glyph({0, 0, 6, 10}, "z"));
  first.emplace_back(figure_of("Fm", {0, 0, 6, 10}, std::move(inside_last)));
  std::vector<LTItem> second;
  second.emplace_back(glyph({0, 0, 6, 10}, "z"));  // would continue the last word of page 1
  std::vector<LTPage> pages;
  pages.push_back(page_of(1, {0, 0, 100, 100}, std::move(first)));
  // This page is 50 high, so its "z" at 0 to 10 is written as 40 to 50. Measured against page 1 it
  // would come out as 90 to 100.
  pages.push_back(page_of(2, {0, 0, 100, 50}, std::move(second)));

  // The word "x" is ended by the line after it, "y" by the box after it, and the first "z" by the
  // end of its page. A word still open when one of those tags is written would land inside the
  // wrong element.
  EXPECT_EQ(render(std::move(pages)),
            kHead + "<div class='ocr_page' id='1' title='bbox 0 0 100 100'>\n" +
                word("x", "0 10 6 20") +
                "<span class='ocr_line' title='bbox 0 30 6 40'>" + word("l", "0 30 6 40") +
                "</span>\n" + word("y", "0 50 6 60") +
                "<div class='ocr_block' id='2' title='bbox 0 70 6 80'>\n" +
                "<span class='ocr_line' title='bbox 0 70 6 80'>" + word("b", "0 70 6 80") +
                "</span>\n</div>\n" + word("z", "0 90 6 100") + "</div>\n" +
                // the second page's word has its own page's coordinates
                "<div class='ocr_page' id='2' title='bbox 0 0 100 50'>\n" +
                word("z", "0 40 6 50") + "</div>\n" + kFoot);
}

TEST(HOCRConverterTest, EmptyCodecAndInjectedCodec) {
  OwnedMemory plain;
  // The constructor writes the head, so it can be read here without a page or a close.
  HOCRConverter without(std::move(plain.writer), "", 1, std::nullopt);
  EXPECT_TRUE(plain.out->contents().starts_with(
      "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en'>\n<head>\n"));
  // The codec cannot end the attribute.
  OwnedMemory injected;
  // The attribute stands in single quotes, so it is the apostrophe, written as &#x27;, that keeps
  // the value inside it.
  HOCRConverter with(std::move(injected.writer), "x'><script>", 1, std::nullopt);
  EXPECT_TRUE(injected.out->contents().starts_with(
      "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en' "
      "charset='x&#x27;&gt;&lt;script&gt;'>\n"));
}

}  // namespace
}  // namespace kordune
