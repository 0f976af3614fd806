// Renders a page made from arbitrary bytes with the HTML, hOCR and XML converters. Each 4-byte
// record adds one item: the first byte chooses what (a loose character, a text line or box of
// the next characters, a figure opening or closing, a graphic, an image, a text group over the
// last boxes), the others give its coordinates and texts from tables of markup, controls,
// right-to-left letters and broken UTF-8. With stripcontrol the XML and the hOCR must hold only
// characters XML allows, and the XML's elements must be balanced.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter/detail/markup_text.h"
#include "core/converter/hocr_converter.h"
#include "core/converter/html_converter.h"
#include "core/converter/xml_converter.h"

namespace {
using namespace kordune;
constexpr std::size_t kMaxInput = 1 << 14;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kTexts[] = {"a", "<", "&", "\"", "'", " ", "\n", "\x01", "\x0b", "\u05D0",
                              "\u0627", "\uFEFB", "\uFFFE", "\xED\xA0\x80", "\xFF", "",
                              "ab", "\u202E", "\t", "]]>"};
const char* const kFonts[] = {"F1", "AB+Bold", "x\"><script>", "+", "Italic\x01", "\xC3"};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

double coordinate(std::uint8_t byte) {
  return byte == 0x80 ? kNaN : static_cast<std::int8_t>(byte) * 4.0;
}

LTChar make_char(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const double x = coordinate(a), y = coordinate(b);
  return LTCharBuilder({x, y, x + 5, y + 10}, kTexts[c % 20], kFonts[(c / 20) % 6], 10).build();
}

std::size_t count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (auto pos = text.find(piece); pos != text.npos; pos = text.find(piece, pos + 1)) ++n;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  LTPage page(1, {0, 0, 612, 792}, 0);
  std::vector<LTFigure> open;  // figures being filled, innermost last
  std::vector<TextBoxType> boxes;
  auto add = [&](LTItem item) {
    if (open.empty()) page.add(std::move(item)); else open.back().add(std::move(item));
  };
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const std::uint8_t op = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
    LTTextLineHorizontal line(0.1);
    for (int k = 0; k < (a % 4) + 1; ++k) line.add_element(make_char(b + k * 5, c, a + k));
    line.add_element(LTAnno(op & 0x80 ? "\n" : " "));
    line.component = LTComponent(PlaneBox{coordinate(b), coordinate(c), 50, 50});
    switch (op % 8) {
      case 0: add(make_char(a, b, c)); break;
      case 1: add(TextLineType(std::move(line))); break;
      case 2: {
        LTTextBoxHorizontal box;
        box.add(std::move(line));
        box.index = static_cast<std::int8_t>(a);
        boxes.emplace_back(box);
        add(TextBoxType(std::move(box)));
        break;
      }
      case 3: open.emplace_back(kTexts[a % 20], PlaneBox{coordinate(b), coordinate(c), 9, 9},
                                Matrix{}); break;
      case 4:
        if (!open.empty()) {
          LTFigure done = std::move(open.back());
          open.pop_back();
          add(LTItem(std::move(done)));
        }
        break;
      case 5: add(LTCurve(coordinate(a), {{coordinate(b), 0}, {0, coordinate(c)}}, true, false,
                          false, std::nullopt, std::nullopt)); break;
      case 6: add(LTImage(kTexts[a % 20], {0, 0, coordinate(b), coordinate(c)}, {}, false, 8, {}));
              break;
      case 7: {
        // The last few boxes, so that the groups stay linear in the input.
        const std::size_t first = boxes.size() > 8 ? boxes.size() - 8 : 0;
        std::vector<TextGroupElement> elements(boxes.begin() + first, boxes.end());
        if (!page.container.groups) page.container.groups.emplace();
        page.container.groups->emplace_back(std::move(elements), (a & 1) != 0);
        break;
      }
    }
  }
  while (!open.empty()) {
    LTFigure done = std::move(open.back());
    open.pop_back();
    add(LTItem(std::move(done)));
  }
  const bool exact = size > 0 && (data[0] & 0x40);
  auto html_out = std::make_unique<MemoryWriter>();
  HTMLConverter html = HTMLConverter::with_debug(std::move(html_out), "<", 1, std::nullopt, 1);
  if (exact) html.set_layoutmode("exact");
  html.receive_layout(page);
  html.close();
  HOCRConverter hocr(std::make_unique<MemoryWriter>(), "utf-8", 1, std::nullopt);
  hocr.receive_layout(page);
  hocr.close();
  auto hocr_out = std::make_unique<MemoryWriter>();
  const MemoryWriter* hocr_text = hocr_out.get();
  HOCRConverter strict_hocr = HOCRConverter::with_options(std::move(hocr_out), "u\x01tf-8", 1,
                                                          std::nullopt, true);
  strict_hocr.receive_layout(page);
  strict_hocr.close();
  require(converter_detail::keep_xml_chars(hocr_text->contents()) == hocr_text->contents());
  auto xml_out = std::make_unique<MemoryWriter>();
  const MemoryWriter* xml_text = xml_out.get();
  XMLConverter xml = XMLConverter::with_options(std::move(xml_out), "u\x01tf-8", 1, std::nullopt,
                                                true);
  xml.receive_layout(std::move(page));
  xml.close();
  const std::string& out = xml_text->contents();
  require(converter_detail::keep_xml_chars(out) == out);
  require(count(out, "<figure ") == count(out, "</figure>"));
  require(count(out, "<textgroup ") == count(out, "</textgroup>"));
  require(count(out, "<textline ") == count(out, "</textline>"));
  return 0;
}
