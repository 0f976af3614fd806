// HOCRConverter: renders analysed pages as an XHTML document in the hOCR convention: one
// ocr_page division per page, an ocr_block division per text box, an ocr_line span per text line
// and an ocrx_word span per word, each with its box in top-down integer page coordinates.
//
// Words are built here from the characters: consecutive characters with the same font, baseline
// and size form one word until white space or a virtual character ends it. A word also ends with
// its line, before a new line or block begins, and with its page, so that it is always written
// inside the elements it belongs to.
//
// Writer failures are ignored, as in the other converters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/converter/markup_output.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"

namespace kordune {

class HOCRConverter : public MarkupOutput {
 public:
  // Writes the document head; `codec` only names the encoding there.
  HOCRConverter(std::unique_ptr<ByteWriter> outfp, std::string codec, std::int32_t pageno,
                std::optional<LAParams> laparams);
  // As the constructor, with `stripcontrol` in force from the head on.
  static HOCRConverter with_options(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                    std::int32_t pageno, std::optional<LAParams> laparams,
                                    bool stripcontrol);

  // When set, the output is well-formed XML 1.0 as far as values go: every value written (the
  // codec, word texts and font names, and the white space and virtual characters between
  // words) keeps only the characters XML allows, so control characters, U+FFFE and U+FFFF and
  // bytes that are not UTF-8 are left out.
  void set_stripcontrol(bool stripcontrol) { stripcontrol_ = stripcontrol; }

  void receive_layout(const LTPage& page);
  // A word still open (there is none after a page), then the closing lines.
  void close();

 private:
  HOCRConverter(std::unique_ptr<ByteWriter> outfp, std::string codec, std::int32_t pageno,
                std::optional<LAParams> laparams, bool stripcontrol);

  void write_text(std::string_view text);
  std::string bbox_repr(double x0, double y0, double x1, double y1) const;
  template <class Item>
  std::string bbox_repr(const Item& item) const {
    return bbox_repr(item.x0(), item.y0(), item.x1(), item.y1());
  }
  void render_leaf(const LTItem& item);
  // Either line type, inside a box or not.
  template <class Line>
  void render_line(const Line& line);
  void process_char(const LTChar& ch);
  void process_anno(const LTAnno& anno);
  void start_word(const LTChar& ch);
  void end_word();
  void write_word();

  bool stripcontrol_ = false;
  // The page being rendered, for the flipped y of bbox_repr.
  double page_y1_ = 0.0;
  // The word being collected.
  bool within_chars_ = false;
  std::string working_text_;
  double working_x0_ = 0.0;
  double working_y0_ = 0.0;
  double working_x1_ = 0.0;
  double working_y1_ = 0.0;
  std::string working_font_;
  double working_size_ = 0.0;
};

}  // namespace kordune
