// Builds a font from arbitrary bytes: a font dictionary in PDF syntax, then ToUnicode data,
// then bytes to show, separated by the first two NUL bytes. The first byte chooses whether the
// font is a Type0 font. Building never fails; using the font must not crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/font/pdf_cid_font.h"
#include "core/parser/pdf_parser.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const bool is_type0 = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t dict_end = std::min(rest.find('\0'), rest.size());
  std::string_view dict_text = rest.substr(0, dict_end);
  rest.remove_prefix(std::min(dict_end + 1, rest.size()));
  const std::size_t tounicode_end = std::min(rest.find('\0'), rest.size());
  std::string_view tounicode = rest.substr(0, tounicode_end);
  std::string_view shown = rest.substr(std::min(tounicode_end + 1, rest.size()));

  kordune::PDFParser parser(dict_text);
  auto object = parser.parse_object();
  if (!object || !object->dict_if()) return 0;
  auto as_span = [](std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  kordune::PDFCIDFont font = kordune::PDFCIDFont::new_with_ttf_and_cid2unicode(
      *object->dict_if(), as_span(tounicode), as_span(tounicode), is_type0, "F1", nullptr);
  for (std::uint32_t cid : font.decode(as_span(shown))) {
    (void)font.to_unichr(cid);
    (void)font.char_width(cid);
    (void)font.char_disp(cid);
  }
  (void)font.fontname();
  (void)font.get_descent();
  return 0;
}
