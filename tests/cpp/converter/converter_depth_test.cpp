// What the HTML, hOCR and XML converters share: positions as 32-bit integers, the character
// filters, figures and group hierarchies nested deeper than recursion could follow, and a
// writer that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "converter/converter_fixtures.h"
#include "core/converter/detail/markup_text.h"
#include "core/converter/hocr_converter.h"
#include "core/converter/html_converter.h"
#include "core/converter/xml_converter.h"
#include "support/failing_writer.h"

namespace kordune {
namespace {

using namespace kordune::testing;
using namespace kordune::converter_detail;

TEST(MarkupTextTest, TruncationTowardZeroClamped) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const std::pair<double, std::int32_t> cases[] = {
      {2.9, 2},       {-2.9, -2},          {0.0, 0},    {-0.0, 0},
      {1e300, kMax},  {-1e300, kMin},      {2147483647.9, kMax},
      {-2147483648.9, kMin},               {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), kMax}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(trunc_to_i32(value), expected) << value;
}

TEST(MarkupTextTest, CharacterFilters) {
  const std::string controls("\x00\x08\x09\x0a\x0b\x0c\x0d\x0e\x1f\x20\x7f", 11);
  EXPECT_EQ(keep_xml_chars(controls), "\t\n\r \x7f");
  // U+D7FF, U+E000, U+FFFD, U+10000 stay; U+FFFE, U+FFFF, a surrogate and stray bytes go.
  EXPECT_EQ(keep_xml_chars("\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80"),
            "\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80");
  EXPECT_EQ(keep_xml_chars("x\xef\xbf\xbey\xef\xbf\xbf\xed\xa0\x80\x80\xc3z\xf4\x90\x80\x80"),
            "xyz");
}

// A page holding figures nested `depth` deep, a character in the innermost, and a chain of
// text groups as deep.
LTPage deep_page(int depth) {
  LTFigure inner = figure_of("f", {0, 0, 1, 1}, {});
  inner.add(glyph({0, 0, 1, 1}, "z"));
  for (int i = 1; i < depth; ++i) {
    LTFigure outer = figure_of("f", {0, 0, 1, 1}, {});
    outer.add(LTItem(std::move(inner)));
    inner = std::move(outer);
  }
  LTPage page = page_of(1, {0, 0, 10, 10}, {});
  page.add(LTItem(std::move(inner)));
  TextBoxType box(box_of(0, std::vector{line_of(run("q", 0, 0))}));
  LTTextGroup group({TextGroupElement(box)}, false);
  for (int i = 1; i < depth; ++i) {
    std::vector<TextGroupElement> elements;
    elements.emplace_back(std::move(group));
    group = LTTextGroup(std::move(elements), false);
  }
  page.container.groups = std::vector<LTTextGroup>();
  page.container.groups->push_back(std::move(group));
  return page;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(piece); pos != std::string::npos;
       pos = text.find(piece, pos + 1)) {
    ++n;
  }
  return n;
}

TEST(ConverterDepthTest, DeepFiguresAndGroupsFitTheStack) {
  constexpr int kDepth = 100000;
  {
    OwnedMemory memory;
    XMLConverter xml(std::move(memory.writer), "utf-8", 1, std::nullopt);
    xml.receive_layout(deep_page(kDepth));
    EXPECT_EQ(count(memory.out->contents(), "</figure>"), std::size_t{kDepth});
    EXPECT_EQ(count(memory.out->contents(), "</textgroup>"), std::size_t{kDepth});
    EXPECT_NE(memory.out->contents().find(">z</text>"), std::string::npos);
  }
  {
    OwnedMemory memory;
    HTMLConverter html =
        HTMLConverter::with_debug(std::move(memory.writer), "utf-8", 1, std::nullopt, 1);
    html.receive_layout(deep_page(kDepth));
    EXPECT_EQ(count(memory.out->contents(), "</div>"), std::size_t{kDepth} + 1);  // + anchor
    EXPECT_EQ(count(memory.out->contents(), "border: red"), std::size_t{kDepth});
  }
  {
    OwnedMemory memory;
    HOCRConverter hocr(std::move(memory.writer), "utf-8", 1, std::nullopt);
    hocr.receive_layout(deep_page(kDepth));
    EXPECT_NE(memory.out->contents().find(">z</span></div>\n"), std::string::npos);
  }
}

TEST(ConverterDepthTest, WriterFailuresLoseOnlyTheirPiece) {
  // The converters themselves ignore failures; a writer that reports them keeps them (the
  // Python file writer does).
  auto writer = std::make_unique<FailingWriter>(std::vector<int>{1, 3});
  FailingWriter* out = writer.get();
  XMLConverter xml(std::move(writer), "utf-8", 1, std::nullopt);
  xml.receive_layout(page_of(1, {0, 0, 1, 1}, {}));
  xml.close();
  xml.flush();
  EXPECT_EQ(out->written, "<pages>\n</page>\n</pages>\n");
  EXPECT_EQ(out->attempts, 5);
}

}  // namespace
}  // namespace kordune
