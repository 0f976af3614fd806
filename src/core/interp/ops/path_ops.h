// The path-construction operators: segments are appended to the current path with the operand
// values, untransformed. "m" and "l" need two numbers; "c", "v", "y" and "re" act once enough
// operands are present and read each non-number as 0. Painting, which reports to the device, is
// PDFPageInterpreter::paint_path.
#pragma once

#include "core/interp/interpreter_state.h"

namespace kordune::ops {

void do_m(InterpreterContext& cx);
void do_l(InterpreterContext& cx);
void do_c(InterpreterContext& cx);
// "v": the first control point is the current point, (0, 0) when there is none.
void do_v(InterpreterContext& cx);
// "y": the second control point is the end point.
void do_y(InterpreterContext& cx);
// "h": closes the subpath; the current point stays.
void do_h(InterpreterContext& cx);
// "re": a closed rectangle; the current point becomes its origin.
void do_re(InterpreterContext& cx);
// "n": the path is discarded without painting.
void do_n(InterpreterContext& cx);

}  // namespace kordune::ops
