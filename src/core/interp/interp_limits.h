// Bounds the page interpreter puts on work and memory driven by page content.
#pragma once

#include <cstddef>

namespace kordune {

// Operands kept between two operators. Operators read at most six operands from the top, so a
// longer run of operands keeps only its newest ones; the operand stack still counts the dropped
// ones (see OperandStack).
inline constexpr std::size_t kOperandStackCapacity = 64;

struct InterpreterLimits {
  // States saved by "q" and not yet restored. A "q" beyond this depth is ignored together with
  // its matching "Q".
  std::size_t max_gstack_depth = 1000;
  // Heap bytes (dash arrays, names) the saved states may hold together; a "q" that would pass
  // this is ignored like one beyond max_gstack_depth, so deep nesting under a huge dash array
  // cannot multiply it a thousand times.
  std::size_t max_gstack_bytes = std::size_t{16} << 20;
  // Segments of the path under construction. Further segments are dropped (their current point
  // still counts), so a content stream of bare "h" operators cannot grow a path 28 times its
  // own size.
  std::size_t max_path_segments = std::size_t{1} << 20;
};

}  // namespace kordune
