/*
 * Keeps a per-thread stack of the objects being resolved and refuses an entry that repeats one or
 * goes too deep. A successful enter pushes an entry and the guard's destructor pops it; a refusal
 * raises the thread's count of lookups cut short.
 */
#include "core/document/resolution_guard.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kordune {
namespace {

// The objects this thread is resolving, innermost last. Guards are strictly nested, so the
// innermost entry is always the one a finishing guard removes.
std::vector<std::pair<const void*, std::uint32_t>>& resolving() {
  thread_local std::vector<std::pair<const void*, std::uint32_t>> set;
  return set;
}

std::size_t& cut_short_count() {
  thread_local std::size_t count = 0;
  return count;
}

}  // namespace

std::size_t ResolutionGuard::lookups_cut_short() { return cut_short_count(); }

void ResolutionGuard::cut_short_lookup() { ++cut_short_count(); }

PdfError circular_reference_error(std::uint32_t objid) {
  return PdfError::syntax_error(fmt::format("circular reference detected for obj {}", objid));
}

Result<ResolutionGuard> ResolutionGuard::enter(const void* document, std::uint32_t objid,
                                               std::size_t max_depth) {
  auto& set = resolving();
  if (std::find(set.begin(), set.end(), std::pair{document, objid}) != set.end()) {
    cut_short_lookup();
    return fail(circular_reference_error(objid));
  }
  // The stack holds entries of all documents, so they share this depth. The cycle test comes
  // first, so a repeat at the limit still reports a cycle.
  if (set.size() >= max_depth) {
    cut_short_lookup();
    return fail(PdfError::syntax_error(
        fmt::format("object {} nested deeper than {} lookups", objid, max_depth)));
  }
  set.emplace_back(document, objid);
  return ResolutionGuard();
}

ResolutionGuard::~ResolutionGuard() {
  // A moved-from guard is inactive, so each entry is popped once.
  if (active_) resolving().pop_back();
}

}  // namespace kordune
