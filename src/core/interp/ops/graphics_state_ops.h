// The graphics-state operators that need no device: line width, cap, join, miter limit, dash,
// rendering intent, flatness and "gs". Each takes its operands from the context's operand stack
// and does nothing when its taker gives none. "q", "Q" and "cm", which report to the device,
// are members of PDFPageInterpreter.
#pragma once

#include "core/interp/interpreter_state.h"

namespace kordune::ops {

// The triple "q" saves: the matrix, the text state (sharing its font) and the graphic state.
SavedGraphicsState get_current_state(const InterpreterContext& cx);

// "w": the width times the length of the matrix's first row, √(a² + b²), at this moment.
void do_w(InterpreterContext& cx);
void do_J(InterpreterContext& cx);
void do_j(InterpreterContext& cx);
void do_M(InterpreterContext& cx);
// "d" with at least two operands: the phase (0 when not a number), then the array (empty when
// not an array).
void do_d(InterpreterContext& cx);
void do_ri(InterpreterContext& cx);
void do_i(InterpreterContext& cx);
// "gs": the name is taken; no parameter of the state changes.
void do_gs(InterpreterContext& cx);

}  // namespace kordune::ops
