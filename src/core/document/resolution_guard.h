// ResolutionGuard: marks an object as being resolved on this thread for as long as the guard
// lives. Resolving the same object again inside (a reference cycle) is refused, and so is
// nesting deeper than the document allows. The set is per thread, so threads never block each
// other, and is keyed by document too, so that two documents resolved one inside the other
// (say, while comparing them) do not mistake each other's objects for a cycle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/result.h"

namespace kordune {

class ResolutionGuard {
 public:
  // Enters (document, objid); fails with the cycle error when this thread is already resolving
  // it, or with a SyntaxError when `max_depth` lookups are already open on this thread.
  static Result<ResolutionGuard> enter(const void* document, std::uint32_t objid,
                                       std::size_t max_depth);

  ResolutionGuard(ResolutionGuard&& other) noexcept : active_(other.active_) {
    other.active_ = false;
  }
  ResolutionGuard& operator=(ResolutionGuard&&) = delete;
  ResolutionGuard(const ResolutionGuard&) = delete;
  ResolutionGuard& operator=(const ResolutionGuard&) = delete;
  ~ResolutionGuard();

  // How many lookups this thread has had cut short so far: refused by enter (a cycle, too deep a
  // nesting) or told to skip a place they look in (cut_short_lookup). A lookup that fails while
  // the count stays the same looked everywhere it could.
  static std::size_t lookups_cut_short();
  static void cut_short_lookup();

 private:
  ResolutionGuard() = default;
  bool active_ = true;
};

// "circular reference detected for obj N"
PdfError circular_reference_error(std::uint32_t objid);

}  // namespace kordune
