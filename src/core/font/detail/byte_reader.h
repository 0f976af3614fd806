// ByteReader: a bounds-checked cursor over borrowed bytes, reading big-endian numbers. Every
// read takes an exact number of bytes or fails (nullopt) without moving the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kordune::font_detail {

class ByteReader {
 public:
  // `data` must outlive the reader.
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  // Moves to `pos`; false (and no move) when it lies beyond the end of the data.
  bool seek(std::size_t pos) {
    if (pos > data_.size()) return false;
    pos_ = pos;
    return true;
  }
  bool skip(std::size_t count) { return count <= remaining() && seek(pos_ + count); }
  std::size_t remaining() const { return data_.size() - pos_; }

  std::optional<std::uint8_t> u8() {
    if (remaining() < 1) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<std::uint16_t> u16() {
    if (remaining() < 2) return std::nullopt;
    // SAFETY: two bytes are available at pos_.
    auto value = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return value;
  }
  std::optional<std::int16_t> i16() {
    auto value = u16();
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
  }
  std::optional<std::uint32_t> u32() {
    if (remaining() < 4) return std::nullopt;
    std::uint32_t value = 0;
    // SAFETY: four bytes are available at pos_.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | data_[pos_ + i];
    pos_ += 4;
    return value;
  }
  // The next `count` bytes, borrowed from the data.
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t count) {
    if (remaining() < count) return std::nullopt;
    auto out = data_.subspan(pos_, count);
    pos_ += count;
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace kordune::font_detail
