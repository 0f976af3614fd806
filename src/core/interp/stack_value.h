// PDFStackValue: a marked-content property value as devices receive it, and its debug
// rendering (what the tag writer puts into attribute values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/dict.h"

namespace kordune {

class PDFStackValue {
 public:
  enum class Kind : std::uint8_t { Int, Real, Bool, Name, String, Array, Dict };
  using Array = std::vector<PDFStackValue>;
  // Iteration order is unspecified.
  using Dict = FlatMap<PDFStackValue>;

  PDFStackValue() : value_(std::in_place_index<0>, 0) {}
  static PDFStackValue integer(std::int64_t v) { return PDFStackValue(std::in_place_index<0>, v); }
  static PDFStackValue real(double v) { return PDFStackValue(std::in_place_index<1>, v); }
  static PDFStackValue boolean(bool v) { return PDFStackValue(std::in_place_index<2>, v); }
  // A name as text, without its slash.
  static PDFStackValue name(std::string text) {
    return PDFStackValue(std::in_place_index<3>, std::move(text));
  }
  // A string's bytes.
  static PDFStackValue string(std::string bytes) {
    return PDFStackValue(std::in_place_index<4>, std::move(bytes));
  }
  static PDFStackValue array(Array items) {
    return PDFStackValue(std::in_place_index<5>, std::move(items));
  }
  static PDFStackValue dict(Dict entries) {
    return PDFStackValue(std::in_place_index<6>, std::move(entries));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const std::int64_t* int_if() const { return std::get_if<0>(&value_); }
  const double* real_if() const { return std::get_if<1>(&value_); }
  const bool* bool_if() const { return std::get_if<2>(&value_); }
  const std::string* name_if() const { return std::get_if<3>(&value_); }
  const std::string* string_if() const { return std::get_if<4>(&value_); }
  const Array* array_if() const { return std::get_if<5>(&value_); }
  const Dict* dict_if() const { return std::get_if<6>(&value_); }

  // The variant name with its payload: Int(5), Real(1.0), Bool(true), Name("en"),
  // String([72, 105]), Array([Int(1)]), Dict({"MCID": Int(3)}).
  std::string debug() const;

  friend bool operator==(const PDFStackValue& a, const PDFStackValue& b) {
    return a.value_ == b.value_;
  }

 private:
  template <std::size_t I, class T>
  PDFStackValue(std::in_place_index_t<I> index, T&& v) : value_(index, static_cast<T&&>(v)) {}

  std::variant<std::int64_t, double, bool, std::string, std::string, Array, Dict> value_;
};

}  // namespace kordune
