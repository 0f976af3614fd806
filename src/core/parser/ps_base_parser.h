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

// A token as scanned, before it is turned into an owned PSToken. `text` views the data, or the
// tokenizer's scratch buffer when escapes had to be decoded: valid until the next scan.
struct TokenView {
  PSToken::Kind kind = PSToken::Kind::Int;  // never Array or Dict
  KeywordId keyword = KeywordId::Unknown;   // Keyword
  bool bool_value = false;                  // Bool
  std::int64_t int_value = 0;               // Int
  double real_value = 0.0;                  // Real
  std::string_view text;                    // Literal (the name), String, Unknown keyword
  std::size_t pos = 0;

  PSToken to_token() const;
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
  // As next_token without building a PSToken: true with `out` filled, false at the end.
  Result<bool> scan(TokenView& out);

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
  // Each reader starts at token_pos_ and leaves pos_ after the token.
  // Numbers of up to 18 digits before and after the point; false (nothing read) otherwise.
  bool read_short_number(TokenView& out);
  Result<void> read_number(TokenView& out);
  Result<void> read_int(TokenView& out, std::size_t end, bool negative, std::size_t digits_begin);
  Result<void> read_real(TokenView& out, std::size_t end, bool negative, std::size_t digits_begin,
                         std::size_t point);
  void read_keyword(TokenView& out);
  void read_name(TokenView& out);
  Result<void> read_literal_string(TokenView& out);
  Result<void> read_hex_string(TokenView& out);
  std::string_view text(std::size_t begin, std::size_t end) const {
    return {reinterpret_cast<const char*>(data_.data()) + begin, end - begin};
  }

  PSData data_;
  std::size_t pos_ = 0;
  std::size_t token_pos_ = 0;
  std::string scratch_;  // decoded bytes of the last token that had escapes; reused
};

}  // namespace kordune
