// FormChain: the form XObjects being run, outermost first, and the work forms may cause.
//
// A form is refused when the same stream is already running further out (a form that draws
// itself, directly or through others), when the chain is max_depth forms deep, or once the forms
// of this interpreter have used up their budget of runs or bytes. The stream's identity, not its
// resource name, decides: "Fm0" inside "Fm0" is common and usually a different stream. The
// budgets bound chains of distinct forms that each draw the next several times, which would
// otherwise run an exponential number of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/object.h"

namespace kordune {

// Which stream a form is: its object number when the document recorded one, otherwise the
// address and length of its raw bytes, which every copy of a stream shares.
struct FormIdentity {
  std::optional<std::uint32_t> objid;
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;

  static FormIdentity of(const PDFStream& stream);
  friend bool operator==(const FormIdentity&, const FormIdentity&) = default;
};

struct FormLimits {
  // Forms running inside each other.
  std::size_t max_depth = 32;
  // Form runs over the interpreter's life (one page job).
  std::size_t max_runs = std::size_t{1} << 16;
  // Decoded content and font bytes of those runs together.
  std::size_t max_bytes = std::size_t{256} << 20;
};

class FormChain {
 public:
  FormChain() = default;
  explicit FormChain(FormLimits limits) : limits_(limits) {}

  // Whether a form may start now: not already running, not too deep, within the budgets.
  bool admits(const FormIdentity& form) const;
  // The form starts running; it counts as a run.
  void enter(const FormIdentity& form);
  // The innermost form has finished.
  void leave();
  // Adds bytes the running forms decoded to the budget.
  void charge(std::size_t bytes);

  std::size_t depth() const { return running_.size(); }
  bool empty() const { return running_.empty(); }
  std::size_t runs() const { return runs_; }
  std::size_t bytes() const { return bytes_; }
  const FormLimits& limits() const { return limits_; }
  void set_limits(const FormLimits& limits) { limits_ = limits; }

 private:
  FormLimits limits_;
  std::vector<FormIdentity> running_;
  std::size_t runs_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace kordune
