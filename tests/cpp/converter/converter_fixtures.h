// Small layout pages for the converter tests, built directly from the layout types.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/interp/byte_writer.h"
#include "core/layout/types/item.h"

namespace kordune::testing {

// A character whose size is its box height.
inline LTChar glyph(const PlaneBox& box, std::string text, std::string font = "F1") {
  return LTCharBuilder(box, std::move(text), std::move(font), box[3] - box[1]).build();
}

inline TextLineElement anno(std::string text) { return LTAnno(std::move(text)); }

// A line over the elements; its box is the union of the characters' boxes.
template <class Line = LTTextLineHorizontal>
Line line_of(std::vector<TextLineElement> elements) {
  Line line(0.1);
  for (TextLineElement& element : elements) {
    if (const LTChar* ch = element.get_if<LTChar>()) line.component.extend(ch->bbox());
    line.add_element(std::move(element));
  }
  return line;
}

// Characters one after another on the baseline y0, each `width` wide and `height` high, from
// the code points of `text` (UTF-8), ending with a line end.
inline std::vector<TextLineElement> run(const std::string& text, double x0, double y0,
                                        double width = 6, double height = 10,
                                        const std::string& font = "F1") {
  std::vector<TextLineElement> elements;
  double x = x0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    LTChar ch = glyph({x, y0, x + width, y0 + height}, text.substr(i, n), font);
    elements.emplace_back(std::move(ch));
    x += width;
    i += n;
  }
  elements.push_back(anno("\n"));
  return elements;
}

template <class Box = LTTextBoxHorizontal, class Line>
Box box_of(std::int32_t index, std::vector<Line> lines) {
  Box box;
  for (Line& line : lines) box.add(std::move(line));
  box.index = index;
  return box;
}

// The figure's box is (x, y, x + w, y + h).
inline LTFigure figure_of(std::string name, const PlaneBox& rect, std::vector<LTItem> items) {
  LTFigure figure(std::move(name), rect, Matrix{});
  for (LTItem& item : items) figure.add(std::move(item));
  return figure;
}

inline LTPage page_of(std::int32_t pageid, const PlaneBox& bbox, std::vector<LTItem> items,
                      double rotate = 0.0) {
  LTPage page(pageid, bbox, rotate);
  for (LTItem& item : items) page.add(std::move(item));
  return page;
}

inline LTCurve curve_of(std::vector<Point> pts, double linewidth = 1.0) {
  return LTCurve(linewidth, std::move(pts), true, false, false, std::nullopt, std::nullopt);
}

inline LTImage image_of(std::string name, const PlaneBox& box) {
  return LTImage(std::move(name), box, {std::nullopt, std::nullopt}, false, 8, {"DeviceRGB"});
}

// A memory writer that the converter owns, with a pointer to read it back.
struct OwnedMemory {
  std::unique_ptr<MemoryWriter> writer = std::make_unique<MemoryWriter>();
  MemoryWriter* out = writer.get();
};

}  // namespace kordune::testing
