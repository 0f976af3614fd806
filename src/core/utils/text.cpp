/*
 * Turns PDF string bytes into UTF-8 and shapes texts and numbers into output strings. Both
 * decoding paths build their result through append_utf8, while validation and lossy repair walk
 * their input with next_utf8_char, which consumes at least one byte of a non-empty text and so
 * lets their loops end. The functions hand nothing to each other between calls, so their order is
 * free.
 */
#include "core/utils/text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/detail/dcheck.h"

namespace kordune {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Counts the bytes that start a character, so C3 A9 is one character; on ill-formed text the count
// is only approximate.
std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char byte : text) n += !is_utf8_continuation(byte);
  return n;
}

// The byte offset of character `index` (text.size() when there are fewer characters).
std::size_t char_offset(std::string_view text, std::size_t index) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_utf8_continuation(text[i])) continue;
    if (seen == index) return i;
    ++seen;
  }
  return text.size();
}

std::string decode_utf16be(std::string_view bytes) {
  std::string out;
  // Each two-byte unit yields at most three UTF-8 bytes, and a surrogate pair four for its four,
  // so one and a half times the input is enough.
  out.reserve(bytes.size() + bytes.size() / 2);
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) -> char32_t {
    return (static_cast<unsigned char>(bytes[2 * i]) << 8) |
           static_cast<unsigned char>(bytes[2 * i + 1]);
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      char32_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Steps over the low half, which would otherwise come out as a second, unpaired surrogate.
        ++i;
        continue;
      }
    }
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacementChar : unit);
  }
  return out;
}

std::string format_fixed3(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return fmt::format("{:.3f}", value);
}

}  // namespace

// Picks the sequence length by range, then puts six bits in each continuation byte: U+20AC becomes
// E2 82 AC. Surrogates and values past U+10FFFF are not checked, so callers must exclude them.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Utf8Char next_utf8_char(std::string_view text) {
  KD_DCHECK(!text.empty(), "no character to read");
  if (text.empty()) return Utf8Char{0, -1};
  // A character is at most four bytes; reading no further also keeps the length in range.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t end = 0;
  UChar32 code;
  U8_NEXT(bytes, end, length, code);  // negative for ill-formed bytes, past the maximal prefix
  return Utf8Char{static_cast<std::size_t>(end), code < 0 ? -1 : code};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    // ASCII bytes skip the decoder.
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const Utf8Char c = next_utf8_char(text);
    if (c.code < 0) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a first guess: a single stray byte grows into the three bytes of U+FFFD.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Utf8Char c = next_utf8_char(bytes);
    if (c.code < 0) {
      out += "\uFFFD";
    } else {
      out.append(bytes.substr(0, c.length));
    }
    bytes.remove_prefix(c.length);
  }
  return out;
}

std::string decode_text(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return decode_utf16be(bytes.substr(2));
  }
  const auto& table = pdf_doc_encoding();
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) append_utf8(out, table[static_cast<unsigned char>(byte)]);
  return out;
}

// Lengths are in characters, so no cut falls inside a UTF-8 sequence. The separator takes five:
// size 7 keeps one character at each end, and size 10 keeps two, giving 9 characters, as an odd
// remainder is dropped.
std::string shorten_str(std::string_view text, std::size_t size) {
  const std::size_t length = count_chars(text);
  if (size <= 6) return std::string(text.substr(0, char_offset(text, size)));
  if (length <= size) return std::string(text);
  const std::size_t keep = (size - 5) / 2;
  std::string out(text.substr(0, char_offset(text, keep)));
  out += " ... ";
  out += text.substr(char_offset(text, length - keep));
  return out;
}

std::string make_compat_str(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char byte : text) {
    // Working on bytes is enough, as a zero byte is never part of a longer UTF-8 sequence.
    if (byte != '\0') out.push_back(byte);
  }
  return out;
}

Result<std::string> format_int_alpha(std::uint64_t value) {
  if (value == 0) return fail(PdfError::invalid_argument("value must be positive"));
  std::string letters;
  for (;;) {
    // Subtracting one first makes up for the missing zero digit. Letters come out last first: 28
    // gives v = 27 and 'b', then value 1 gives 'a', and the reversal returns "ab".
    const std::uint64_t v = value - 1;
    letters.push_back(static_cast<char>('a' + v % 26));
    if (v < 26) break;
    value = v / 26;
  }
  return std::string(letters.rbegin(), letters.rend());
}

Result<std::string> format_int_roman(std::uint64_t value) {
  if (value < 1 || value > 3999) {
    return fail(PdfError::invalid_argument("value must be in range 1..4000"));
  }
  // Indexed by decimal place. The limit of 3999 keeps the thousands digit at 3 or less, so
  // kFives[3] and kOnes[4] are never read; raising the limit needs longer tables.
  static constexpr char kOnes[] = {'i', 'x', 'c', 'm'};
  static constexpr char kFives[] = {'v', 'l', 'd'};
  std::string out;
  for (int place = 0; value != 0; ++place, value /= 10) {
    const int digit = static_cast<int>(value % 10);
    std::string letters;
    if (digit == 9) {
      letters = {kOnes[place], kOnes[place + 1]};
    } else if (digit == 4) {
      letters = {kOnes[place], kFives[place]};
    } else {
      if (digit >= 5) letters.push_back(kFives[place]);
      letters.append(static_cast<std::size_t>(digit % 5), kOnes[place]);
    }
    // Digits are read from the units up, so each group goes in front: 1994 builds "iv", "xciv",
    // "cmxciv", "mcmxciv".
    out.insert(0, letters);
  }
  return out;
}

std::string enc(std::string text) {
  if (text.find_first_of("&<>\"'") == std::string::npos) return text;
  std::string out;
  // Room for one escape, since the longest ones put six characters in place of one; more escapes
  // may reallocate.
  out.reserve(text.size() + 5);
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out.push_back(ch);
    }
  }
  return out;
}

std::string bbox2str(const Rect& box) {
  return fmt::format("{},{},{},{}", format_fixed3(box.x0), format_fixed3(box.y0),
                     format_fixed3(box.x1), format_fixed3(box.y1));
}

}  // namespace kordune
