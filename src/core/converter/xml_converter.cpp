/*
 * Writes laid-out pages as nested XML elements, with boxes and text as values. The constructor
 * opens the root element, each receive_layout call writes one complete page element, and
 * write_footer closes the root, so it has to come once, after the last page. Within a text line
 * the elements may be written in a different order than stored: the line's text is reordered for
 * display and the helpers at the top map that result back to whole elements, so that each
 * character keeps its own font and box.
 */
#include "core/converter/xml_converter.h"

#include <fmt/format.h>

#include <deque>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/converter/detail/item_walk.h"
#include "core/converter/detail/markup_text.h"
#include "core/layout/bidi.h"
#include "core/utils/text.h"

namespace kordune {
namespace {

using converter_detail::rect_of;
using converter_detail::trunc_to_i32;

// The characters of `text` as byte ranges; an ill-formed sequence is one unit with code -1.
struct CharUnit {
  // Half-open byte offsets into the text that was split, so end - start is the length of the unit.
  std::size_t start;
  std::size_t end;
  std::int32_t code;
};

std::vector<CharUnit> char_units(std::string_view text) {
  std::vector<CharUnit> units;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = next_utf8_char(text.substr(i));
    units.push_back(CharUnit{i, i + c.length, c.code});
    // The loop relies on a decoded length of at least 1, also for ill-formed bytes; a length of 0
    // would never advance.
    i += c.length;
  }
  return units;
}

// The one Unicode scalar value `text` consists of, or nothing.
std::optional<std::int32_t> single_char(std::string_view text) {
  std::vector<CharUnit> units = char_units(text);
  // Empty text, a ligature spelled as two letters and an ill-formed byte all give nothing, which
  // makes visual_order give up on the line.
  if (units.size() != 1 || units[0].code < 0) return std::nullopt;
  return units[0].code;
}

std::string reversed_by_char(std::string_view text) {
  std::vector<CharUnit> units = char_units(text);
  std::string out;
  out.reserve(text.size());
  for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
    // Whole units are copied, so the bytes inside a multi-byte character keep their order and the
    // result remains as well-formed as the input.
    out.append(text.substr(unit->start, unit->end - unit->start));
  }
  return out;
}

// The content elements in the order of `visual`, when every element is one character and the
// characters of `visual` use each element exactly once; otherwise nothing.
std::optional<std::vector<std::size_t>> visual_order(std::span<const TextLineElement> elements,
                                                     std::string_view visual) {
  // Maps each character to the indices of the elements that hold it, in stored order, so repeated
  // characters are used one by one. For elements a, b, a, c and the visual text "caba" the order
  // is 3, 0, 1, 2: the first a shown takes the first a stored.
  std::unordered_map<std::int32_t, std::deque<std::size_t>> queues;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::optional<std::int32_t> c = single_char(elements[i].get_text());
    if (!c) return std::nullopt;
    queues[*c].push_back(i);
  }
  std::vector<std::size_t> order;
  order.reserve(elements.size());
  for (const CharUnit& unit : char_units(visual)) {
    auto queue = queues.find(unit.code);
    // Fails when the visual text has a character that no unused element supplies, for instance a
    // closing bracket where the elements hold only an opening one.
    if (unit.code < 0 || queue == queues.end() || queue->second.empty()) return std::nullopt;
    order.push_back(queue->second.front());
    queue->second.pop_front();
  }
  // A shorter order means that some elements do not occur in the visual text; using it would drop
  // them from the output.
  if (order.size() != elements.size()) return std::nullopt;
  return order;
}

}  // namespace

XMLConverter::XMLConverter(std::unique_ptr<ByteWriter> outfp, std::string codec,
                           std::int32_t pageno, std::optional<LAParams> laparams)
    : XMLConverter(std::move(outfp), std::move(codec), pageno, laparams, false) {}

XMLConverter::XMLConverter(std::unique_ptr<ByteWriter> outfp, std::string codec,
                           std::int32_t pageno, std::optional<LAParams> laparams,
                           bool stripcontrol)
    : MarkupOutput(std::move(outfp), std::move(codec), pageno, std::move(laparams)),
      stripcontrol_(stripcontrol) {
  // The codec is the caller's text: escaped, so that it cannot end the attribute.
  if (codec_.empty()) {
    write("<?xml version=\"1.0\" ?>\n");
  } else {
    // escaped reads stripcontrol_, which is why the flag is a constructor argument set in the
    // initialiser list: setting it afterwards would be too late for this line.
    write(fmt::format("<?xml version=\"1.0\" encoding=\"{}\" ?>\n", escaped(codec_)));
  }
  write("<pages>\n");
}

XMLConverter XMLConverter::with_options(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                        std::int32_t pageno, std::optional<LAParams> laparams,
                                        bool stripcontrol) {
  return XMLConverter(std::move(outfp), std::move(codec), pageno, laparams, stripcontrol);
}

void XMLConverter::receive_layout(const LTPage& page) {
  write(fmt::format("<page id=\"{}\" bbox=\"{}\" rotate=\"{}\">\n", page.pageid,
                    bbox2str(rect_of(page.box())), trunc_to_i32(page.rotate)));
  converter_detail::walk_items(
      page.container.items,
      [&](const LTItem& item) -> std::optional<std::span<const LTItem>> {
        if (const LTFigure* figure = item.figure()) {
          write(fmt::format("<figure name=\"{}\" bbox=\"{}\">\n", escaped(figure->name),
                            bbox2str(rect_of(figure->box()))));
          return std::span<const LTItem>(figure->container.items);
        }
        render_leaf(item);
        return std::nullopt;
      },
      [&](const LTItem&) { write("</figure>\n"); });
  // The group tree comes after the page's items and repeats its text boxes only as empty elements,
  // whose id matches the full textbox element written earlier.
  if (page.container.groups) {
    write("<layout>\n");
    show_groups(*page.container.groups);
    write("</layout>\n");
  }
  write("</page>\n");
}

void XMLConverter::render_leaf(const LTItem& item) {
  switch (item.kind()) {
    case LTItemKind::Char:
      render_char(*item.get_if<LTChar>());
      break;
    case LTItemKind::Anno:
      render_anno(*item.get_if<LTAnno>());
      break;
    case LTItemKind::Curve: {
      const LTCurve& curve = *item.get_if<LTCurve>();
      // Only curves list their points; lines and rectangles are reduced to a line width and a box.
      write(fmt::format("<curve linewidth=\"{}\" bbox=\"{}\" pts=\"{}\"/>\n",
                        trunc_to_i32(curve.linewidth), bbox2str(rect_of(curve.box())),
                        curve.get_pts()));
      break;
    }
    case LTItemKind::Line: {
      const LTLine& line = *item.get_if<LTLine>();
      write(fmt::format("<line linewidth=\"{}\" bbox=\"{}\" />\n",
                        trunc_to_i32(line.curve.linewidth), bbox2str(rect_of(line.box()))));
      break;
    }
    case LTItemKind::Rect: {
      const LTRect& rect = *item.get_if<LTRect>();
      write(fmt::format("<rect linewidth=\"{}\" bbox=\"{}\" />\n",
                        trunc_to_i32(rect.curve.linewidth), bbox2str(rect_of(rect.box()))));
      break;
    }
    case LTItemKind::Image: {
      const LTImage& image = *item.get_if<LTImage>();
      write(fmt::format("<image width=\"{}\" height=\"{}\" />\n", trunc_to_i32(image.width()),
                        trunc_to_i32(image.height())));
      break;
    }
    case LTItemKind::TextLine:
      // The stored value is a variant of the line types, and the generic lambda picks the matching
      // render_line instance.
      std::visit([&](const auto& line) { render_line(line); },
                 item.get_if<TextLineType>()->value());
      break;
    case LTItemKind::TextBox: {
      const TextBoxType& box = *item.get_if<TextBoxType>();
      // The third value brings its own leading space, so a horizontal box gets no wmode attribute
      // and no stray blank.
      write(fmt::format("<textbox id=\"{}\" bbox=\"{}\"{}>\n", box.index(),
                        bbox2str(rect_of(box.box())),
                        box.is_vertical() ? " wmode=\"vertical\"" : ""));
      std::visit(
          [&](const auto& typed) {
            for (const auto& line : typed.lines) render_line(line);
          },
          box.value());
      write("</textbox>\n");
      break;
    }
    case LTItemKind::Figure:  // walked by receive_layout
    case LTItemKind::Page:    // a nested page is not written
      break;
  }
}

void XMLConverter::render_char(const LTChar& ch) {
  write(fmt::format("<text font=\"{}\" bbox=\"{}\" size=\"{:.3f}\">", escaped(ch.fontname()),
                    bbox2str(rect_of(ch.box())), ch.size));
  // Presentation forms are normalised only at this point, after the order of the line is settled,
  // because visual_order has to compare the unchanged element texts.
  write_text(normalize_presentation_forms_for_output(ch.text));
  write("</text>\n");
}

void XMLConverter::render_anno(const LTAnno& anno) {
  write("<text>");
  write_text(normalize_presentation_forms_for_output(anno.text));
  write("</text>\n");
}

void XMLConverter::render_element(const TextLineElement& element) {
  if (const LTChar* ch = element.get_if<LTChar>()) {
    render_char(*ch);
  } else {
    // An element is either a character or an annotation; the unchecked dereference depends on
    // there being no third kind.
    render_anno(*element.get_if<LTAnno>());
  }
}

template <class Line>
void XMLConverter::render_line(const Line& line) {
  write(fmt::format("<textline bbox=\"{}\">\n", bbox2str(rect_of(line.box()))));
  render_line_elements(line.elements);
  write("</textline>\n");
}

void XMLConverter::render_line_elements(std::span<const TextLineElement> elements) {
  // The line's trailing line ends stay last whatever the order of the rest.
  std::size_t content_end = elements.size();
  // Only annotations that are exactly a newline are split off. For a, b, newline the content is
  // the first two elements, and the newline is written after them even if they swap places.
  while (content_end > 0) {
    const LTAnno* anno = elements[content_end - 1].get_if<LTAnno>();
    if (!anno || anno->text != "\n") break;
    --content_end;
  }
  const std::span<const TextLineElement> content = elements.first(content_end);
  std::string logical;
  for (const TextLineElement& element : content) logical += element.get_text();
  const std::string visual = reorder_text_per_line(logical);

  // The cases run from exact to approximate. Unchanged text, as in a purely left-to-right line,
  // keeps the stored order and skips the matching. Otherwise elements are matched one by one, and
  // if that fails a fully reversed line is still recognised.
  if (visual == logical) {
    for (const TextLineElement& element : content) render_element(element);
  } else if (std::optional<std::vector<std::size_t>> order = visual_order(content, visual)) {
    for (std::size_t i : *order) render_element(content[i]);
  } else if (!logical.empty() && visual == reversed_by_char(logical)) {
    // Covers lines where an element holds several characters. For elements "ab" and "c" with the
    // visual text "cba", "c" is written first and then "ab", whose own characters stay in stored
    // order.
    for (auto element = content.rbegin(); element != content.rend(); ++element) {
      render_element(*element);
    }
  } else {
    // When no mapping fits, stored order is the fallback: the display order is lost, but each
    // element is still written once.
    for (const TextLineElement& element : content) render_element(element);
  }
  for (const TextLineElement& element : elements.subspan(content_end)) render_element(element);
}

void XMLConverter::show_groups(const std::vector<LTTextGroup>& groups) {
  // The first two callbacks open and close a group around its members, so nested groups become
  // nested elements; the third writes a box as a leaf.
  converter_detail::walk_groups(
      groups,
      [&](const LTTextGroup& group) {
        write(fmt::format("<textgroup bbox=\"{}\">\n", bbox2str(rect_of(group.box()))));
      },
      [&](const LTTextGroup&) { write("</textgroup>\n"); },
      [&](const TextBoxType& box) {
        write(fmt::format("<textbox id=\"{}\" bbox=\"{}\" />\n", box.index(),
                          bbox2str(rect_of(box.box()))));
      });
}

void XMLConverter::write_footer() { write("</pages>\n"); }

void XMLConverter::write_text(std::string_view text) {
  // Callers pass raw text, since escaping happens here; text escaped beforehand would have its
  // ampersands escaped twice.
  write(escaped(text));
}

std::string XMLConverter::escaped(std::string_view value) const {
  // Element text and attribute values share this path, so the control character setting applies to
  // both alike.
  return converter_detail::markup_value(value, stripcontrol_);
}

}  // namespace kordune
