// The stop flag of the work running on a thread: a call's workers install the flag that tells
// their call to stop (StopFlagScope), and the long loops deep in the engine (the content
// interpreter's operator loop, the layout analysis, the table finder) poll it through a
// StopPoll, so that a stopped call ends within its current page rather than after it.
//
// A poll reads the flag only every kStopPollInterval steps: the other steps cost a decrement.
// A stopped loop leaves its work unfinished; whoever installed the flag must treat the page it
// was running as lost (page_stopped() tells it), never as a complete page.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/error.h"

namespace kordune {

// Steps between two reads of the flag.
inline constexpr std::uint32_t kStopPollInterval = 4096;

// The flag installed on this thread; null when none is.
const std::atomic<bool>* current_stop_flag() noexcept;

// Whether the flag installed on this thread is set (false when none is).
bool page_stopped() noexcept;

// The error of a page whose work was stopped.
PdfError page_stopped_error();

// Installs `flag` (may be null: none) on this thread for the scope's life.
class StopFlagScope {
 public:
  explicit StopFlagScope(const std::atomic<bool>* flag) noexcept;
  StopFlagScope(const StopFlagScope&) = delete;
  StopFlagScope& operator=(const StopFlagScope&) = delete;
  ~StopFlagScope();

 private:
  const std::atomic<bool>* outer_;
};

// Counts the steps of a loop and reads the flag installed on the thread where it was made every
// kStopPollInterval steps. Once the flag is seen set, every later step says so.
class StopPoll {
 public:
  StopPoll() noexcept : flag_(current_stop_flag()) {}
  explicit StopPoll(const std::atomic<bool>* flag) noexcept : flag_(flag) {}

  // Counts one step; true when the work should stop.
  bool step() noexcept {
    if (--countdown_ != 0) [[likely]] return false;
    return read();
  }
  // Whether the flag was seen set by an earlier step.
  bool stopped() const noexcept { return stopped_; }

 private:
  bool read() noexcept {
    stopped_ = stopped_ || (flag_ != nullptr && flag_->load(std::memory_order_relaxed));
    // Once stopped, every step reads again, so a loop broken out of stops its callers too.
    countdown_ = stopped_ ? 1 : kStopPollInterval;
    return stopped_;
  }

  const std::atomic<bool>* flag_;
  std::uint32_t countdown_ = kStopPollInterval;
  bool stopped_ = false;
};

}  // namespace kordune
