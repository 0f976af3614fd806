// OperandStack: the operands collected since the last operator, with the takers operators read
// them through.
//
// Storage is a fixed ring of kOperandStackCapacity tokens, reused from operator to operator, so
// collecting operands allocates nothing of its own. When more operands arrive than it holds, the
// oldest are dropped; since no operator reads that deep from the top, only the whole-stack
// readers could tell, and the stack keeps what they need of the dropped operands (their count
// and their first numbers) so that every operator sees the same result as with unbounded storage.
//
// Every taker removes operands from the top. An operand removed and found to be of the wrong
// kind is discarded, not put back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/interp/interp_limits.h"
#include "core/parser/token.h"
#include "core/utils/geometry.h"

namespace kordune {

// The numbers among a run of operands, bottom to top: how many there are, and the first few.
struct NumberRun {
  static constexpr std::size_t kKept = 4;
  std::size_t count = 0;
  std::array<double, kKept> first{};
};

class OperandStack {
 public:
  OperandStack() = default;
  OperandStack(const OperandStack&) = delete;
  OperandStack& operator=(const OperandStack&) = delete;

  void push(PSToken token);
  // Empties the stack; the slots keep their storage.
  void clear();

  // Operands on the stack, dropped ones included.
  std::size_t size() const { return dropped_ + count_; }
  bool empty() const { return size() == 0; }
  // The operand `depth` places below the top (0 is the top), or null when it was dropped or
  // does not exist. Borrowed until the stack changes.
  const PSToken* peek(std::size_t depth = 0) const;

  // Removes the top: Int as a 64-bit float, Real as it is; anything else gives none.
  std::optional<double> pop_number();
  // As pop_number, with 0 for a non-number or an empty stack: for the operators that take a
  // fixed count of operands after checking size().
  double pop_number_or_zero() { return pop_number().value_or(0.0); }
  // Removes the top: Int gives its low 32 bits, Real its value truncated toward zero and
  // saturated to the 32-bit range (NaN gives 0); anything else none.
  std::optional<std::int32_t> pop_int();
  // Removes the top: a String's bytes.
  std::optional<std::string> pop_string();
  // Removes the top: a name's text, or a keyword's text when it is valid UTF-8.
  std::optional<std::string> pop_name();
  // Removes the top: the Int and Real elements of an Array as floats, others skipped.
  std::optional<std::vector<double>> pop_array();
  // Removes the top, whatever it is (none when the stack is empty or the top was dropped).
  std::optional<PSToken> pop();
  // With at least two operands, removes y and then x; none when either is not a number (the
  // read stops there). With fewer, none and nothing removed.
  std::optional<Point> pop_point();
  // With at least six operands, removes f, e, d, c, b and a; none at the first non-number.
  std::optional<Matrix> pop_matrix();

  // The numbers among all operands on the stack, bottom to top, dropped ones included.
  NumberRun numbers() const;

 private:
  std::size_t slot(std::size_t depth) const {
    return (head_ + count_ - 1 - depth) % kOperandStackCapacity;
  }
  PSToken* top_slot();
  void remove_top();

  std::array<PSToken, kOperandStackCapacity> slots_;
  // Index of the oldest kept operand, and how many are kept.
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  // Operands pushed out at the bottom, and the numbers among them.
  std::size_t dropped_ = 0;
  NumberRun dropped_numbers_;
};

}  // namespace kordune
