/*
 * Holds the operands of the current operator in a fixed ring: head_ is the slot of the oldest one
 * kept and count_ says how many follow it. When the ring is full, a push overwrites the oldest
 * operand and notes it in dropped_ and, if it was a number, in dropped_numbers_. The typed pops
 * take the newest operand and remove it even when its kind does not fit, so a wrong operand yields
 * no value but still gets used up. numbers() joins the dropped and the kept numbers, oldest first.
 */
#include "core/interp/operand_stack.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "core/utils/text.h"

namespace kordune {
namespace {

std::optional<double> number_of(const PSToken& token) {
  if (const std::int64_t* i = token.int_if()) return static_cast<double>(*i);
  if (const double* r = token.real_if()) return *r;
  return std::nullopt;
}

// Stores just the first kKept values but goes on counting, so count can exceed the number of
// values stored.
void note_number(NumberRun& run, double value) {
  if (run.count < NumberRun::kKept) run.first[run.count] = value;
  ++run.count;
}

std::int32_t saturating_int32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  // The range is tested before the cast because converting a double outside the int32 range is
  // undefined behaviour.
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (value <= kMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

}  // namespace

void OperandStack::push(PSToken token) {
  if (count_ == kOperandStackCapacity) {
    // Full: the oldest operand leaves the ring, but what the whole-stack readers need of it stays.
    if (const auto n = number_of(slots_[head_])) note_number(dropped_numbers_, *n);
    ++dropped_;
    slots_[head_] = std::move(token);
    // The overwritten slot becomes the newest: with head_ at 0, the 65th push fills slot 0 and
    // moves head_ to 1, and the last of the 64 kept operands is then at (1 + 63) % 64 = 0.
    head_ = (head_ + 1) % kOperandStackCapacity;
    return;
  }
  slots_[(head_ + count_) % kOperandStackCapacity] = std::move(token);
  ++count_;
}

void OperandStack::clear() {
  // The slots keep their old tokens until a push overwrites them; count_ decides which ones can be
  // read.
  head_ = 0;
  count_ = 0;
  dropped_ = 0;
  dropped_numbers_ = NumberRun{};
}

const PSToken* OperandStack::peek(std::size_t depth) const {
  return depth < count_ ? &slots_[slot(depth)] : nullptr;
}

PSToken* OperandStack::top_slot() { return count_ > 0 ? &slots_[slot(0)] : nullptr; }

void OperandStack::remove_top() {
  if (count_ > 0) {
    --count_;
  } else if (dropped_ > 0) {
    // Only reachable by taking more than the ring holds in one operator, which none does; the
    // dropped operand's kind is unknown, so it counts as a non-number.
    --dropped_;
    if (dropped_numbers_.count > dropped_) dropped_numbers_.count = dropped_;
  }
}

std::optional<double> OperandStack::pop_number() {
  const PSToken* top = top_slot();
  std::optional<double> value = top ? number_of(*top) : std::nullopt;
  remove_top();
  return value;
}

std::optional<std::int32_t> OperandStack::pop_int() {
  const PSToken* top = top_slot();
  std::optional<std::int32_t> value;
  if (top) {
    if (const std::int64_t* i = top->int_if()) {
      // Integers wrap where reals saturate: the integer 2147483648 becomes -2147483648, but the
      // real 2147483648.0 becomes 2147483647.
      value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*i));  // the low 32 bits
    } else if (const double* r = top->real_if()) {
      value = saturating_int32(*r);
    }
  }
  remove_top();
  return value;
}

std::optional<std::string> OperandStack::pop_string() {
  PSToken* top = top_slot();
  std::optional<std::string> value;
  if (top) {
    if (std::string* s = top->string_if()) value = std::move(*s);
  }
  remove_top();
  return value;
}

std::optional<std::string> OperandStack::pop_name() {
  PSToken* top = top_slot();
  std::optional<std::string> value;
  if (top) {
    if (std::string* name = top->literal_if()) {
      value = std::move(*name);
    } else if (const Keyword* keyword = top->keyword_if()) {
      const std::string_view text = keyword->as_bytes();
      if (is_valid_utf8(text)) value = std::string(text);
    }
  }
  remove_top();
  return value;
}

std::optional<std::vector<double>> OperandStack::pop_array() {
  const PSToken* top = top_slot();
  std::optional<std::vector<double>> value;
  if (top) {
    if (const PSToken::Array* array = top->array_if()) {
      value.emplace();
      value->reserve(array->size());
      for (const PSToken& item : *array) {
        // Items that are not numbers are skipped, so the result can be shorter than the array, and
        // an array without numbers gives an empty vector rather than none.
        if (const auto n = number_of(item)) value->push_back(*n);
      }
    }
  }
  remove_top();
  return value;
}

std::optional<PSToken> OperandStack::pop() {
  PSToken* top = top_slot();
  std::optional<PSToken> value;
  if (top) value = std::move(*top);
  remove_top();
  return value;
}

std::optional<Point> OperandStack::pop_point() {
  // With too few operands nothing is removed. Past this check, a y that is not a number is used up
  // while x stays on the stack.
  if (size() < 2) return std::nullopt;
  const auto y = pop_number();
  if (!y) return std::nullopt;
  const auto x = pop_number();
  if (!x) return std::nullopt;
  return Point{*x, *y};
}

std::optional<Matrix> OperandStack::pop_matrix() {
  if (size() < 6) return std::nullopt;
  double values[6];
  // The last operand is on top, so the values are filled from the end: for 1 0 0 1 5 7 the first
  // pop puts 7 into values[5].
  for (int i = 5; i >= 0; --i) {
    const auto n = pop_number();
    if (!n) return std::nullopt;
    values[i] = *n;
  }
  return Matrix{values[0], values[1], values[2], values[3], values[4], values[5]};
}

NumberRun OperandStack::numbers() const {
  NumberRun run = dropped_numbers_;
  for (std::size_t i = 0; i < count_; ++i) {
    if (const auto n = number_of(slots_[(head_ + i) % kOperandStackCapacity])) note_number(run, *n);
  }
  return run;
}

}  // namespace kordune
