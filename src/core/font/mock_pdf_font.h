// MockPdfFont: the stand-alone font behind the Python class PDFFont, built from a descriptor,
// a width table and a default width. Its text for a CID is the CID in decimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/font/pdf_font.h"
#include "core/model/dict.h"
#include "core/model/object.h"

namespace kordune {

class MockPdfFont final : public PDFFont {
 public:
  MockPdfFont(Dict descriptor, WidthMap widths, double default_width)
      : descriptor_(std::move(descriptor)),
        widths_(std::move(widths)),
        default_width_(default_width) {}

  std::optional<std::string> to_unichr(std::uint32_t cid) const override;
  double char_width(std::uint32_t cid) const override;
  double default_width() const override { return default_width_; }
  const WidthMap& widths() const override { return widths_; }
  std::optional<std::string> fontname() const override { return std::nullopt; }
  bool is_vertical() const override { return false; }
  CharDisp char_disp(std::uint32_t cid) const override {
    return CharDisp{CharDisp::Horizontal{char_width(cid)}};
  }
  double get_descent() const override { return 0; }

  const Dict& descriptor() const { return descriptor_; }

 private:
  Dict descriptor_;
  WidthMap widths_;
  double default_width_;
};

}  // namespace kordune
