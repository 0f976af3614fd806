// PSBaseParser: cuts PostScript/PDF syntax into tokens (numbers, booleans, literal names, byte
// strings, keywords), each with the byte position where it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/parser/ps_data.h"
#include "core/parser/token.h"
#include "core/result.h"

namespace kordune {

// A token and the index of its first byte in the data.
struct PositionedToken {
  std::size_t pos = 0;
  PSToken token;
  friend bool operator==(const PositionedToken&, const PositionedToken&) = default;
};

class PSBaseParser {
 public:
  explicit PSBaseParser(PSData data) : data_(std::move(data)) {}
  // Over borrowed bytes: the caller keeps them alive while the tokenizer is in use.
  explicit PSBaseParser(std::span<const std::uint8_t> bytes) : data_(PSData::borrowed(bytes)) {}
  explicit PSBaseParser(std::string_view bytes) : data_(PSData::borrowed(bytes)) {}

  // Over a new shared copy of `bytes`.
  static PSBaseParser from_bytes(std::span<const std::uint8_t> bytes) {
    return PSBaseParser(PSData::copy_of(bytes));
  }
  static PSBaseParser from_bytes(std::string_view bytes) {
    return PSBaseParser(PSData::copy_of(bytes));
  }

  // The next token with its start position; nothing at the end of the data. After an error the
  // tokenizer stays usable; errors that leave the position at the token start repeat until the
  // caller moves the position.
  Result<std::optional<PositionedToken>> next_token();

  std::size_t tell() const { return pos_; }
  std::size_t token_pos() const { return token_pos_; }
  // Moves both the position and the token start; a position at or past the end of the data
  // yields no further token.
  void set_pos(std::size_t pos) {
    pos_ = pos;
    token_pos_ = pos;
  }
  // The bytes from the position to the end (empty when the position is past the end).
  std::span<const std::uint8_t> remaining() const;
  const PSData& data() const { return data_; }

 private:
  // Each reader starts with pos_ at the token's first byte and leaves it after the token.
  Result<PSToken> read_number();
  Result<PSToken> read_int(std::size_t end, bool negative, std::size_t digits_begin);
  Result<PSToken> read_real(std::size_t end, bool negative, std::size_t digits_begin,
                            std::size_t point);
  PSToken read_keyword();
  PSToken read_name();
  Result<PSToken> read_literal_string();
  Result<PSToken> read_hex_string();
  std::string_view text(std::size_t begin, std::size_t end) const {
    return {reinterpret_cast<const char*>(data_.data()) + begin, end - begin};
  }

  PSData data_;
  std::size_t pos_ = 0;
  std::size_t token_pos_ = 0;
};

}  // namespace kordune
