/*
 * Gives each distinct text a key one above its position in the text list, so 0 is never issued.
 * Single ASCII bytes are found through a direct table, other texts, the empty one included,
 * through an index. New texts are copied into blocks whose characters do not move, so stored views
 * stay valid as more are added.
 */
#include "core/arena/string_interner.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace kordune {
namespace {

constexpr std::size_t kTextBlockSize = 4096;

}  // namespace

Result<StringId> StringInterner::intern(std::string_view text) {
  const bool ascii_byte = text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
  if (ascii_byte) {
    if (StringId id = ascii_[static_cast<unsigned char>(text[0])]) return id;
  } else if (auto it = index_.find(text); it != index_.end()) {
    return it->second;
  }
  if (texts_.size() >= std::numeric_limits<StringId>::max()) {
    return fail(PdfError::invalid_argument("Failed to get or intern string"));
  }
  const std::string_view stored = store(text);
  const auto id = static_cast<StringId>(texts_.size() + 1);
  texts_.push_back(stored);
  if (ascii_byte) {
    ascii_[static_cast<unsigned char>(text[0])] = id;
  } else {
    // Keyed by the stored copy, since the caller's text may not last.
    index_.emplace(stored, id);
  }
  return id;
}

std::optional<std::string_view> StringInterner::lookup(StringId id) const {
  if (id == 0 || id > texts_.size()) return std::nullopt;
  return texts_[id - 1];
}

std::string_view StringInterner::store(std::string_view text) {
  if (text.empty()) return {};
  // With 100 bytes left, a 2000-byte text gets a block of exactly 2000 and the 100 stay usable,
  // while a 200-byte text opens a new 4096-byte block and gives them up.
  if (text.size() > room_) {
    // Long texts get a block of their own; the current block keeps its room.
    const std::size_t size = text.size() > kTextBlockSize / 4 ? text.size() : kTextBlockSize;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_bytes_ += size;
    if (size != kTextBlockSize) {
      std::memcpy(blocks_.back().get(), text.data(), text.size());
      return {blocks_.back().get(), text.size()};
    }
    cur_ = blocks_.back().get();
    room_ = size;
  }
  std::memcpy(cur_, text.data(), text.size());
  const std::string_view stored(cur_, text.size());
  cur_ += text.size();
  room_ -= text.size();
  return stored;
}

}  // namespace kordune
