#include "core/arena/bump_storage.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace kordune {
namespace {

// Blocks double up to this size; bigger requests get a block of their own size.
constexpr std::size_t kMaxGrowthBlockSize = std::size_t{64} << 20;

// reset keeps its last block up to this size: enough for the records of an ordinary page,
// while a worker does not hold on to what one huge page needed.
constexpr std::size_t kMaxKeptBlockSize = std::size_t{8} << 20;

}  // namespace

void* BumpStorage::allocate(std::size_t bytes, std::size_t align) {
  if (bytes == 0) bytes = 1;
  if (void* p = try_bump(bytes, align)) return p;
  if (bytes > SIZE_MAX - align) throw std::bad_alloc();
  add_block(bytes + align);
  return try_bump(bytes, align);  // a fresh block of at least bytes + align always fits
}

void* BumpStorage::try_bump(std::size_t bytes, std::size_t align) {
  if (cur_ == nullptr) return nullptr;
  void* p = cur_;
  std::size_t space = static_cast<std::size_t>(end_ - cur_);
  if (std::align(align, bytes, p, space) == nullptr) return nullptr;
  cur_ = static_cast<std::byte*>(p) + bytes;
  return p;
}

void BumpStorage::add_block(std::size_t at_least) {
  std::size_t size = blocks_.empty() ? kFirstBlockSize : blocks_.back().size * 2;
  size = std::min(size, kMaxGrowthBlockSize);
  size = std::max(size, at_least);
  Block block{std::make_unique_for_overwrite<std::byte[]>(size), size};
  cur_ = block.data.get();
  end_ = cur_ + size;
  blocks_.push_back(std::move(block));
}

void BumpStorage::reset() {
  if (blocks_.empty()) return;
  if (blocks_.back().size > kMaxKeptBlockSize) {
    blocks_.clear();
    cur_ = end_ = nullptr;
    return;
  }
  if (blocks_.size() > 1) {
    Block last = std::move(blocks_.back());
    blocks_.clear();
    blocks_.push_back(std::move(last));
  }
  cur_ = blocks_.back().data.get();
  end_ = cur_ + blocks_.back().size;
}

std::size_t BumpStorage::bytes_reserved() const {
  std::size_t total = 0;
  for (const Block& block : blocks_) total += block.size;
  return total;
}

}  // namespace kordune
