#include "core/layout/table/detail/text_scan.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace kordune::table::detail {
namespace {

// Calls fn(code point, byte offset, byte length) for each scalar; an invalid byte gives a
// negative code point and a length of at least one.
template <class Fn>
void for_each_scalar(std::string_view text, Fn&& fn) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    fn(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
  }
}

}  // namespace

bool is_blank(std::string_view text) {
  bool blank = true;
  for_each_scalar(text, [&](UChar32 c, std::size_t, std::size_t) {
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) blank = false;
  });
  return blank;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for_each_scalar(text, [&](UChar32, std::size_t, std::size_t) { ++count; });
  return count;
}

std::vector<std::string_view> split_scalars(std::string_view text) {
  std::vector<std::string_view> scalars;
  scalars.reserve(text.size());
  for_each_scalar(text, [&](UChar32, std::size_t start, std::size_t length) {
    scalars.push_back(text.substr(start, length));
  });
  return scalars;
}

}  // namespace kordune::table::detail
