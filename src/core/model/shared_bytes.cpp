/*
 * Moves or copies bytes into a counted owner and cuts slices that keep that owner alive.
 */
#include "core/model/shared_bytes.h"

#include <algorithm>

namespace kordune {

SharedBytes SharedBytes::from_vector(std::vector<std::uint8_t> bytes) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return SharedBytes(owner, owner->data(), owner->size());
}

SharedBytes SharedBytes::from_string(std::string bytes) {
  auto owner = std::make_shared<const std::string>(std::move(bytes));
  // The pointer is taken after the move, since a short string may keep its bytes inside the string
  // object itself.
  return SharedBytes(owner, reinterpret_cast<const std::uint8_t*>(owner->data()), owner->size());
}

SharedBytes SharedBytes::copy_of(std::span<const std::uint8_t> bytes) {
  return from_vector(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

SharedBytes SharedBytes::copy_of(std::string_view bytes) { return from_string(std::string(bytes)); }

SharedBytes SharedBytes::slice(std::size_t offset, std::size_t length) const {
  // Clamping the offset first keeps the subtraction from wrapping: on 10 bytes, slice(12, 5)
  // becomes offset 10, length 0.
  offset = std::min(offset, size_);
  length = std::min(length, size_ - offset);
  return SharedBytes(owner_, data_ + offset, length);
}

}  // namespace kordune
