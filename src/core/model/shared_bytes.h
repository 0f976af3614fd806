// SharedBytes: an immutable byte range kept alive by a reference-counted owner. The owner can be
// a vector the bytes were moved into, a memory map, or a caller's buffer (a Python buffer, for
// instance); slices share the owner, so stream bodies never copy the document's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kordune {

class SharedBytes {
 public:
  SharedBytes() = default;
  // `owner` keeps [data, data + size) alive and unchanged for as long as any copy exists.
  SharedBytes(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}

  static SharedBytes from_vector(std::vector<std::uint8_t> bytes);
  static SharedBytes from_string(std::string bytes);
  static SharedBytes copy_of(std::span<const std::uint8_t> bytes);
  static SharedBytes copy_of(std::string_view bytes);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }

  // The bytes [offset, offset + length), clamped to the range held; shares the owner.
  SharedBytes slice(std::size_t offset, std::size_t length = SIZE_MAX) const;

  // True when both share one owner (no copy was made between them).
  bool shares_owner_with(const SharedBytes& other) const {
    return owner_ && owner_ == other.owner_;
  }
  long use_count() const { return owner_.use_count(); }

 private:
  std::shared_ptr<const void> owner_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kordune
