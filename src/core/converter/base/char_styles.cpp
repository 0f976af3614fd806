/*
 * Looks a record's style up by the key of its ids, first against the last key used and then in the
 * map, and builds it from the arena's strings and colours only when both miss.
 */
#include "core/converter/base/char_styles.h"

#include <string>
#include <utility>

#include "core/converter/base/arena_copies.h"

namespace kordune {

std::size_t CharStyles::KeyHash::operator()(const Key& key) const {
  std::size_t h = key.fontname;
  for (std::size_t part : {std::size_t{key.tag}, std::size_t{key.ncs}, std::size_t{key.scs},
                           std::size_t{key.ncolor}, std::size_t{key.scolor}}) {
    // Multiplying before each xor makes a part's position count, so swapping the stroking and
    // non-stroking colours normally changes the hash.
    h = h * 0x100000001B3ull ^ part;
  }
  return h;
}

Result<CharStyleRef> CharStyles::style_of(const ArenaChar& record) {
  const Key key{record.fontname, record.tag,    record.ncs_name,
                record.scs_name, record.ncolor, record.scolor};
  if (last_key_ == key) return last_;
  auto it = made_.find(key);
  // A failed make returns from here before anything is stored, so last_key_ and last_ still belong
  // together and the next call tries again.
  if (it == made_.end()) it = made_.emplace(key, KD_TRY(make(key))).first;
  last_key_ = key;
  last_ = it->second;
  return last_;
}

// Both colours are always present, even with no components; the names only when recorded.
Result<CharStyleRef> CharStyles::make(const Key& key) const {
  CharStyle style;
  style.fontname = KD_TRY(owned_text(arena_, key.fontname));
  style.tag = KD_TRY(optional_text(arena_, key.tag));
  style.ncs = KD_TRY(optional_text(arena_, key.ncs));
  style.scs = KD_TRY(optional_text(arena_, key.scs));
  style.non_stroking_color = KD_TRY(owned_color(arena_, key.ncolor));
  style.stroking_color = KD_TRY(owned_color(arena_, key.scolor));
  return make_char_style(std::move(style));
}

}  // namespace kordune
