/*
 * Tracks the running forms as a stack of stream identities plus two running totals; admits only
 * answers, so it has to be asked before enter, which checks nothing itself.
 */
#include "core/interp/form_chain.h"

#include <algorithm>
#include <limits>

namespace kordune {

FormIdentity FormIdentity::of(const PDFStream& stream) {
  if (stream.objid) return FormIdentity{stream.objid, nullptr, 0};
  return FormIdentity{std::nullopt, stream.rawdata.data(), stream.rawdata.size()};
}

bool FormChain::admits(const FormIdentity& form) const {
  if (running_.size() >= limits_.max_depth) return false;
  if (runs_ >= limits_.max_runs || bytes_ >= limits_.max_bytes) return false;
  return std::find(running_.begin(), running_.end(), form) == running_.end();
}

void FormChain::enter(const FormIdentity& form) {
  running_.push_back(form);
  ++runs_;
}

void FormChain::leave() {
  if (!running_.empty()) running_.pop_back();
}

void FormChain::charge(std::size_t bytes) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Saturates rather than wraps: a wrapped total would come out small and let admits accept forms
  // again after the budget was spent.
  bytes_ = bytes > kMax - bytes_ ? kMax : bytes_ + bytes;
}

}  // namespace kordune
