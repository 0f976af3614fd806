/*
 * Records where walked reference chains end. A walk hands its links to store, which fills the map
 * under the mutex and then raises any_; find reads that flag first, so it locks only once
 * something is stored. clear empties the map and lowers the flag.
 */
#include "core/document/reference_chains.h"

#include <algorithm>
#include <mutex>

#include "core/document/resolution_guard.h"

namespace kordune {

Result<ReferenceChains::SharedObject> ReferenceChains::End::result() const {
  switch (kind) {
    case Kind::Value:
      return value;
    case Kind::Missing:
      return fail(PdfError::object_not_found(objid));
    case Kind::Loop:
      return fail(circular_reference_error(objid));
  }
  return value;
}

std::optional<ReferenceChains::End> ReferenceChains::find_locked(std::uint32_t objid) const {
  std::lock_guard lock(mutex_);
  auto it = ends_.find(objid);
  if (it == ends_.end()) return std::nullopt;
  return it->second;
}

// `links` must not be empty, since its first and last elements are read.
ReferenceChains::End ReferenceChains::store(std::span<const std::uint32_t> links, End end) {
  std::size_t on_loop = links.size();
  if (end.kind == End::Kind::Loop) {
    // For links 1, 2, 3 with the loop met at 2, on_loop is 1: object 1 reports a loop at 2, while
    // 2 and 3 report themselves.
    on_loop = static_cast<std::size_t>(std::find(links.begin(), links.end(), end.objid) -
                                       links.begin());
  }
  std::lock_guard lock(mutex_);
  if (end.kind == End::Kind::Value) {
    // Walks of one chain meet at its last link.
    if (auto known = ends_.find(links.back()); known != ends_.end()) end = known->second;
  }
  ends_.reserve(ends_.size() + links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    ends_.try_emplace(links[i], i < on_loop ? end : End::loop(links[i]));
  }
  any_.store(true, std::memory_order_release);
  return ends_.at(links.front());
}

void ReferenceChains::clear() {
  if (!any_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  ends_.clear();
  any_.store(false, std::memory_order_release);
}

}  // namespace kordune
