/*
 * Turns laid-out pages into HTML by converting page coordinates, whose y grows upward, into CSS
 * offsets from the top of one long document. The constructor writes the head, each receive_layout
 * call appends a page, and close adds the links and closing tags, so the calls must come in that
 * order. All pages share yoffset_, which has to be moved on before anything of a page is placed.
 * The two colour maps also act as filters: a frame or positioned text whose key is absent from its
 * map is not written.
 */
#include "core/converter/html_converter.h"

#include <fmt/format.h>

#include <utility>

#include "core/converter/detail/item_walk.h"
#include "core/converter/detail/markup_text.h"
#include "core/utils/text.h"

namespace kordune {

using converter_detail::trunc_to_i32;

HTMLConverter::HTMLConverter(std::unique_ptr<ByteWriter> outfp, std::string codec,
                             std::int32_t pageno, std::optional<LAParams> laparams)
    : MarkupOutput(std::move(outfp), std::move(codec), pageno, std::move(laparams)),
      rect_colors_(default_rect_colors()),
      text_colors_(default_text_colors()) {
  write("<html><head>\n");
  // The codec is the caller's text: escaped, so that it cannot end the attribute.
  if (codec_.empty()) {
    // An empty codec leaves the charset out altogether instead of writing an empty one.
    write("<meta http-equiv=\"Content-Type\" content=\"text/html\">\n");
  } else {
    write(fmt::format("<meta http-equiv=\"Content-Type\" content=\"text/html; charset={}\">\n",
                      enc(codec_)));
  }
  write("</head><body>\n");
}

HTMLConverter HTMLConverter::with_debug(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                        std::int32_t pageno, std::optional<LAParams> laparams,
                                        std::int32_t debug) {
  HTMLConverter converter(std::move(outfp), std::move(codec), pageno, laparams);
  // Replacing the maps after construction is enough, because the head already written uses no
  // colours.
  if (debug > 0) {
    converter.rect_colors_ = debug_rect_colors();
    converter.text_colors_ = debug_text_colors();
  }
  return converter;
}

HTMLConverter HTMLConverter::with_options(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                          std::int32_t pageno, std::optional<LAParams> laparams,
                                          double scale, double fontscale) {
  HTMLConverter converter(std::move(outfp), std::move(codec), pageno, laparams);
  converter.scale_ = scale;
  converter.fontscale_ = fontscale;
  return converter;
}

HtmlColorMap HTMLConverter::default_rect_colors() {
  // Keys missing here, such as "textbox" and "textgroup", keep those frames out of normal output
  // even though the rendering code asks for them on each page.
  return {{"curve", "black"}, {"page", "gray"}};
}

HtmlColorMap HTMLConverter::default_text_colors() { return {{"char", "black"}}; }

HtmlColorMap HTMLConverter::debug_rect_colors() {
  HtmlColorMap colors = default_rect_colors();
  // insert leaves existing keys alone, so the default colours stay and these kinds are added to
  // them.
  colors.insert({{"figure", "yellow"}, {"textline", "magenta"}, {"textbox", "cyan"},
                 {"textgroup", "red"}});
  return colors;
}

HtmlColorMap HTMLConverter::debug_text_colors() {
  HtmlColorMap colors = default_text_colors();
  // This entry is what makes the box numbers from render_leaf visible; the default map has no
  // "textbox" colour.
  colors.insert({"textbox", "blue"});
  return colors;
}

void HTMLConverter::receive_layout(const LTPage& page) {
  // Moves the origin to where y = 0 of this page falls, so it must run before any top_of call.
  // With the initial 50 and a page whose y1 is 800 it becomes 850, which puts the page's top at
  // 850 - 800 = 50. The margin added at the end makes it 900, so the top of the next page lands at
  // 900.
  yoffset_ += page.y1();
  place_border("page", page);
  if (showpageno_) {
    write(fmt::format("<div style=\"position:absolute; top:{}px;\"><a name=\"{}\">Page {}</a>"
                      "</div>\n",
                      top_of(page.y1()), page.pageid, page.pageid));
  }
  converter_detail::walk_items(
      page.container.items,
      [&](const LTItem& item) -> std::optional<std::span<const LTItem>> {
        // A figure opens a div and hands its items to the walk, and the last callback closes that
        // div once they are done. Other items return nothing and are complete after render_leaf.
        if (const LTFigure* figure = item.figure()) {
          begin_div("figure", figure->x0(), figure->y1(), figure->width(), figure->height(),
                    "lr-tb");
          return std::span<const LTItem>(figure->container.items);
        }
        render_leaf(item);
        return std::nullopt;
      },
      [&](const LTItem&) { end_div(); });
  // Groups are optional, and their frames appear only when the colour map has a "textgroup" entry.
  if (page.container.groups) show_groups(*page.container.groups);
  pageno_ = converter_detail::next_pageno(pageno_);
  yoffset_ += pagemargin_;
}

void HTMLConverter::render_leaf(const LTItem& item) {
  const bool exact = layoutmode_ == "exact";
  switch (item.kind()) {
    case LTItemKind::Char: {
      const LTChar& ch = *item.get_if<LTChar>();
      if (exact) {
        place_border("char", ch);
        place_text("char", ch.text, ch.x0(), ch.y1(), ch.size);
      } else {
        // In normal mode a loose character is written inline with its font and size but no
        // coordinates, so its place follows from the order of output.
        put_text(ch.text, make_compat_str(ch.fontname()), ch.size);
      }
      break;
    }
    case LTItemKind::Anno:
      write_text(item.get_if<LTAnno>()->text);
      break;
    case LTItemKind::Curve:
      place_border("curve", *item.get_if<LTCurve>());
      break;
    case LTItemKind::Image:
      place_image(*item.get_if<LTImage>());
      break;
    case LTItemKind::TextLine:
      place_border("textline", *item.get_if<TextLineType>());
      break;
    case LTItemKind::TextBox: {
      const TextBoxType& box = *item.get_if<TextBoxType>();
      place_border("textbox", box);
      // Widened before the addition, so that a 32-bit index at its maximum cannot overflow. Box
      // index 0 is labelled 1.
      const std::int64_t label = static_cast<std::int64_t>(box.index()) + 1;
      // The 20 is an unscaled size like any other: font_size_of still applies both scale factors
      // to it.
      place_text("textbox", std::to_string(label), box.x0(), box.y1(), 20);
      if (!exact) {
        begin_div("textbox", box.x0(), box.y1(), box.width(), box.height(),
                  box.is_vertical() ? "tb-rl" : "lr-tb");
        write_text(box.get_text());
        end_div();
      }
      break;
    }
    // Straight lines and rectangles produce no output; of the vector graphics only curves get a
    // frame.
    case LTItemKind::Line:
    case LTItemKind::Rect:
    case LTItemKind::Figure:  // walked by receive_layout
    case LTItemKind::Page:    // a nested page is not drawn
      break;
  }
}

void HTMLConverter::show_groups(const std::vector<LTTextGroup>& groups) {
  // Only the groups' frames: their boxes were drawn as page items.
  converter_detail::walk_groups(
      groups, [&](const LTTextGroup& group) { place_border("textgroup", group); },
      [](const LTTextGroup&) {}, [](const TextBoxType&) {});
}

void HTMLConverter::write_footer() {
  std::string links;
  // The bound is exclusive because pageno_ has already moved past the last page: at 4 the links
  // are 1, 2 and 3. At 1 or below the list stays empty, but the div and closing tags are still
  // written. The div sits at the top of the document, in the space the initial yoffset_ leaves
  // above the first page.
  for (std::int64_t j = 1; j < pageno_; ++j) {
    if (j > 1) links += ", ";
    links += fmt::format("<a href=\"#{}\">{}</a>", j, j);
  }
  write(fmt::format("<div style=\"position:absolute; top:0px;\">Page: {}</div>\n", links));
  write("</body></html>\n");
}

void HTMLConverter::write_text(std::string_view text) { write(enc(std::string(text))); }

void HTMLConverter::place_rect(std::string_view key, double x, double y, double w, double h) {
  const auto color = rect_colors_.find(std::string(key));
  if (color == rect_colors_.end()) return;
  // CSS boxes grow downward from their top edge, so y must be the upper edge (y1) of the item, not
  // y0.
  write(fmt::format("<span style=\"position:absolute; border: {} {}px solid; left:{}px; top:{}px; "
                    "width:{}px; height:{}px;\"></span>\n",
                    color->second, 1, left_of(x), top_of(y), length_of(w), length_of(h)));
}

void HTMLConverter::place_image(const LTImage& image) {
  // Only a reference by name is written here; the image data itself does not pass through this
  // class.
  write(fmt::format("<img src=\"{}\" border=\"{}\" style=\"position:absolute; left:{}px; "
                    "top:{}px;\" width=\"{}\" height=\"{}\" />\n",
                    enc(image.name), 1, left_of(image.x0()), top_of(image.y1()),
                    length_of(image.width()), length_of(image.height())));
}

void HTMLConverter::place_text(std::string_view key, std::string_view text, double x, double y,
                               double size) {
  const auto color = text_colors_.find(std::string(key));
  if (color == text_colors_.end()) return;
  write(fmt::format("<span style=\"position:absolute; color:{}; left:{}px; top:{}px; "
                    "font-size:{}px;\">",
                    color->second, left_of(x), top_of(y), font_size_of(size)));
  write_text(text);
  write("</span>\n");
}

void HTMLConverter::begin_div(std::string_view key, double x, double y, double w, double h,
                              std::string_view writing_mode) {
  write(fmt::format("<div style=\"position:absolute; border: {} {}px solid; writing-mode:{}; "
                    "left:{}px; top:{}px; width:{}px; height:{}px;\">",
                    key, 1, writing_mode, left_of(x), top_of(y), length_of(w), length_of(h)));
}

void HTMLConverter::end_div() { write("</div>"); }

void HTMLConverter::put_text(std::string_view text, std::string_view fontname, double size) {
  // Drops the subset tag PDF puts before embedded font names: "ABCDEF+Helvetica" gives
  // "Helvetica". The search runs from the end, so only what follows the last plus sign is kept,
  // and a name without one is used whole.
  const std::size_t plus = fontname.rfind('+');
  const std::string_view family = plus == std::string_view::npos ? fontname
                                                                  : fontname.substr(plus + 1);
  // The family comes from the PDF's font name: escaped, so that it cannot end the attribute.
  write(fmt::format("<span style=\"font-family: {}; font-size:{}px\">", enc(std::string(family)),
                    font_size_of(size)));
  write_text(text);
  write("</span>");
}

std::int32_t HTMLConverter::left_of(double x) const { return trunc_to_i32(x * scale_); }

std::int32_t HTMLConverter::top_of(double y) const {
  // The flip happens in unscaled units and the scale is applied last, so page margins scale with
  // the content. With yoffset_ 850, y 800 and scale 2 the result is 100.
  return trunc_to_i32((yoffset_ - y) * scale_);
}

std::int32_t HTMLConverter::length_of(double length) const {
  return trunc_to_i32(length * scale_);
}

std::int32_t HTMLConverter::font_size_of(double size) const {
  // The font scale multiplies the page scale and does not replace it: size 10 at scale 2 and font
  // scale 0.5 stays 10.
  return trunc_to_i32(size * scale_ * fontscale_);
}

}  // namespace kordune
