/*
 * Writes pages as hOCR, grouping characters into words as they arrive. The constructor writes the
 * document head, receive_layout writes one page, and close ends the document, so they must run in
 * that order. Within a page, characters collect in the working_ fields while within_chars_ is set;
 * a change of font, baseline or size, a blank, an annotation or the edge of a line, block or page
 * makes write_word emit them as one element. Boxes are flipped against page_y1_, since hOCR
 * measures y from the top.
 */
#include "core/converter/hocr_converter.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cmath>
#include <utility>
#include <variant>

#include "core/converter/detail/item_walk.h"
#include "core/converter/detail/markup_text.h"
#include "core/layout/bidi.h"
#include "core/utils/debug_format.h"
#include "core/utils/text.h"

namespace kordune {
namespace {

using converter_detail::trunc_to_i32;

// Where the first character of `text` at or after `i` that is not Unicode white space begins
// (the end when there is none); a byte that is not well-formed UTF-8 counts as no white space.
std::size_t skip_white_space(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const Utf8Char c = next_utf8_char(text.substr(i));
    // The sign is tested first, so the ICU lookup is not handed the negative code of an ill-formed
    // byte.
    if (c.code < 0 || !u_isUWhiteSpace(c.code)) break;
    i += c.length;
  }
  return i;
}

// Empty text counts as blank.
bool is_blank(std::string_view text) { return skip_white_space(text, 0) == text.size(); }

// `text` without the white space at either end.
std::string_view trim_white_space(std::string_view text) {
  text.remove_prefix(skip_white_space(text, 0));
  // The end of the last character that is not white space.
  std::size_t end = 0;
  // Scans forward because UTF-8 characters vary in length; `end` moves only past characters to
  // keep, so inner spaces survive: "a b  " gives "a b".
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = next_utf8_char(text.substr(pos));
    pos += c.length;
    if (c.code < 0 || !u_isUWhiteSpace(c.code)) end = pos;
  }
  return text.substr(0, end);
}

}  // namespace

HOCRConverter::HOCRConverter(std::unique_ptr<ByteWriter> outfp, std::string codec,
                             std::int32_t pageno, std::optional<LAParams> laparams)
    : HOCRConverter(std::move(outfp), std::move(codec), pageno, std::move(laparams), false) {}

HOCRConverter::HOCRConverter(std::unique_ptr<ByteWriter> outfp, std::string codec,
                             std::int32_t pageno, std::optional<LAParams> laparams,
                             bool stripcontrol)
    : MarkupOutput(std::move(outfp), std::move(codec), pageno, std::move(laparams)),
      stripcontrol_(stripcontrol) {
  // The codec is the caller's text: escaped, so that it cannot end the attribute.
  if (codec_.empty()) {
    write("<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en'>\n");
  } else {
    write(fmt::format(
        "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en' charset='{}'>\n",
        converter_detail::markup_value(codec_, stripcontrol_)));
  }
  write("<head>\n");
  write("<title></title>\n");
  write("<meta http-equiv='Content-Type' content='text/html;charset=utf-8' />\n");
  write("<meta name='ocr-system' content='kordune' />\n");
  write("  <meta name='ocr-capabilities' content='ocr_page ocr_block ocr_line ocrx_word'/>\n");
  write("</head>\n");
  write("<body>\n");
}

HOCRConverter HOCRConverter::with_options(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                          std::int32_t pageno, std::optional<LAParams> laparams,
                                          bool stripcontrol) {
  return HOCRConverter(std::move(outfp), std::move(codec), pageno, std::move(laparams),
                       stripcontrol);
}

void HOCRConverter::receive_layout(const LTPage& page) {
  // Must be set before the first bbox_repr call, which subtracts from it.
  page_y1_ = page.y1();
  write(fmt::format("<div class='ocr_page' id='{}' title='{}'>\n", page.pageid, bbox_repr(page)));
  converter_detail::walk_items(
      page.container.items,
      [&](const LTItem& item) -> std::optional<std::span<const LTItem>> {
        // Figures and nested pages have no element of their own: their items are rendered in
        // place.
        if (const LTFigure* figure = item.figure()) {
          return std::span<const LTItem>(figure->container.items);
        }
        if (const LTPage* nested = item.page()) {
          // page_y1_ stays that of the outer page, so boxes inside a nested page are flipped
          // against the outer one.
          return std::span<const LTItem>(nested->container.items);
        }
        render_leaf(item);
        return std::nullopt;
      },
      [](const LTItem&) {});
  end_word();  // a word of loose characters belongs to this page
  write("</div>\n");
  // Only a running count: the element's id above comes from page.pageid.
  pageno_ = converter_detail::next_pageno(pageno_);
}

void HOCRConverter::render_leaf(const LTItem& item) {
  switch (item.kind()) {
    case LTItemKind::Char:
      process_char(*item.get_if<LTChar>());
      break;
    case LTItemKind::Anno:
      process_anno(*item.get_if<LTAnno>());
      break;
    case LTItemKind::TextLine:
      // The line variants share one template, so the visitor just passes on the concrete type.
      std::visit([&](const auto& line) { render_line(line); },
                 item.get_if<TextLineType>()->value());
      break;
    case LTItemKind::TextBox: {
      const TextBoxType& box = *item.get_if<TextBoxType>();
      end_word();  // a word of loose characters does not belong to the block
      write(fmt::format("<div class='ocr_block' id='{}' title='{}'>\n", box.index(),
                        bbox_repr(box)));
      std::visit(
          [&](const auto& typed) {
            for (const auto& line : typed.lines) render_line(line);
          },
          box.value());
      // No word can be open here, because render_line finishes its own.
      write("</div>\n");
      break;
    }
    case LTItemKind::Curve:
    case LTItemKind::Line:
    case LTItemKind::Rect:
    case LTItemKind::Image:
    case LTItemKind::Figure:  // walked by receive_layout
    case LTItemKind::Page:
      break;
  }
}

template <class Line>
void HOCRConverter::render_line(const Line& line) {
  end_word();  // a word of loose characters does not belong to the line
  write(fmt::format("<span class='ocr_line' title='{}'>", bbox_repr(line)));
  for (const TextLineElement& element : line.elements) {
    if (const LTChar* ch = element.get_if<LTChar>()) {
      process_char(*ch);
    } else {
      process_anno(*element.get_if<LTAnno>());
    }
  }
  end_word();  // the line's last word, when no line end followed it
  write("</span>\n");
}

void HOCRConverter::process_char(const LTChar& ch) {
  // With no word open, even a blank starts one; trimming in write_word removes it if other
  // characters follow.
  if (!within_chars_) {
    start_word(ch);
    return;
  }
  if (is_blank(ch.text)) {
    // The blank ends the word and is written after its element, not inside it. write_word also
    // clears within_chars_, so the next character starts afresh.
    write_word();
    write_text(ch.text);
    return;
  }
  // The tolerance absorbs rounding: a size of 12.0005 continues a word of size 12, while 12.01
  // starts a new one. As the tests are negated, a NaN difference counts as no change.
  const bool continues = ch.fontname() == working_font_ &&
                         !(std::abs(working_y0_ - ch.y0()) > 0.001) &&
                         !(std::abs(working_size_ - ch.size) > 0.001);
  if (continues) {
    working_text_ += ch.text;
    // Only the right edge grows; the other three edges stay those of the first character.
    working_x1_ = ch.x1();
    return;
  }
  write_word();
  start_word(ch);
}

void HOCRConverter::process_anno(const LTAnno& anno) {
  // The pending word has to go out first, or the annotation's text would come before it.
  end_word();
  write_text(anno.text);
}

// Overwrites the working_ fields, so any open word must have been written already.
void HOCRConverter::start_word(const LTChar& ch) {
  within_chars_ = true;
  working_text_ = ch.text;
  working_x0_ = ch.x0();
  working_y0_ = ch.y0();
  working_x1_ = ch.x1();
  working_y1_ = ch.y1();
  working_font_ = ch.fontname();
  working_size_ = ch.size;
}

void HOCRConverter::end_word() {
  // The guard matters because write_word does not empty working_text_: calling it with no word
  // open would write the previous word again.
  if (within_chars_) write_word();
}

void HOCRConverter::write_word() {
  if (!working_text_.empty()) {
    std::string style;
    // Plain, case-sensitive substring tests, so a name containing "BoldItalic" gets both styles.
    if (working_font_.find("Italic") != std::string::npos) style += "font-style: italic; ";
    if (working_font_.find("Bold") != std::string::npos) style += "font-weight: bold; ";
    // The final text is filtered, after trimming and reordering.
    const std::string text = converter_detail::markup_value(
        reorder_text_for_output(trim_white_space(working_text_)), stripcontrol_);
    const std::string font = converter_detail::markup_value(working_font_, stripcontrol_);
    const std::string size = plain_real(working_size_);
    write(fmt::format("<span style='font:\"{}\"; font-size:{}; {}' class='ocrx_word' "
                      "title='{}; x_font {}; x_fsize {}'>{}</span>",
                      font, size, style,
                      bbox_repr(working_x0_, working_y0_, working_x1_, working_y1_), font, size,
                      text));
  }
  // Cleared even when the text was empty and nothing was written.
  within_chars_ = false;
}

// Ends the body and the document, so no page may be received afterwards.
void HOCRConverter::close() {
  end_word();
  write("<!-- comment in the following line to debug -->\n");
  write("<!--script src='hocr-viewer.js'></script--></body></html>\n");
}

void HOCRConverter::write_text(std::string_view text) {
  if (stripcontrol_) {
    write(converter_detail::keep_xml_chars(text));
  } else {
    write(text);
  }
}

std::string HOCRConverter::bbox_repr(double x0, double y0, double x1, double y1) const {
  // The flip makes the upper edge y1 the smaller value: on a page with y1 = 792, a box 72.9, 700,
  // 100, 712 becomes "bbox 72 80 100 92".
  return fmt::format("bbox {} {} {} {}", trunc_to_i32(x0), trunc_to_i32(page_y1_ - y1),
                     trunc_to_i32(x1), trunc_to_i32(page_y1_ - y0));
}

}  // namespace kordune
