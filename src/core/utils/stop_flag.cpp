/*
 * Keeps one flag pointer per thread: each StopFlagScope swaps its own in and puts the outer one
 * back, so scopes nest and must end in reverse order.
 */
#include "core/utils/stop_flag.h"

namespace kordune {

namespace {

thread_local const std::atomic<bool>* t_stop_flag = nullptr;

}  // namespace

const std::atomic<bool>* current_stop_flag() noexcept { return t_stop_flag; }

bool page_stopped() noexcept {
  const std::atomic<bool>* flag = t_stop_flag;
  // Relaxed order promises nothing about other memory the setter wrote.
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

PdfError page_stopped_error() { return PdfError::decode_error("the call was stopped"); }

StopFlagScope::StopFlagScope(const std::atomic<bool>* flag) noexcept : outer_(t_stop_flag) {
  t_stop_flag = flag;
}

StopFlagScope::~StopFlagScope() { t_stop_flag = outer_; }

}  // namespace kordune
