/*
 * Compares filter and colour-space names and turns image names into file-name stems. The filter
 * tests and the short device forms go through name_is, which folds ASCII case, while the other
 * colour-space names must match exactly. sample_components applies these tests to a whole list of
 * names through any_name.
 */
#include "core/image/image_names.h"

#include <algorithm>

#include "core/utils/text.h"

namespace kordune::image {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes of the well-formed UTF-8 character at the start of `text`, or 1 for a stray byte.
std::size_t utf8_length(std::string_view text) {
  // A negative code marks malformed bytes; counting 1 for them keeps the loop in
  // sanitize_image_name moving.
  const Utf8Char c = next_utf8_char(text);
  return c.code < 0 ? 1 : c.length;
}

}  // namespace

bool name_is(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(name[i]) != ascii_lower(expected[i])) return false;
  }
  return true;
}

bool is_dct_decode(std::string_view n) { return name_is(n, "DCTDecode") || name_is(n, "DCT"); }
bool is_jpx_decode(std::string_view n) { return name_is(n, "JPXDecode") || name_is(n, "JPX"); }
bool is_jbig2_decode(std::string_view n) { return name_is(n, "JBIG2Decode"); }

bool is_grey_name(std::string_view n) {
  return name_is(n, "G") || n == "DeviceGray" || n == "CalGray";
}
bool is_rgb_name(std::string_view n) {
  return name_is(n, "RGB") || n == "DeviceRGB" || n == "CalRGB";
}
bool is_cmyk_name(std::string_view n) { return name_is(n, "CMYK") || n == "DeviceCMYK"; }
bool is_lab_name(std::string_view n) { return n == "Lab"; }
bool is_indexed_name(std::string_view n) { return n == "Indexed" || n == "I"; }

bool any_name(std::span<const std::string> names, bool (*test)(std::string_view)) {
  return std::any_of(names.begin(), names.end(), [test](const std::string& n) { return test(n); });
}

std::size_t sample_components(std::span<const std::string> colorspace) {
  // Tested first because the list may also name the base space: "Indexed" with "DeviceRGB" gives
  // 1, not 3.
  if (any_name(colorspace, is_indexed_name)) return 1;
  if (any_name(colorspace, is_cmyk_name)) return 4;
  if (any_name(colorspace, is_rgb_name) || any_name(colorspace, is_lab_name)) return 3;
  return 1;
}

std::string sanitize_image_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = utf8_length(name);
    const auto c = static_cast<unsigned char>(name[0]);
    // "aé.1" gives "a__1": the two bytes of é make one "_" and the dot makes another.
    out += length == 1 && is_ascii_alnum(c) ? static_cast<char>(c) : '_';
    name.remove_prefix(length);
  }
  if (out.empty()) out = "image";
  return out;
}

}  // namespace kordune::image
