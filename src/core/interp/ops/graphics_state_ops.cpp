/*
 * Moves operands into fields of the graphic state and bundles the current state for saving. Most
 * operators pop one operand and write one field, which keeps its old value when the taker gives
 * none. Values are stored without a range check, so later readers must cope with a negative width
 * or an unlisted cap number.
 */
#include "core/interp/ops/graphics_state_ops.h"

#include <cmath>
#include <utility>

namespace kordune::ops {

SavedGraphicsState get_current_state(const InterpreterContext& cx) {
  return SavedGraphicsState{cx.state.ctm, cx.state.textstate.copy(), cx.state.graphicstate.copy()};
}

void do_w(InterpreterContext& cx) {
  if (const auto width = cx.operands.pop_number()) {
    // Scaled once, at setting time: with a = 3 and b = 4 a width of 2 is stored as 10, and later
    // matrix changes do not alter it.
    cx.state.graphicstate.linewidth = *width * std::hypot(cx.state.ctm.a, cx.state.ctm.b);
  }
}

void do_J(InterpreterContext& cx) {
  if (const auto cap = cx.operands.pop_int()) cx.state.graphicstate.linecap = *cap;
}

void do_j(InterpreterContext& cx) {
  if (const auto join = cx.operands.pop_int()) cx.state.graphicstate.linejoin = *join;
}

void do_M(InterpreterContext& cx) {
  if (const auto limit = cx.operands.pop_number()) cx.state.graphicstate.miterlimit = *limit;
}

void do_d(InterpreterContext& cx) {
  if (cx.operands.size() < 2) return;
  // The phase is on top: "[3 2] 1 d" gives 1 first, then the array.
  const double phase = cx.operands.pop_number_or_zero();
  std::vector<double> array = cx.operands.pop_array().value_or(std::vector<double>{});
  cx.state.graphicstate.dash.emplace(std::move(array), phase);
}

void do_ri(InterpreterContext& cx) {
  if (auto name = cx.operands.pop_name()) cx.state.graphicstate.intent = std::move(*name);
}

void do_i(InterpreterContext& cx) {
  if (const auto flatness = cx.operands.pop_number()) cx.state.graphicstate.flatness = *flatness;
}

void do_gs(InterpreterContext& cx) { (void)cx.operands.pop_name(); }

}  // namespace kordune::ops
