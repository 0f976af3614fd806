/*
 * Gives a CID its decimal text and a width scaled from thousandths.
 */
#include "core/font/mock_pdf_font.h"

namespace kordune {

std::optional<std::string> MockPdfFont::to_unichr(std::uint32_t cid) const {
  return std::to_string(cid);
}

double MockPdfFont::char_width(std::uint32_t cid) const {
  // An entry holding no width also gets the default.
  if (auto it = widths_.find(cid); it != widths_.end() && it->second) return *it->second * 0.001;
  return default_width_ * 0.001;
}

}  // namespace kordune
