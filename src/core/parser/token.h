// PSToken: one token of PostScript/PDF syntax; Array and Dict are built by PSStackParser.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/model/dict.h"
#include "core/parser/keyword.h"

namespace kordune {

// Holds one syntax value in a variant whose active index is the token's kind. Constructors and the
// two string factories choose that index, and the _if accessors return a pointer to the held
// value, or null when the token is of another kind. Equality compares the index first, so Int 1
// differs from Real 1.0, and a literal differs from a string with the same bytes.
class PSToken {
 public:
  // The order must match the alternatives of value_, since kind() casts the index: index 5 is
  // String.
  enum class Kind : std::uint8_t { Int, Real, Bool, Literal, Keyword, String, Array, Dict };
  using Array = std::vector<PSToken>;
  using Dict = FlatMap<PSToken>;

  PSToken() : value_(std::in_place_index<0>, 0) {}
  // A plain int argument is ambiguous between this, double and bool, so callers pass an exact
  // std::int64_t.
  PSToken(std::int64_t v) : value_(std::in_place_index<0>, v) {}
  PSToken(double v) : value_(std::in_place_index<1>, v) {}
  PSToken(bool v) : value_(std::in_place_index<2>, v) {}
  PSToken(kordune::Keyword k) : value_(std::in_place_index<4>, std::move(k)) {}
  PSToken(KeywordId id) : value_(std::in_place_index<4>, kordune::Keyword(id)) {}
  PSToken(Array a) : value_(std::in_place_index<6>, std::move(a)) {}
  PSToken(Dict d) : value_(std::in_place_index<7>, std::move(d)) {}
  // A literal name: one character per name byte.
  static PSToken literal(std::string name) {
    PSToken t;
    // Chosen by index because std::string occurs twice in the variant; index 3 is the name, 5 the
    // string.
    t.value_.emplace<3>(std::move(name));
    return t;
  }
  static PSToken string(std::string bytes) {
    PSToken t;
    t.value_.emplace<5>(std::move(bytes));
    return t;
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const std::int64_t* int_if() const { return std::get_if<0>(&value_); }
  const double* real_if() const { return std::get_if<1>(&value_); }
  const bool* bool_if() const { return std::get_if<2>(&value_); }
  const std::string* literal_if() const { return std::get_if<3>(&value_); }
  const kordune::Keyword* keyword_if() const { return std::get_if<4>(&value_); }
  const std::string* string_if() const { return std::get_if<5>(&value_); }
  const Array* array_if() const { return std::get_if<6>(&value_); }
  const Dict* dict_if() const { return std::get_if<7>(&value_); }
  // Mutable access lets make_dict move a key out instead of copying it.
  std::string* literal_if() { return std::get_if<3>(&value_); }
  std::string* string_if() { return std::get_if<5>(&value_); }
  bool is_keyword(KeywordId id) const {
    const kordune::Keyword* k = keyword_if();
    return k && k->id() == id;
  }

  // Structural equality; reals compare as floats (NaN is unequal to itself).
  friend bool operator==(const PSToken& a, const PSToken& b) { return a.value_ == b.value_; }

 private:
  std::variant<std::int64_t, double, bool, std::string, kordune::Keyword, std::string, Array, Dict>
      value_;
};

// A literal name as a value of its own.
struct PSLiteral {
  std::string name;
  // Explicit, so that a std::string never turns into a name unasked.
  explicit PSLiteral(std::string n) : name(std::move(n)) {}
  friend bool operator==(const PSLiteral&, const PSLiteral&) = default;
};

}  // namespace kordune
