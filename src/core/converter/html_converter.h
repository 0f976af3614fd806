// HTMLConverter: renders analysed pages as one HTML document of absolutely positioned elements
// (page and item frames, text boxes with their text, loose characters, images), pages stacked
// top to bottom, and a footer of links to the page anchors.
//
// Writer failures are ignored, as in the other converters; the output is always UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/converter/markup_output.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"

namespace kordune {

// Item kind ("page", "char", "curve", ...) to CSS colour name.
using HtmlColorMap = std::unordered_map<std::string, std::string>;

class HTMLConverter : public MarkupOutput {
 public:
  // Writes the document head. `codec` only names the encoding in the head; `pageno` is the
  // first page's number for the footer links; `laparams` is kept and not consulted.
  HTMLConverter(std::unique_ptr<ByteWriter> outfp, std::string codec, std::int32_t pageno,
                std::optional<LAParams> laparams);
  // As the constructor; a debug level above 0 selects the debug colour maps.
  static HTMLConverter with_debug(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                  std::int32_t pageno, std::optional<LAParams> laparams,
                                  std::int32_t debug);
  static HTMLConverter with_options(std::unique_ptr<ByteWriter> outfp, std::string codec,
                                    std::int32_t pageno, std::optional<LAParams> laparams,
                                    double scale, double fontscale);

  static HtmlColorMap default_rect_colors();
  static HtmlColorMap default_text_colors();
  static HtmlColorMap debug_rect_colors();
  static HtmlColorMap debug_text_colors();

  // "exact" positions loose characters one by one and leaves text boxes' text out; any other
  // mode is the normal one.
  void set_layoutmode(std::string layoutmode) { layoutmode_ = std::move(layoutmode); }
  void set_showpageno(bool showpageno) { showpageno_ = showpageno; }
  void set_pagemargin(std::int32_t pagemargin) { pagemargin_ = pagemargin; }
  void set_scale(double scale) { scale_ = scale; }
  void set_fontscale(double fontscale) { fontscale_ = fontscale; }
  void set_rect_colors(HtmlColorMap colors) { rect_colors_ = std::move(colors); }
  void set_text_colors(HtmlColorMap colors) { text_colors_ = std::move(colors); }

  // Appends one page below the previous one.
  void receive_layout(const LTPage& page);
  // The links to pages 1 to pageno - 1 and the closing tags; nothing stops later output.
  void write_footer();
  void close() { write_footer(); }

  double yoffset() const { return yoffset_; }

 private:
  void write_text(std::string_view text);
  void place_rect(std::string_view key, double x, double y, double w, double h);
  template <class Item>
  void place_border(std::string_view key, const Item& item) {
    place_rect(key, item.x0(), item.y1(), item.width(), item.height());
  }
  void place_image(const LTImage& image);
  void place_text(std::string_view key, std::string_view text, double x, double y, double size);
  void begin_div(std::string_view key, double x, double y, double w, double h,
                 std::string_view writing_mode);
  void end_div();
  void put_text(std::string_view text, std::string_view fontname, double size);
  void render_leaf(const LTItem& item);
  void show_groups(const std::vector<LTTextGroup>& groups);

  std::int32_t left_of(double x) const;
  std::int32_t top_of(double y) const;
  std::int32_t length_of(double length) const;
  std::int32_t font_size_of(double size) const;

  double scale_ = 1.0;
  double fontscale_ = 1.0;
  std::string layoutmode_ = "normal";
  bool showpageno_ = true;
  std::int32_t pagemargin_ = 50;
  HtmlColorMap rect_colors_;
  HtmlColorMap text_colors_;
  double yoffset_ = 50.0;  // unscaled: a page's y is placed at yoffset - y from the top
};

}  // namespace kordune
