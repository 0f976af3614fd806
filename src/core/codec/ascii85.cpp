/*
 * Turns base-85 or hexadecimal text back into bytes, skipping what is not a digit. The base-85
 * loop hands characters to Ascii85Writer, which gathers five digits across calls, writes four
 * bytes and signals when the output cap is reached; finish() must come last to write a partial
 * group. The hexadecimal loop keeps one pending digit in much the same way. Both test 16
 * characters at a time as a shortcut that gives the same bytes as the slower path.
 */
#include "core/codec/ascii85.h"

#include <algorithm>
#include <cstring>

namespace kordune {
namespace {

constexpr std::uint8_t kFirst85 = '!';
constexpr std::uint8_t kLast85 = 'u';
constexpr std::size_t kBlock = 16;

bool is_base85_char(std::uint8_t c) { return c >= kFirst85 && c <= kLast85; }

// The data between an optional leading "<~" and the first "~".
std::span<const std::uint8_t> ascii85_body(std::span<const std::uint8_t> data) {
  // The opening mark goes first, since its own "~" would otherwise be found as the end of the
  // data.
  if (data.size() >= 2 && data[0] == '<' && data[1] == '~') data = data.subspan(2);
  if (data.empty()) return data;
  const void* tilde = std::memchr(data.data(), '~', data.size());
  if (tilde != nullptr) {
    data = data.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(tilde) - data.data()));
  }
  return data;
}

// Turns five digit values (0 to 84) into a 32-bit value; wraps modulo 2^32 as the format allows.
std::uint32_t group_value(const std::uint8_t* digits) {
  std::uint32_t value = 0;
  // The largest group, "uuuuu", is 85^5 - 1 = 4437053124, which wraps to 142085828.
  for (int i = 0; i < 5; ++i) value = value * 85u + digits[i];
  return value;
}

class Ascii85Writer {
 public:
  explicit Ascii85Writer(std::size_t max_output) : max_output_(max_output) {}

  // Adds one character from the alphabet ("!" to "u"). Returns false once the cap is reached.
  bool push(std::uint8_t c) {
    group_[count_++] = static_cast<std::uint8_t>(c - kFirst85);
    if (count_ == 5) {
      count_ = 0;
      return emit(group_value(group_), 4);
    }
    return true;
  }

  // The final partial group: k characters give k - 1 bytes, completed with "u" digits.
  std::vector<std::uint8_t> finish() && {
    // A lone leftover character carries less than a byte and is dropped. "9j" has digits 24 and
    // 73; filled with 84s the value is 1298260249, whose top byte is 77. Filling with the highest
    // digit makes up for the low digits that were cut off.
    if (count_ >= 2) {
      std::size_t kept = count_ - 1;
      std::fill(group_ + count_, group_ + 5, static_cast<std::uint8_t>(kLast85 - kFirst85));
      emit(group_value(group_), kept);
    }
    return std::move(out_);
  }

 private:
  bool emit(std::uint32_t value, std::size_t n) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)};
    // out_ never grows past max_output_, so this cannot wrap below zero.
    std::size_t room = max_output_ - out_.size();
    out_.insert(out_.end(), bytes, bytes + std::min(n, room));
    return out_.size() < max_output_;
  }

  std::size_t max_output_;
  std::vector<std::uint8_t> out_;
  std::uint8_t group_[5] = {};
  std::size_t count_ = 0;
};

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Result<std::vector<std::uint8_t>> ascii85decode(std::span<const std::uint8_t> data,
                                                std::size_t max_output) {
  std::span<const std::uint8_t> body = ascii85_body(data);
  Ascii85Writer writer(max_output);
  if (max_output == 0) return std::move(writer).finish();
  std::size_t i = 0;
  while (i < body.size()) {
    // Fast path: a block of plain alphabet characters needs no filtering.
    if (body.size() - i >= kBlock &&
        std::all_of(body.begin() + i, body.begin() + i + kBlock, is_base85_char)) {
      // Sixteen is not a multiple of five, so a block may start or end inside a group; the writer
      // carries the count over.
      for (std::size_t k = 0; k < kBlock; ++k) {
        if (!writer.push(body[i + k])) return std::move(writer).finish();
      }
      i += kBlock;
      continue;
    }
    std::uint8_t c = body[i++];
    bool more = true;
    if (c == 'z') {
      // Each "!" is digit 0, so this gives four zero bytes when a group is just starting.
      for (int k = 0; k < 5 && more; ++k) more = writer.push(kFirst85);
    } else if (is_base85_char(c)) {
      more = writer.push(c);
    }
    if (!more) break;
  }
  return std::move(writer).finish();
}

Result<std::vector<std::uint8_t>> asciihexdecode(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::vector<std::uint8_t>{};
  const void* end_marker = std::memchr(data.data(), '>', data.size());
  if (end_marker != nullptr) {
    data = data.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(end_marker) - data.data()));
  }
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2);
  int high = -1;
  std::size_t i = 0;
  while (i < data.size()) {
    // Fast path: 16 digits in a row with no pending nibble make 8 bytes.
    if (high < 0 && data.size() - i >= kBlock &&
        std::all_of(data.begin() + i, data.begin() + i + kBlock,
                    [](std::uint8_t c) { return hex_value(c) >= 0; })) {
      // high is still -1 afterwards, as 16 digits are 8 whole pairs.
      for (std::size_t k = 0; k < kBlock; k += 2) {
        out.push_back(static_cast<std::uint8_t>(hex_value(data[i + k]) << 4 | hex_value(data[i + k + 1])));
      }
      i += kBlock;
      continue;
    }
    int v = hex_value(data[i++]);
    // A pending high digit survives skipped bytes, so "4 1" gives 0x41.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<std::uint8_t>(high << 4));
  return out;
}

}  // namespace kordune
