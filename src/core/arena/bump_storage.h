// BumpStorage: the storage of one page's drawing records. Allocation moves a pointer through
// the current block; nothing is freed alone. reset() forgets everything at once and keeps the
// most recent (largest) block when it is of an ordinary size, so a worker that reuses one
// storage for many pages reaches a steady size and then allocates nothing.
//
// Only trivially copyable values live here: no destructor ever runs on them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace kordune {

class BumpStorage {
 public:
  static constexpr std::size_t kFirstBlockSize = std::size_t{16} << 10;

  BumpStorage() = default;
  BumpStorage(const BumpStorage&) = delete;
  BumpStorage& operator=(const BumpStorage&) = delete;
  BumpStorage(BumpStorage&&) noexcept = default;
  BumpStorage& operator=(BumpStorage&&) noexcept = default;

  // `bytes` aligned to `align` (a power of two). Throws std::bad_alloc when the size cannot be
  // represented or the memory cannot be had.
  void* allocate(std::size_t bytes, std::size_t align);

  // Room for `count` values of T, uninitialised.
  template <class T>
  T* allocate_array(std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
  }

  // A copy of `values` in this storage.
  template <class T>
  std::span<const T> copy(std::span<const T> values) {
    if (values.empty()) return {};
    T* out = allocate_array<T>(values.size());
    std::memcpy(static_cast<void*>(out), values.data(), values.size_bytes());
    return {out, values.size()};
  }

  // Everything allocated so far becomes invalid. The most recent block is kept for reuse unless
  // it is larger than an ordinary page needs; the others go back to the system.
  void reset();

  // Bytes held in blocks, used or not.
  std::size_t bytes_reserved() const;

 private:
  struct Block {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;
  };
  void* try_bump(std::size_t bytes, std::size_t align);
  void add_block(std::size_t at_least);

  std::vector<Block> blocks_;
  std::byte* cur_ = nullptr;
  std::byte* end_ = nullptr;
};

// A growing list of trivially copyable values in a BumpStorage (the storage is borrowed and
// must outlive the list's use). Growing copies into a block twice the size; the old one is
// simply left behind, so the waste stays under the list's final size.
template <class T>
class BumpList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  BumpList() = default;
  explicit BumpList(BumpStorage& storage) : storage_(&storage) {}

  void push_back(const T& value) {
    if (size_ == capacity_) grow();
    data_[size_++] = value;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const T> span() const { return {data_, size_}; }
  std::span<T> span() { return {data_, size_}; }

 private:
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    T* data = storage_->allocate_array<T>(capacity);
    if (size_ > 0) std::memcpy(static_cast<void*>(data), data_, size_ * sizeof(T));
    data_ = data;
    capacity_ = capacity;
  }

  BumpStorage* storage_ = nullptr;
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kordune
