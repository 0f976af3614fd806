// CharStyles: the shared styles of one page's characters, made from their records' keys. The
// glyphs of a text-showing run carry the same font name, tag, colour-space names and colours,
// so a page of thousands of characters needs only a handful of styles: each is made once and
// every character of it holds the same one.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "core/arena/arena_records.h"
#include "core/arena/page_arena.h"
#include "core/layout/types/char_style.h"
#include "core/result.h"

namespace kordune {

class CharStyles {
 public:
  explicit CharStyles(const ArenaContext& arena) : arena_(arena) {}

  // The style of `record`; fails only for a key the arena did not issue.
  Result<CharStyleRef> style_of(const ArenaChar& record);

 private:
  struct Key {
    StringId fontname = kNoString;
    StringId tag = kNoString;
    StringId ncs = kNoString;
    StringId scs = kNoString;
    ColorId ncolor = 0;
    ColorId scolor = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  Result<CharStyleRef> make(const Key& key) const;

  const ArenaContext& arena_;
  // Consecutive characters nearly always share their style: the last one answers first.
  std::optional<Key> last_key_;
  CharStyleRef last_;
  std::unordered_map<Key, CharStyleRef, KeyHash> made_;
};

}  // namespace kordune
