/*
 * Draws font ids from a counter, storing an id under its object number only when caching is on and
 * a number is given.
 */
#include "core/interp/resource_manager.h"

namespace kordune {

std::uint64_t PDFResourceManager::get_font(std::optional<std::uint64_t> objid,
                                           const Dict& /*spec*/) {
  const bool remember = caching_ && objid.has_value();
  if (remember) {
    auto found = cached_fonts_.find(*objid);
    if (found != cached_fonts_.end()) return found->second;
  }
  std::uint64_t id = next_font_id_++;
  if (remember) cached_fonts_.emplace(*objid, id);
  return id;
}

}  // namespace kordune
