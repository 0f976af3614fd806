// TextConverter: renders analysed pages as plain text on a byte writer: page items in order, a
// newline after each text box, a form feed after each page.
//
// Generic over the writer W, any type with `Result<void> write_all(std::span<const uint8_t>)`
// and `Result<void> flush()` (StringWriter for the text driver, the Python file writer for the
// converter class). Write failures are ignored: the piece is lost and rendering goes on with the
// next one, so a writer that fails now and then still receives every later piece.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/converter/item_text_walk.h"
#include "core/interp/byte_writer.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"

namespace kordune {

template <class W>
class TextConverter {
 public:
  // `codec`, `pageno` and `laparams` are kept as given; rendering reads none of them (the text is
  // always UTF-8).
  TextConverter(W outfp, std::string codec, std::int32_t pageno, std::optional<LAParams> laparams,
                bool showpageno)
      : outfp_(std::move(outfp)),
        codec_(std::move(codec)),
        pageno_(pageno),
        laparams_(std::move(laparams)),
        showpageno_(showpageno) {}

  // Writes "Page {pageid}\n" when showpageno is set, the page's items, then "\f".
  void receive_layout(const LTPage& page) {
    if (showpageno_) write_text(fmt::format("Page {}\n", page.pageid));
    for_each_item_text(page.container, [this](std::string_view piece) { write_text(piece); });
    write_text("\f");
  }

  // One item and, for pages and figures, everything inside them.
  void render_item(const LTItem& item) {
    for_each_item_text(item, [this](std::string_view piece) { write_text(piece); });
  }

  void write_text(std::string_view text) { (void)outfp_.write_all(as_byte_span(text)); }
  void flush() { (void)outfp_.flush(); }

  W& outfp() { return outfp_; }
  const std::string& codec() const { return codec_; }
  std::int32_t pageno() const { return pageno_; }
  const std::optional<LAParams>& laparams() const { return laparams_; }
  bool showpageno() const { return showpageno_; }

 private:
  W outfp_;
  std::string codec_;
  std::int32_t pageno_;
  std::optional<LAParams> laparams_;
  bool showpageno_;
};

// A byte writer that appends to a string in memory; it never fails.
class StringWriter {
 public:
  Result<void> write_all(std::span<const std::uint8_t> bytes) {
    text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  Result<void> flush() { return {}; }

  const std::string& text() const { return text_; }
  std::string take() { return std::exchange(text_, std::string()); }

 private:
  std::string text_;
};

}  // namespace kordune
