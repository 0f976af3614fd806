// PSData: the bytes a tokenizer reads, either borrowed from the caller (who keeps them alive
// and unchanged for as long as the tokenizer exists) or a shared, reference-counted buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/model/shared_bytes.h"

namespace kordune {

class PSData {
 public:
  PSData() = default;

  static PSData borrowed(std::span<const std::uint8_t> bytes) {
    return PSData(SharedBytes(nullptr, bytes.data(), bytes.size()));
  }
  static PSData borrowed(std::string_view bytes) {
    return borrowed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  static PSData shared(SharedBytes bytes) { return PSData(std::move(bytes)); }
  // A new shared buffer holding a copy of `bytes`.
  static PSData copy_of(std::span<const std::uint8_t> bytes) {
    return PSData(SharedBytes::copy_of(bytes));
  }
  static PSData copy_of(std::string_view bytes) { return PSData(SharedBytes::copy_of(bytes)); }

  // Borrowed data has no owner; shared data keeps its buffer alive.
  bool is_shared() const { return bytes_.use_count() > 0; }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  std::span<const std::uint8_t> span() const { return bytes_.span(); }
  // The shared buffer (for borrowed data, a view without an owner).
  const SharedBytes& bytes() const { return bytes_; }

 private:
  explicit PSData(SharedBytes bytes) : bytes_(std::move(bytes)) {}

  SharedBytes bytes_;
};

}  // namespace kordune
