// TextConverter: the plain-text rendering of pages, item by item, on a byte writer.
#include "core/converter/text_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout/types/item.h"

namespace kordune {
namespace {

// Each character is 5 wide and 10 high in font F1 at size 10, and x0 only shifts it sideways. The
// text is a string, so one item may hold several bytes.
LTChar make_char(const std::string& text, double x0 = 0) {
  return LTCharBuilder({x0, 0, x0 + 5, 10}, text, "F1", 10).build();
}

// Splits the text byte by byte, so it suits ASCII only. Boxes touch edge to edge: "ab" gives 0 to
// 5 and 5 to 10. No line-end annotation is added, so a newline seen in the output does not come
// from here.
LTTextLineHorizontal make_line(const std::string& text) {
  LTTextLineHorizontal line(0.1);
  double x = 0;
  for (char c : text) {
    line.add_element(make_char(std::string(1, c), x));
    x += 5;
  }
  return line;
}

LTItem make_box(const std::string& text) {
  LTTextBoxHorizontal box;
  box.add(make_line(text));
  return TextBoxType(std::move(box));
}

LTPage make_page(std::int32_t pageid) { return LTPage(pageid, {0, 0, 612, 792}, 0); }

// Output is taken right after receive_layout with no flush, so a page's text must have reached the
// writer by the time that call returns.
std::string render(LTPage page, bool showpageno = false) {
  TextConverter<StringWriter> converter(StringWriter(), "utf-8", 1, std::nullopt, showpageno);
  converter.receive_layout(std::move(page));
  return converter.outfp().take();
}

// A writer that records each piece and fails on the pieces chosen.
struct RecordingWriter {
  // Points to the caller's vector, because the converter holds the writer itself. The vector must
  // outlive the converter.
  std::vector<std::string>* pieces;
  std::size_t fail_every = 0;  // every n-th write fails (0: none)
  Result<void> write_all(std::span<const std::uint8_t> bytes) {
    // Counts from 1 and includes the current write, so fail_every = 2 fails writes 2, 4 and so on.
    const std::size_t n = pieces->size() + 1;
    // Recorded before the failure is decided, so a piece whose write fails still shows in the log.
    pieces->emplace_back(bytes.begin(), bytes.end());
    if (fail_every != 0 && n % fail_every == 0) return fail(PdfError::io("write failed"));
    return {};
  }
  Result<void> flush() { return fail(PdfError::io("flush failed")); }
};

TEST(TextConverterTest, EmptyPageIsAFormFeed) {
  EXPECT_EQ(render(make_page(1)), "\f");
  EXPECT_EQ(render(make_page(1), true), "Page 1\n\f");
  EXPECT_EQ(render(make_page(-7), true), "Page -7\n\f");
}

TEST(TextConverterTest, TextBoxesEndWithANewline) {
  LTPage page = make_page(1);
  page.add(make_box("ab"));
  page.add(make_box("cd"));
  EXPECT_EQ(render(std::move(page)), "ab\ncd\n\f");
}

TEST(TextConverterTest, ItemsOutsideBoxes) {
  LTPage page = make_page(3);
  LTFigure figure("Fm1", {0, 0, 10, 10}, Matrix{1, 0, 0, 1, 0, 0});
  figure.add(make_char("x"));
  figure.add(make_char("y"));
  page.add(std::move(figure));
  LTTextLineHorizontal line(0.1);
  line.add_element(make_char("z"));
  page.add(TextLineType(std::move(line)));
  page.add(LTAnno(" "));
  page.add(LTCurve(1, {{0, 0}, {5, 5}}, true, false, false, std::nullopt, std::nullopt));
  page.add(LTLine(1, {0, 0}, {5, 0}, true, false, false, std::nullopt, std::nullopt));
  page.add(LTRect(1, {0, 0, 5, 5}, true, false, false, std::nullopt, std::nullopt));
  page.add(LTImage("Im1", {0, 0, 5, 5}, {1, 1}, false, 8, {"DeviceRGB"}));
  page.add(make_char("!"));
  // The figure's characters with no separator, the line with no newline, graphics nothing.
  EXPECT_EQ(render(std::move(page), true), "Page 3\nxyz !\f");
}

TEST(TextConverterTest, NestedFiguresAndPagesInOrder) {
  // Deep nesting is walked without recursion.
  LTFigure inner("Fm0", {0, 0, 1, 1}, Matrix{1, 0, 0, 1, 0, 0});
  inner.add(make_char("a"));
  // Each round makes the nest so far the first child and puts a "b" after it, so a depth-first
  // walk yields the single "a" and then 20000 times "b". Moving avoids copying the whole nest in
  // each round.
  for (int depth = 0; depth < 20000; ++depth) {
    LTFigure outer("Fm", {0, 0, 1, 1}, Matrix{1, 0, 0, 1, 0, 0});
    outer.add(std::move(inner));
    outer.add(make_char("b"));
    inner = std::move(outer);
  }
  // A page inside a page adds only its text: the expected output has one form feed, for the outer
  // page.
  LTPage nested = make_page(2);
  nested.add(make_char("p"));
  LTPage page = make_page(1);
  page.add(std::move(inner));
  page.add(std::move(nested));
  const std::string text = render(std::move(page));
  EXPECT_EQ(text, "a" + std::string(20000, 'b') + "p\f");
}

// Without receive_layout there is neither a page header nor a form feed. The box's text arrives as
// one piece and its newline as a second one.
TEST(TextConverterTest, RenderItemAlone) {
  std::vector<std::string> pieces;
  TextConverter<RecordingWriter> converter(RecordingWriter{&pieces}, "utf-8", 1, std::nullopt,
                                           false);
  converter.render_item(make_box("hi"));
  converter.render_item(LTItem(make_char("c")));
  EXPECT_EQ(pieces, (std::vector<std::string>{"hi", "\n", "c"}));
}

TEST(TextConverterTest, WriteFailuresAreIgnoredAndRenderingGoesOn) {
  std::vector<std::string> pieces;
  // With fail_every = 2 the writes of "a" (second) and "c" (fourth) fail, yet all five pieces must
  // be recorded.
  TextConverter<RecordingWriter> converter(RecordingWriter{&pieces, 2}, "latin-1", 9,
                                           LAParams(), true);
  LTPage page = make_page(4);
  page.add(make_char("a"));
  page.add(make_char("b"));
  page.add(make_char("c"));
  converter.receive_layout(std::move(page));
  // The writer's flush fails on every call, so this covers an ignored flush error too.
  converter.flush();
  // Every piece is offered, also after the failed ones; the codec plays no part.
  EXPECT_EQ(pieces, (std::vector<std::string>{"Page 4\n", "a", "b", "c", "\f"}));
  EXPECT_EQ(converter.codec(), "latin-1");
  // Stays at the constructor's 9 although the page has id 4; the header "Page 4" comes from the
  // page.
  EXPECT_EQ(converter.pageno(), 9);
  EXPECT_TRUE(converter.laparams().has_value());
}

}  // namespace
}  // namespace kordune
