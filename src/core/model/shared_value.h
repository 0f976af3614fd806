// SharedValue: an immutable value shared by reference count. Copying one costs a count
// increment whatever the value's size, so the interpreter's saved graphics states can hold dash
// arrays, names and colours of any length without copying them on every "q". A value is never
// changed in place: a new value is assigned instead. Equality compares the values.
#pragma once

#include <memory>
#include <utility>

#include "core/utils/built_once.h"

namespace kordune {

template <class T>
class SharedValue {
 public:
  // The empty value T{}, shared by every default-constructed SharedValue<T>.
  SharedValue() = default;
  SharedValue(T value) : value_(std::make_shared<const T>(std::move(value))) {}

  const T& get() const { return value_ ? *value_ : empty(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  operator const T&() const { return get(); }

  // The block holding the value, the same for every copy; null for the empty default. Lets an
  // owner count a value that several holders share once.
  const void* identity() const { return value_.get(); }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    return a.value_ == b.value_ || a.get() == b.get();
  }
  friend bool operator==(const SharedValue& a, const T& b) { return a.get() == b; }

 private:
  static const T& empty() {
    static constinit BuiltOnce<const T> value("empty shared value");
    return value.get([] { return new T(); });
  }

  std::shared_ptr<const T> value_;
};

}  // namespace kordune
