// Literal strings "(...)" and hexadecimal strings "<...>".
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/parser/detail/byte_class.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {

using namespace parser_detail;

// SAFETY: as in the scanner, every `data[p]` is preceded by a `p < size` check; the block reader
// loads 16 bytes only while at least 16 remain.

Result<void> PSBaseParser::read_literal_string(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  const std::size_t begin = token_pos_ + 1;
  std::size_t p = begin;
  std::size_t depth = 1;
  out.kind = PSToken::Kind::String;
  // Without a backslash the string is the bytes between its parentheses, taken as they are.
  while (p < size) {
    while (p < size && !has_class(data[p], kStringSpecial)) ++p;
    if (p >= size || data[p] == '\\') break;
    if (data[p++] == '(') {
      ++depth;
    } else if (--depth == 0) {
      pos_ = p;
      out.text = text(begin, p - 1);
      return {};
    }
  }
  std::string& decoded = scratch_;
  decoded.assign(text(begin, p));
  while (p < size) {
    // Copy the run of ordinary bytes in one go.
    const std::size_t run = p;
    while (p < size && !has_class(data[p], kStringSpecial)) ++p;
    decoded.append(text(run, p));
    if (p >= size) break;
    const std::uint8_t b = data[p++];
    if (b == '(') {
      ++depth;
      decoded.push_back('(');
      continue;
    }
    if (b == ')') {
      if (--depth == 0) {
        pos_ = p;
        out.text = decoded;
        return {};
      }
      decoded.push_back(')');
      continue;
    }
    // A backslash escape.
    if (p >= size) break;
    const std::uint8_t e = data[p++];
    switch (e) {
      case 'n': decoded.push_back('\n'); break;
      case 'r': decoded.push_back('\r'); break;
      case 't': decoded.push_back('\t'); break;
      case 'b': decoded.push_back('\b'); break;
      case 'f': decoded.push_back('\f'); break;
      case '\n': break;  // line continuation
      case '\r':
        if (p < size && data[p] == '\n') ++p;
        break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned value = e - '0';
          for (int digits = 1; digits < 3 && p < size && data[p] >= '0' && data[p] <= '7'; ++digits) {
            value = value * 8 + (data[p++] - '0');
          }
          decoded.push_back(static_cast<char>(value & 0xFF));
        } else {
          decoded.push_back(static_cast<char>(e));  // "(", ")", backslash and any other byte
        }
        break;
    }
  }
  pos_ = size;
  return fail(PdfError::unexpected_eof());
}

namespace {

// The number of leading bytes of data[0..16) that are hexadecimal digits or whitespace, i.e.
// that neither end the string nor need a look.
inline unsigned plain_hex_prefix(const std::uint8_t* data) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  auto in_range = [&](__m128i v, char lo, char hi) {
    // Bytes >= 128 are negative as signed bytes and fall outside every range here.
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))));
  };
  const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  __m128i ok = _mm_or_si128(in_range(bytes, '0', '9'), in_range(folded, 'a', 'f'));
  for (char w : {'\0', '\t', '\n', '\f', '\r', ' '}) {
    ok = _mm_or_si128(ok, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(w)));
  }
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ok));
  return mask == 0xFFFF ? 16u : static_cast<unsigned>(__builtin_ctz(~mask));
#else
  unsigned n = 0;
  while (n < 16 && has_class(data[n], kHexDigit | kWhitespace)) ++n;
  return n;
#endif
}

}  // namespace

Result<void> PSBaseParser::read_hex_string(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = token_pos_ + 1;
  std::string& decoded = scratch_;
  decoded.clear();
  unsigned high = 0;
  bool have_high = false;
  auto take_digit = [&](std::uint8_t nibble) {
    if (have_high) {
      decoded.push_back(static_cast<char>(high << 4 | nibble));
    } else {
      high = nibble;
    }
    have_high = !have_high;
  };
  auto finish = [&](std::size_t end) -> Result<void> {
    if (have_high) decoded.push_back(static_cast<char>(high << 4));
    pos_ = end;
    out.kind = PSToken::Kind::String;
    out.text = decoded;
    return {};
  };
  while (p < size) {
    // Blocks of digits and whitespace need no terminator test per byte.
    if (size - p >= 16) {
      const unsigned plain = plain_hex_prefix(data + p);
      for (unsigned i = 0; i < plain; ++i) {
        const std::uint8_t nibble = kHexValue[data[p + i]];
        if (nibble != kNotHex) take_digit(nibble);
      }
      p += plain;
      if (plain == 16) continue;
    }
    const std::uint8_t b = data[p];
    const std::uint8_t nibble = kHexValue[b];
    if (nibble != kNotHex) {
      take_digit(nibble);
    } else if (b == '>') {
      return finish(p + 1);
    } else if (!is_whitespace(b)) {
      return finish(p);  // any other byte ends the string and starts the next token
    }
    ++p;
  }
  pos_ = token_pos_;
  return fail(PdfError::unexpected_eof());
}

}  // namespace kordune
