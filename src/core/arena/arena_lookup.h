// Read access to the strings and colours interned in a page arena. Drawing records hold 32-bit
// keys instead of copies; readers (materialisation, table collection and table text) turn them
// back through this interface, whichever arena kind holds the page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kordune {

// The key of a string interned in a page arena: nonzero (0 means absent in optional fields),
// equal for equal texts of one page, valid until the arena's next reset.
using StringId = std::uint32_t;

// The index of a colour (its list of components) interned in a page arena, counted from 0 in
// first-seen order since the last reset.
using ColorId = std::uint32_t;

class ArenaLookup {
 public:
  virtual ~ArenaLookup() = default;

  // The interned text of `id`, borrowed from the arena until its next reset. `id` must have
  // been issued by this arena since its last reset.
  virtual std::string_view resolve(StringId id) const = 0;

  // The interned components of `id`, borrowed from the arena until its next reset. `id` must
  // have been issued by this arena since its last reset.
  virtual std::span<const double> color(ColorId id) const = 0;
};

}  // namespace kordune
