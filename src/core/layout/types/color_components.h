// ColorComponents: the components of a colour, in the order of Color::to_vec. A list of doubles
// that holds up to four (grey, RGB, CMYK) inline and longer ones on the heap: every character
// carries two colours, and a heap block each would cost more than the rest of the character.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>

namespace kordune {

class ColorComponents {
 public:
  using value_type = double;
  using size_type = std::size_t;
  using iterator = double*;
  using const_iterator = const double*;

  ColorComponents() = default;
  ColorComponents(std::initializer_list<double> values)
      : ColorComponents(values.begin(), values.end()) {}
  template <std::forward_iterator It>
  ColorComponents(It first, It last) {
    fill(static_cast<std::size_t>(std::distance(first, last)), first);
  }

  ColorComponents(const ColorComponents& other) { copy_from(other); }
  ColorComponents& operator=(const ColorComponents& other) {
    if (this != &other) {
      heap_.reset();
      copy_from(other);
    }
    return *this;
  }
  ColorComponents(ColorComponents&& other) noexcept { take(other); }
  ColorComponents& operator=(ColorComponents&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  ~ColorComponents() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double* data() { return heap_ ? heap_.get() : inline_; }
  const double* data() const { return heap_ ? heap_.get() : inline_; }
  double* begin() { return data(); }
  double* end() { return data() + size_; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size_; }
  double& operator[](std::size_t i) { return data()[i]; }
  const double& operator[](std::size_t i) const { return data()[i]; }

  friend bool operator==(const ColorComponents& a, const ColorComponents& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::size_t kInline = 4;

  // Copies `count` values from `first` into a list that holds no heap block.
  template <class It>
  void fill(std::size_t count, It first) {
    size_ = count;
    if (count > kInline) heap_ = std::make_unique_for_overwrite<double[]>(count);
    double* out = data();
    for (std::size_t i = 0; i < count; ++i, ++first) out[i] = *first;
  }
  // The inline values are copied whole, a fixed-size copy without a call.
  void copy_from(const ColorComponents& other) {
    if (other.heap_) {
      fill(other.size_, other.heap_.get());
    } else {
      size_ = other.size_;
      std::copy_n(other.inline_, kInline, inline_);
    }
  }
  void take(ColorComponents& other) {
    size_ = std::exchange(other.size_, 0);
    heap_ = std::move(other.heap_);
    if (!heap_) std::copy_n(other.inline_, kInline, inline_);
  }

  std::size_t size_ = 0;
  double inline_[kInline] = {};
  std::unique_ptr<double[]> heap_;  // the values when there are more than kInline
};

}  // namespace kordune
