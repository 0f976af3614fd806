// The HTML converter: the head, page frames and anchors, every item kind in the normal and exact
// modes with the default and debug colour maps, stacking of pages, scales, the footer links, and
// escaping of everything that comes from the PDF or the caller.
#include "core/converter/html_converter.h"

#include <gtest/gtest.h>

#include "converter/converter_fixtures.h"

namespace kordune {
namespace {

using namespace kordune::testing;

// The head for the codec "utf-8". Here the charset is part of a double-quoted content attribute,
// so an empty codec shortens that attribute instead of removing one.
const std::string kHead =
    "<html><head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
    "</head><body>\n";

// A page of 200 x 100 with one item of each kind.
LTPage sample_page() {
  // The text box has to stay the first item, because the group below is built from items[0]. The
  // goldens of both modes use this page, so a new item here changes both.
  std::vector<LTItem> items;
  items.emplace_back(TextBoxType(box_of(0, std::vector{line_of(run("ab", 10, 80))})));
  items.emplace_back(glyph({50, 50, 56, 60}, "<", "ABCDEF+Times-Bold"));
  items.emplace_back(curve_of({{0, 0}, {10, 10}, {20, 0}}));
  // Neither this line nor the rectangle after it leaves a trace in either golden; only the curve
  // gets a frame of its own.
  items.emplace_back(LTLine(1, {0, 0}, {50, 0}, true, false, false, std::nullopt, std::nullopt));
  items.emplace_back(
      LTRect(1, {0, 0, 50, 50}, true, false, false, std::nullopt, std::nullopt));
  // The angle brackets in the name check that the src attribute is escaped.
  items.emplace_back(image_of("img<1>", {100, 10, 150, 40}));
  std::vector<LTItem> inside;
  inside.emplace_back(glyph({62, 22, 68, 32}, "x", "F2"));
  items.emplace_back(figure_of("Fm1", {60, 20, 30, 20}, std::move(inside)));
  // A text line outside any box. With the default maps in normal mode it writes nothing; the debug
  // maps in exact mode give it the magenta frame, still without its letters.
  items.emplace_back(TextLineType(line_of(run("cd", 10, 60))));
  LTPage page = page_of(1, {0, 0, 200, 100}, std::move(items));
  // The group holds just this box, so its frame in the debug golden has the same position and size
  // as the frame of the box.
  const TextBoxType& box = *page.container.items[0].get_if<TextBoxType>();
  page.container.groups = std::vector{LTTextGroup({TextGroupElement(box)}, false)};
  return page;
}

TEST(HTMLConverterTest, NormalModeGolden) {
  OwnedMemory memory;
  HTMLConverter html(std::move(memory.writer), "utf-8", 1, std::nullopt);
  html.receive_layout(sample_page());
  html.close();
  // The first page starts 50 down, and a top edge is 50 + 100 - y1: the box reaching up to 90
  // lands at 60, the curve reaching up to 10 at 140. In this mode a loose character gets a font
  // but no position. The link after the figure comes from close().
  EXPECT_EQ(memory.out->contents(),
            kHead +
                "<span style=\"position:absolute; border: gray 1px solid; left:0px; top:50px; "
                "width:200px; height:100px;\"></span>\n"
                "<div style=\"position:absolute; top:50px;\"><a name=\"1\">Page 1</a></div>\n"
                // the text box: no frame or label without "textbox" in the maps
                "<div style=\"position:absolute; border: textbox 1px solid; writing-mode:lr-tb; "
                "left:10px; top:60px; width:12px; height:10px;\">ab\n</div>"
                // the loose character, its family after the subset prefix
                "<span style=\"font-family: Times-Bold; font-size:10px\">&lt;</span>"
                "<span style=\"position:absolute; border: black 1px solid; left:0px; top:140px; "
                "width:20px; height:10px;\"></span>\n"
                "<img src=\"img&lt;1&gt;\" border=\"1\" style=\"position:absolute; left:100px; "
                "top:110px;\" width=\"50\" height=\"30\" />\n"
                "<div style=\"position:absolute; border: figure 1px solid; writing-mode:lr-tb; "
                "left:60px; top:110px; width:30px; height:20px;\">"
                "<span style=\"font-family: F2; font-size:10px\">x</span></div>"
                "<div style=\"position:absolute; top:0px;\">Page: <a href=\"#1\">1</a></div>\n"
                "</body></html>\n");
}

TEST(HTMLConverterTest, ExactModeWithDebugMapsGolden) {
  OwnedMemory memory;
  HTMLConverter html =
      HTMLConverter::with_debug(std::move(memory.writer), "utf-8", 1, std::nullopt, 1);
  // The mode has to be set before the page arrives, because receive_layout writes the page at
  // once.
  html.set_layoutmode("exact");
  html.receive_layout(sample_page());
  // There is no close() here, so the output stops after the last frame, without links or closing
  // tags. The box has index 0 and is labelled 1. Each character gets its own position: "x" reaches
  // up to 32, so its top is 50 + 100 - 32 = 118. The group's frame comes after all the items.
  EXPECT_EQ(memory.out->contents(),
            kHead +
                "<span style=\"position:absolute; border: gray 1px solid; left:0px; top:50px; "
                "width:200px; height:100px;\"></span>\n"
                "<div style=\"position:absolute; top:50px;\"><a name=\"1\">Page 1</a></div>\n"
                // the text box: frame and number, no text in exact mode
                "<span style=\"position:absolute; border: cyan 1px solid; left:10px; top:60px; "
                "width:12px; height:10px;\"></span>\n"
                "<span style=\"position:absolute; color:blue; left:10px; top:60px; "
                "font-size:20px;\">1</span>\n"
                // the loose character, placed (no "char" frame colour even in debug)
                "<span style=\"position:absolute; color:black; left:50px; top:90px; "
                "font-size:10px;\">&lt;</span>\n"
                "<span style=\"position:absolute; border: black 1px solid; left:0px; top:140px; "
                "width:20px; height:10px;\"></span>\n"
                "<img src=\"img&lt;1&gt;\" border=\"1\" style=\"position:absolute; left:100px; "
                "top:110px;\" width=\"50\" height=\"30\" />\n"
                "<div style=\"position:absolute; border: figure 1px solid; writing-mode:lr-tb; "
                "left:60px; top:110px; width:30px; height:20px;\">"
                "<span style=\"position:absolute; color:black; left:62px; top:118px; "
                "font-size:10px;\">x</span>\n</div>"
                "<span style=\"position:absolute; border: magenta 1px solid; left:10px; top:80px; "
                "width:12px; height:10px;\"></span>\n"
                // the text group's frame
                "<span style=\"position:absolute; border: red 1px solid; left:10px; top:60px; "
                "width:12px; height:10px;\"></span>\n");
}

TEST(HTMLConverterTest, ExactModeWithDefaultMapsDrawsNoBoxText) {
  OwnedMemory memory;
  HTMLConverter html(std::move(memory.writer), "", 1, std::nullopt);
  html.set_layoutmode("exact");
  std::vector<LTItem> items;
  items.emplace_back(TextBoxType(box_of(4, std::vector{line_of(run("hidden", 10, 80))})));
  html.receive_layout(page_of(1, {0, 0, 200, 100}, std::move(items)));
  const std::string& out = memory.out->contents();
  // With an empty codec the content attribute ends after "text/html", with no charset and no
  // semicolon.
  EXPECT_TRUE(out.starts_with("<html><head>\n<meta http-equiv=\"Content-Type\" "
                              "content=\"text/html\">\n</head><body>\n"));
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  // In normal mode the word "textbox" would appear as the border of the box's division, so its
  // absence shows that no such division is opened.
  EXPECT_EQ(out.find("textbox"), std::string::npos);
}

TEST(HTMLConverterTest, VerticalAndRightToLeftBoxes) {
  OwnedMemory memory;
  HTMLConverter html(std::move(memory.writer), "utf-8", 1, std::nullopt);
  std::vector<LTItem> items;
  // The writing mode follows the type of the box: the vertical type gives tb-rl, the horizontal
  // one lr-tb. This box reaches up to 20 on a page of height 100, so its top is 50 + 100 - 20 =
  // 130.
  items.emplace_back(TextBoxType(box_of<LTTextBoxVertical>(
      0, std::vector{line_of<LTTextLineVertical>(run("v", 10, 10))})));
  // Hebrew letters in logical order; the division holds them in display order.
  items.emplace_back(TextBoxType(box_of(1, std::vector{line_of(run("שלום", 10, 50))})));
  html.receive_layout(page_of(1, {0, 0, 100, 100}, std::move(items)));
  const std::string& out = memory.out->contents();
  EXPECT_NE(out.find("writing-mode:tb-rl; left:10px; top:130px; width:6px; height:10px;\">v\n"
                     "</div>"),
            std::string::npos);
  // Four letters of 6 make the width of 24. Reversing the text must leave the line end last, just
  // before the closing tag.
  EXPECT_NE(out.find("writing-mode:lr-tb; left:10px; top:90px; width:24px; height:10px;\">"
                     "םולש\n</div>"),
            std::string::npos);
}

struct StackingCase {
  // Also used as the suffix of the test's name, so it may hold only letters, digits and
  // underscores and must differ from case to case.
  const char* name;
  // Multiplies positions, sizes and font sizes, including the 50 units above the first page.
  double scale;
  // Multiplies the font size only; frames and anchors stay where they are.
  double fontscale;
  // The gap put between one page and the next. It does not move the first page.
  std::int32_t pagemargin;
  std::string first_frame;
  std::string second_anchor;
  std::string char_span;
};

// Empty on purpose: it only ties the suite to StackingCase so that GetParam() returns one.
class HTMLConverterStackingTest : public ::testing::TestWithParam<StackingCase> {};

TEST_P(HTMLConverterStackingTest, PagesStackBelowEachOther) {
  const StackingCase& c = GetParam();
  OwnedMemory memory;
  HTMLConverter html =
      HTMLConverter::with_options(std::move(memory.writer), "utf-8", 1, std::nullopt, c.scale,
                                  c.fontscale);
  html.set_pagemargin(c.pagemargin);
  std::vector<LTItem> items;
  // The glyph is 12 high, which gives the font size of 12px before any scaling.
  items.emplace_back(glyph({0, 0, 6, 12}, "a"));
  html.receive_layout(page_of(1, {0, 0, 612, 792}, std::move(items)));
  html.receive_layout(page_of(2, {0, 0, 612, 792}, {}));
  const std::string& out = memory.out->contents();
  EXPECT_NE(out.find(c.first_frame), std::string::npos) << out;
  EXPECT_NE(out.find(c.second_anchor), std::string::npos) << out;
  EXPECT_NE(out.find(c.char_span), std::string::npos) << out;
  // The number counts up once for each page received, from 1 to 3 after two pages.
  EXPECT_EQ(html.pageno(), 3);
}

// The second anchor lies at (50 + 792 + margin) times scale: 892 for a margin of 50, 852 for a
// margin of 10, and 2 * 892 = 1784 at scale 2. Each expected string is a piece of the output, so a
// change in one measure fails only the pieces that hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTMLConverterStackingTest,
    ::testing::Values(
        StackingCase{"defaults", 1, 1, 50, "left:0px; top:50px; width:612px; height:792px;",
                     "top:892px;\"><a name=\"2\">Page 2</a>", "font-size:12px\">a<"},
        // the first page still starts 50 down; only the gap changes
        StackingCase{"margin10", 1, 1, 10, "left:0px; top:50px; width:612px; height:792px;",
                     "top:852px;\"><a name=\"2\">", "font-size:12px\">a<"},
        StackingCase{"scale2", 2, 1, 50, "left:0px; top:100px; width:1224px; height:1584px;",
                     "top:1784px;\"><a name=\"2\">", "font-size:24px\">a<"},
        StackingCase{"fontscale2", 1, 2, 50, "left:0px; top:50px; width:612px; height:792px;",
                     "top:892px;\"><a name=\"2\">", "font-size:24px\">a<"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HTMLConverterTest, FooterLinksCountFromOne) {
  struct Case {
    std::int32_t pageno;
    int pages;
    std::string links;
  };
  // The links run from 1 to the last page number used, whatever number the converter started with.
  // Starting at 3, one page gives links 1 to 3; starting at -5, one page leaves the number below 1
  // and so gives no link.
  for (const Case& c : {Case{1, 0, ""}, Case{1, 2, "<a href=\"#1\">1</a>, <a href=\"#2\">2</a>"},
                        Case{3, 1,
                             "<a href=\"#1\">1</a>, <a href=\"#2\">2</a>, <a href=\"#3\">3</a>"},
                        Case{-5, 1, ""}}) {
    OwnedMemory memory;
    HTMLConverter html(std::move(memory.writer), "utf-8", c.pageno, std::nullopt);
    html.set_showpageno(false);
    // The page's own id is 7 throughout and never shows up in the links, which depend on the
    // converter's counter alone.
    for (int i = 0; i < c.pages; ++i) html.receive_layout(page_of(7, {0, 0, 10, 10}, {}));
    html.write_footer();
    EXPECT_TRUE(memory.out->contents().ends_with(
        "<div style=\"position:absolute; top:0px;\">Page: " + c.links + "</div>\n"
        "</body></html>\n"))
        << c.pageno;
    // Turning off page numbers removes the anchors, but the footer still writes its links.
    EXPECT_EQ(memory.out->contents().find("a name="), std::string::npos);
  }
}

TEST(HTMLConverterTest, FontNamesAndCodecCannotMakeMarkup) {
  // The family and the codec are escaped; a NUL in the name is dropped.
  OwnedMemory memory;
  HTMLConverter html(std::move(memory.writer), "x\"><script>", 1, std::nullopt);
  std::vector<LTItem> items;
  // The length of 15 is needed because a plain C string would end at the NUL. The part up to the
  // plus sign is cut off as a subset prefix, and dropping the NUL joins "scr" and "ipt", so the
  // escaping has to hold for the joined name.
  items.emplace_back(glyph({0, 0, 6, 10}, "a", std::string("AB+x\"><scr\0ipt>", 15)));
  html.receive_layout(page_of(1, {0, 0, 10, 10}, std::move(items)));
  const std::string& out = memory.out->contents();
  EXPECT_NE(out.find("charset=x&quot;&gt;&lt;script&gt;\">"), std::string::npos);
  EXPECT_NE(out.find("<span style=\"font-family: x&quot;&gt;&lt;script&gt;; font-size:10px\">a"),
            std::string::npos);
  EXPECT_EQ(out.find("<script"), std::string::npos);
}

TEST(HTMLConverterTest, CustomMapsReplaceTheDefaults) {
  OwnedMemory memory;
  HTMLConverter html(std::move(memory.writer), "utf-8", 1, std::nullopt);
  // Setting a map replaces it whole: with "page" as its only entry, the curve has no colour left
  // and so gets no frame.
  html.set_rect_colors({{"page", "green"}});
  // In exact mode a character is written only if the map has a colour for it, so an empty map
  // hides the "q".
  html.set_text_colors({});
  html.set_layoutmode("exact");
  std::vector<LTItem> items;
  items.emplace_back(curve_of({{0, 0}, {5, 5}}));
  items.emplace_back(glyph({0, 0, 6, 10}, "q"));
  html.receive_layout(page_of(1, {0, 0, 10, 10}, std::move(items)));
  const std::string& out = memory.out->contents();
  EXPECT_NE(out.find("border: green 1px solid"), std::string::npos);
  EXPECT_EQ(out.find("black"), std::string::npos);  // no curve frame, no character
  EXPECT_EQ(out.find(">q<"), std::string::npos);
}

TEST(HTMLConverterTest, PositionsAreTruncatedAndClamped) {
  OwnedMemory memory;
  HTMLConverter html(std::move(memory.writer), "utf-8", 1, std::nullopt);
  html.set_showpageno(false);
  std::vector<LTItem> items;
  // One value for each kind of conversion. Fractions are cut towards zero, so -2.7 gives -2 and
  // not -3. The width of about 1e12 is held at the largest 32-bit integer, 2147483647. The NaN
  // edge makes both the top and the height NaN, and each is written as 0.
  items.emplace_back(image_of("a", {-2.7, 0.5, 1e12, std::nan("")}));
  html.receive_layout(page_of(1, {0, 0, 10, 10.9}, std::move(items)));
  EXPECT_NE(memory.out->contents().find(
                "left:-2px; top:0px;\" width=\"2147483647\" height=\"0\" />"),
            std::string::npos)
      << memory.out->contents();
  // The page's height of 10.9 is cut to 10 as well. Its frame is written even though page numbers
  // are off.
  EXPECT_NE(memory.out->contents().find("top:50px; width:10px; height:10px;"), std::string::npos);
}

}  // namespace
}  // namespace kordune
