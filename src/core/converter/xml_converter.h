// XMLConverter: renders analysed pages as one XML document that mirrors the layout tree: a
// `pages` root, a `page` element per page with its text boxes, lines, characters (`text`),
// figures, images and graphics, and a `layout` section with the text groups when the page has
// them. The characters of a line come in display order for right-to-left scripts.
//
// With `stripcontrol` set the output is well-formed XML 1.0: every value written (texts, font and
// figure names, the codec) keeps only the characters XML allows. Without it, only the markup
// characters are escaped.
//
// Writer failures are ignored, as in the other converters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/converter/markup_output.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"

namespace kordune {

class XMLConverter : public MarkupOutput {
 public:
  // Writes the XML declaration (naming `codec` when it is not empty) and the root's start tag.
  XMLConverter(std::unique_ptr<ByteWriter> outfp, std::string codec, std::int32_t pageno,
               std::optional<LAParams> laparams);
  // As the constructor, with `stripcontrol` in force from the declaration on.
  static XMLConverter with_options(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                   std::int32_t pageno, std::optional<LAParams> laparams,
                                   bool stripcontrol);

  void set_stripcontrol(bool stripcontrol) { stripcontrol_ = stripcontrol; }

  void receive_layout(const LTPage& page);
  // Writes the root's end tag; nothing stops later output.
  void write_footer();
  void close() { write_footer(); }

 private:
  XMLConverter(std::unique_ptr<ByteWriter> outfp, std::string codec, std::int32_t pageno,
               std::optional<LAParams> laparams, bool stripcontrol);

  void write_text(std::string_view text);
  // `value` escaped; with stripcontrol, only the characters XML allows.
  std::string escaped(std::string_view value) const;
  void render_leaf(const LTItem& item);
  void render_char(const LTChar& ch);
  void render_anno(const LTAnno& anno);
  void render_element(const TextLineElement& element);
  template <class Line>
  void render_line(const Line& line);
  void render_line_elements(std::span<const TextLineElement> elements);
  void show_groups(const std::vector<LTTextGroup>& groups);

  bool stripcontrol_ = false;
};

}  // namespace kordune
