// Owned<T>: the sole owner of one heap value, copied deeply (a copy owns a new T copied from
// this one). Layout objects hold nested figures, pages and text groups through it, so that the
// unions that contain them stay plain copyable values.
#pragma once

#include <memory>
#include <utility>

namespace kordune {

template <class T>
class Owned {
 public:
  explicit Owned(std::unique_ptr<T> value) : ptr_(value.release()) {}
  explicit Owned(T value) : ptr_(new T(std::move(value))) {}

  // A copy runs T's own copy constructor, which for the nested layout types copies without
  // recursion however deep the tree is.
  Owned(const Owned& other) : ptr_(other.ptr_ ? new T(*other.ptr_) : nullptr) {}
  Owned& operator=(const Owned& other) {
    if (this != &other) {
      Owned copy(other);
      std::swap(ptr_, copy.ptr_);
    }
    return *this;
  }
  Owned(Owned&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  // Not constexpr (unlike std::unique_ptr's), so that unions holding an Owned of a type that is
  // still incomplete can be declared before that type is defined.
  ~Owned() { delete ptr_; }

  // Never null, except after being moved from (the nested types' destructors do that).
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  T* get() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace kordune
