// CharText: the text of one character or annotation, an immutable run of UTF-8 bytes in 16
// bytes. Glyph texts are nearly always a few bytes ("e", "fi", "(cid:12)"), so up to 15 bytes
// live inline and only a longer text takes a heap block of its own. A page holds millions of
// these; a std::string would be twice the size.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace kordune {

class CharText {
 public:
  CharText() noexcept { set_small_size(0); }
  CharText(std::string_view text) { assign(text); }
  CharText(const char* text) : CharText(std::string_view(text)) {}
  CharText(const std::string& text) : CharText(std::string_view(text)) {}

  CharText(const CharText& other) {
    if (other.is_small()) {
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    } else {
      assign(other.view());
    }
  }
  CharText& operator=(const CharText& other) {
    if (this != &other) {
      CharText copy(other);
      swap(copy);
    }
    return *this;
  }
  CharText(CharText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_small_size(0);
  }
  CharText& operator=(CharText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_small_size(0);
    }
    return *this;
  }
  ~CharText() { release(); }

  std::string_view view() const {
    if (is_small()) return {bytes_, small_size()};
    return {heap_data(), heap_size()};
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const { return is_small() ? bytes_ : heap_data(); }
  std::size_t size() const { return is_small() ? small_size() : heap_size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const CharText& a, const CharText& b) { return a.view() == b.view(); }
  template <class Text>
    requires std::convertible_to<const Text&, std::string_view>
  friend bool operator==(const CharText& a, const Text& b) {
    return a.view() == std::string_view(b);
  }

 private:
  static constexpr std::size_t kInline = 15;
  static constexpr std::uint8_t kHeapTag = 0xFF;  // in the last byte: the text is on the heap

  bool is_small() const { return static_cast<std::uint8_t>(bytes_[kInline]) != kHeapTag; }
  std::size_t small_size() const { return static_cast<std::uint8_t>(bytes_[kInline]); }
  void set_small_size(std::size_t size) { bytes_[kInline] = static_cast<char>(size); }

  // On the heap: the pointer in bytes 0-7, the size in bytes 8-11.
  char* heap_data() const {
    char* data = nullptr;
    std::memcpy(&data, bytes_, sizeof data);
    return data;
  }
  std::size_t heap_size() const {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }

  void assign(std::string_view text) {
    if (text.size() <= kInline) {
      if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
      set_small_size(text.size());
      return;
    }
    // A glyph's text never comes near 4 GiB; a longer one is cut there rather than wrapped.
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    char* data = new char[size];
    std::memcpy(data, text.data(), size);
    std::memcpy(bytes_, &data, sizeof data);
    std::memcpy(bytes_ + sizeof(char*), &size, sizeof size);
    bytes_[kInline] = static_cast<char>(kHeapTag);
  }
  void release() {
    if (!is_small()) delete[] heap_data();
  }
  void swap(CharText& other) noexcept {
    char tmp[sizeof bytes_];
    std::memcpy(tmp, bytes_, sizeof bytes_);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    std::memcpy(other.bytes_, tmp, sizeof bytes_);
  }

  alignas(8) char bytes_[kInline + 1];
};

static_assert(sizeof(CharText) == 16);

}  // namespace kordune
