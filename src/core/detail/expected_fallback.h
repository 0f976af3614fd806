// A minimal stand-in for std::expected, used only where the standard library lacks it
// (clang with libstdc++ 12). It offers the subset of the interface the engine uses.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace kordune::detail {

// Marks a value as a failure, so that returning an error cannot be mistaken for returning a value
// even when both have the same type.
template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class T, class E>
class Expected {
 public:
  using value_type = T;
  using error_type = E;

  Expected()
    requires std::is_default_constructible_v<T>
      : storage_(std::in_place_index<0>) {}
  // Implicit, so a function can return a plain T. The constraints leave copies and moves to the
  // implicit constructors, and an Unexpected<E> to the failure constructor below.
  template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::remove_cvref_t<U>, Expected>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>)
  Expected(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
  // G may differ from E as long as E can be built from it: an Unexpected<const char*> fits an
  // Expected whose E is std::string.
  template <class G>
  Expected(Unexpected<G> failure)
      : storage_(std::in_place_index<1>, std::move(failure).error()) {}

  bool has_value() const { return storage_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // On a failure, std::get throws std::bad_variant_access; the * and -> operators go through the
  // same check.
  T& value() & { return std::get<0>(storage_); }
  const T& value() const& { return std::get<0>(storage_); }
  T&& value() && { return std::get<0>(std::move(storage_)); }
  T& operator*() & { return std::get<0>(storage_); }
  const T& operator*() const& { return std::get<0>(storage_); }
  T&& operator*() && { return std::get<0>(std::move(storage_)); }
  T* operator->() { return &std::get<0>(storage_); }
  const T* operator->() const { return &std::get<0>(storage_); }
  // Copies the held value, even out of a temporary, so T must be copyable.
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  E& error() & { return std::get<1>(storage_); }
  const E& error() const& { return std::get<1>(storage_); }
  E&& error() && { return std::get<1>(std::move(storage_)); }

  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Expected>)
  friend bool operator==(const Expected& a, const U& value) {
    return a.has_value() && a.value() == value;
  }
  template <class G>
  friend bool operator==(const Expected& a, const Unexpected<G>& failure) {
    return !a.has_value() && a.error() == failure.error();
  }
  friend bool operator==(const Expected& a, const Expected& b) {
    if (a.has_value() != b.has_value()) return false;
    return a.has_value() ? a.value() == b.value() : a.error() == b.error();
  }

 private:
  // Read by index, 0 for the value and 1 for the error, since access by type would not compile
  // when T and E are the same.
  std::variant<T, E> storage_;
};

// With no value to store, success is just a flag, and E must be default-constructible.
template <class E>
class Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Expected() = default;
  template <class G>
  Expected(Unexpected<G> failure) : error_(std::move(failure).error()), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  // Does nothing on a failure too, unlike the primary template, so callers must test has_value()
  // themselves.
  void value() const {}
  void operator*() const {}

  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  // Holds a default E on success, which error() then returns without throwing.
  E error_{};
  bool failed_ = false;
};

}  // namespace kordune::detail
