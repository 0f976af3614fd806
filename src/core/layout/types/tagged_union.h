// TaggedUnion: the common shape of the layout unions (LTItem, TextLineType, TextBoxType, ...):
// a std::variant with a kind enum whose values follow the alternatives' order.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace kordune {

template <class Kind, class... Alternatives>
class TaggedUnion {
 public:
  using Variant = std::variant<Alternatives...>;

  // Made from any value one of the alternatives can be made from, e.g. an LTChar.
  template <class T>
    requires(!std::is_base_of_v<TaggedUnion, std::remove_cvref_t<T>> &&
             std::is_constructible_v<Variant, T &&>)
  TaggedUnion(T&& value) : value_(std::forward<T>(value)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // The alternative of type T, or null when the union holds another.
  template <class T>
  T* get_if() {
    return std::get_if<T>(&value_);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }

  // For std::visit.
  Variant& value() { return value_; }
  const Variant& value() const { return value_; }

 private:
  Variant value_;
};

}  // namespace kordune
