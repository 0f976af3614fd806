// Reading the object header ("12 0 obj") at an offset, as every lookup reads it.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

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
// ends. Leading zeros are skipped through `white`; then no more than 20 digits are read, since
// 20 digits are already more than a 64-bit value holds.
Result<std::pair<std::int64_t, std::size_t>> header_number(std::span<const std::uint8_t> file,
                                                           std::size_t pos,
                                                           const WhiteSpaceRuns& white,
                                                           std::size_t& read) {
  constexpr std::size_t kMostDigits = 20;
  const bool negative = pos < file.size() && file[pos] == '-';
  const std::size_t digits = pos + (negative ? 1 : 0);
  std::size_t end = white.skip_zeros(file, digits, &read);
  std::uint64_t magnitude = 0;
  std::size_t significant = 0;
  while (end < file.size() && file[end] >= '0' && file[end] <= '9' && significant < kMostDigits) {
    magnitude = magnitude * 10 + (file[end] - '0');
    ++end;
    ++significant;
  }
  read += significant + (negative ? 1 : 0);
  if (end == digits) return fail(PdfError::syntax_error("expected number"));
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (significant == kMostDigits || magnitude > kMax + (negative ? 1 : 0)) {
    return fail(PdfError::syntax_error("invalid number"));
  }
  const std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude)
                                      : static_cast<std::int64_t>(magnitude);
  return std::pair{value, end};
}

}  // namespace

Result<ObjectHeaderAt> read_object_header(std::span<const std::uint8_t> file, std::size_t offset,
                                          const WhiteSpaceRuns& white, std::size_t* examined) {
  std::size_t read = 0;
  const auto done = [&](Result<ObjectHeaderAt> result) {
    if (examined != nullptr) *examined += read;
    return result;
  };
  if (offset >= file.size()) {
    return done(fail(PdfError::syntax_error(
        fmt::format("object offset {} exceeds file size {}", offset, file.size()))));
  }
  auto objid = header_number(file, offset, white, read);
  if (!objid) return done(fail(std::move(objid).error()));
  auto genno = header_number(file, white.skip(file, objid->second, &read), white, read);
  if (!genno) return done(fail(std::move(genno).error()));
  const std::size_t keyword = white.skip(file, genno->second, &read);
  read += 3;
  if (!starts_with(file, keyword, "obj")) {
    return done(fail(PdfError::syntax_error(fmt::format(
        "expected 'obj' at offset {}, got {}", offset, preview(file.subspan(keyword))))));
  }
  return done(ObjectHeaderAt{objid->first, genno->first, white.skip(file, keyword + 3, &read)});
}

}  // namespace kordune
