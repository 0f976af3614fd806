// Reading a trailer dictionary as syntax: from its "<<" to its own ">>". Strings and comments
// inside it are skipped whatever they show ("trailer", "xref", ">>"); a trailer that breaks off
// (a token that is no key, a keyword where a value belongs, a value that fails, a string that
// never closes) keeps the entries read before the break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/model/object.h"

namespace kordune {

struct TrailerRead {
  // Nothing when no "<<" starts at the position read (after blanks and comments).
  std::optional<Dict> dict;
  // Its own ">>" ended it.
  bool closed = false;
  // Where the syntax it took ends: past its ">>", at the key or value that broke it off, or at
  // the bound when it ran out there (a string that never closed takes everything up to it).
  std::size_t end = 0;
  // Where the token that broke it off starts (a string that never closed, too): no syntax of its
  // own lies past it. `end` for a trailer that closed.
  std::size_t break_at = 0;
  // Where the syntax it read ends: `end` for a trailer that closed; for one that broke off, past
  // the token that broke it off (a string where a key belongs takes whatever it shows), unless
  // that token is a keyword, which may start syntax of its own (the next trailer).
  std::size_t syntax_end = 0;
  // How far its reading went (the token that broke it off included): the work it cost.
  std::size_t reached = 0;
};

// The trailer dictionary at `at` (just after the "trailer" keyword), read no further than
// `bound`. With `links_base`, the dictionary is a section's of a cross-reference chain: its
// /Prev and /XRefStm count from `links_base`, and one that names a position ahead of what was
// read ends the dictionary there, since a trailer never holds the section it points to.
TrailerRead read_trailer(std::span<const std::uint8_t> file, std::size_t at, std::size_t bound,
                         std::optional<std::size_t> links_base = std::nullopt);

}  // namespace kordune
