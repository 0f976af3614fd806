// Reading the object header ("12 0 obj") at an offset, as every lookup reads it.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/document/byte_search.h"
#include "core/document/object_header_scan.h"
#include "core/document/white_space_runs.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

constexpr std::size_t kPreviewBytes = 10;

// The next bytes for an error message: UTF-8 with invalid sequences replaced, quoted, escaped.
std::string preview(std::span<const std::uint8_t> bytes) {
  bytes = bytes.first(std::min(bytes.size(), kPreviewBytes));
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint8_t c = bytes[i];
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    bool valid = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; valid && k < len; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
    if (!valid) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (len == 1) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
    }
    i += len;
  }
  return out + "\"";
}

// The number at `pos`, as read_number reads it (an optional "-", then digits), and where it
// ends. A number of up to 19 digits is read directly. A longer run of digits is read past its
// leading zeros, skipped through `white` (a run walked once however many headers start in it),
// and then no further than 20 digits: 20 digits are already more than a 64-bit value holds.
struct HeaderNumber {
  std::int64_t value = 0;
  std::size_t end = 0;
  const char* error = nullptr;  // read_number's message when there is no number
};
HeaderNumber header_number(std::span<const std::uint8_t> file, std::size_t pos,
                           const WhiteSpaceRuns& white, std::size_t& read) {
  constexpr std::size_t kShortDigits = 19;
  constexpr std::size_t kMostDigits = 20;
  const auto is_digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  const bool negative = pos < file.size() && file[pos] == '-';
  const std::size_t digits = pos + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  std::size_t end = digits;
  const std::size_t stop = std::min(file.size(), digits + kShortDigits);
  while (end < stop && is_digit(file[end])) magnitude = magnitude * 10 + (file[end++] - '0');
  bool too_long = false;
  if (end == stop && end < file.size() && is_digit(file[end])) {
    magnitude = 0;
    end = white.skip_zeros(file, digits, &read);
    const std::size_t significant = end;
    while (end < file.size() && is_digit(file[end]) && end - significant < kMostDigits) {
      magnitude = magnitude * 10 + (file[end++] - '0');
    }
    too_long = end - significant == kMostDigits;
    read += end - significant;
  } else {
    read += end - pos;
  }
  if (end == digits) return {0, end, "expected number"};
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (too_long || magnitude > kMax + (negative ? 1 : 0)) return {0, end, "invalid number"};
  const std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude)
                                      : static_cast<std::int64_t>(magnitude);
  return {value, end, nullptr};
}

}  // namespace

Result<ObjectHeaderAt> read_object_header(std::span<const std::uint8_t> file, std::size_t offset,
                                          const WhiteSpaceRuns& white, std::size_t* examined) {
  std::size_t read = 0;
  std::size_t unused = 0;
  std::size_t& total = examined != nullptr ? *examined : unused;
  if (offset >= file.size()) {
    return fail(PdfError::syntax_error(
        fmt::format("object offset {} exceeds file size {}", offset, file.size())));
  }
  const HeaderNumber objid = header_number(file, offset, white, read);
  if (objid.error != nullptr) {
    total += read;
    return fail(PdfError::syntax_error(objid.error));
  }
  const HeaderNumber genno = header_number(file, white.skip(file, objid.end, &read), white, read);
  if (genno.error != nullptr) {
    total += read;
    return fail(PdfError::syntax_error(genno.error));
  }
  const std::size_t keyword = white.skip(file, genno.end, &read);
  if (!keyword_at(file, keyword, "obj")) {
    total += read;
    return fail(PdfError::syntax_error(fmt::format("expected 'obj' at offset {}, got {}", offset,
                                                   preview(file.subspan(keyword)))));
  }
  const std::size_t body = white.skip(file, keyword + 3, &read);
  total += read + 3;
  const bool inside_number = offset > 0 && file[offset - 1] >= '0' && file[offset - 1] <= '9';
  return ObjectHeaderAt{objid.value, genno.value, body, inside_number};
}

}  // namespace kordune
