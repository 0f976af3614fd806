/*
 * Applies the text operators to the text state and prepares what the showing operators hand to the
 * device. The text matrix holds the line start in e and f, and linematrix the position within the
 * line, so code that moves or replaces the matrix also resets linematrix. The stored leading is
 * the signed amount next_line moves by, whichever operator set it. The quote takers make their
 * line move before returning the codes, so the text is shown on the new line.
 */
#include "core/interp/ops/text_ops.h"

#include <cmath>
#include <utility>

namespace kordune::ops {
namespace {

constexpr double kDefaultFontSize = 12.0;

// The line start moves by (tx, ty) in text space: e += tx·a + ty·c and f += tx·b + ty·d, each sum
// one fused multiply-add onto the rounded second product.
void move_line_start(PDFTextState& ts, double tx, double ty) {
  // Only e and f change. With a = d = 2 and b = c = 0, a move by (5, -10) adds 10 to e and -20 to
  // f.
  Matrix& m = ts.matrix;
  const double de = std::fma(tx, m.a, ty * m.c);
  const double df = std::fma(tx, m.b, ty * m.d);
  // The addition is a rounding step of its own; folding it into the fma above could change the
  // last bits of e.
  m.e = m.e + de;
  m.f = m.f + df;
  ts.linematrix = Point{0.0, 0.0};
}

// Moves by (0, leading), but with a single fma straight onto e and f, so its rounding can differ
// from move_line_start's. With an identity matrix and a leading of -14, f falls by 14 and e stays.
void next_line(PDFTextState& ts) {
  Matrix& m = ts.matrix;
  m.e = std::fma(ts.leading, m.c, m.e);
  m.f = std::fma(ts.leading, m.d, m.f);
  ts.linematrix = Point{0.0, 0.0};
}

}  // namespace

void do_BT(InterpreterContext& cx) { cx.state.textstate.reset(); }

void do_Tc(InterpreterContext& cx) {
  if (const auto v = cx.operands.pop_number()) cx.state.textstate.charspace = *v;
}

void do_Tw(InterpreterContext& cx) {
  if (const auto v = cx.operands.pop_number()) cx.state.textstate.wordspace = *v;
}

void do_Tz(InterpreterContext& cx) {
  if (const auto v = cx.operands.pop_number()) cx.state.textstate.scaling = *v;
}

void do_TL(InterpreterContext& cx) {
  // "14 TL" stores -14, the same leading that "0 -14 TD" stores without negation.
  if (const auto v = cx.operands.pop_number()) cx.state.textstate.leading = -*v;
}

void do_Tf(InterpreterContext& cx) {
  if (cx.operands.size() < 2) return;
  // The size is on top, as in "/F1 12 Tf". A non-number is removed too, so the next pop still
  // reaches the name.
  const double size = cx.operands.pop_number().value_or(kDefaultFontSize);
  std::string name = cx.operands.pop_name().value_or(std::string());
  PDFTextState& ts = cx.state.textstate;
  auto it = cx.state.fontmap.find(name);
  // The name as written goes first, and a substitute key is sought only on a miss. That key may be
  // absent from the font map as well, so `it` is tested again below.
  if (it == cx.state.fontmap.end()) {
    if (auto key = cx.state.resource_names.key_for("Font", name, cx.state.resources, cx.doc)) {
      it = cx.state.fontmap.find(*key);
    }
  }
  if (it != cx.state.fontmap.end()) ts.font = it->second;
  ts.fontname = std::move(name);
  ts.fontsize = size;
}

void do_Tr(InterpreterContext& cx) {
  if (const auto v = cx.operands.pop_int()) cx.state.textstate.render = *v;
}

void do_Ts(InterpreterContext& cx) {
  if (const auto v = cx.operands.pop_number()) cx.state.textstate.rise = *v;
}

void do_Td(InterpreterContext& cx) {
  if (const auto p = cx.operands.pop_point()) move_line_start(cx.state.textstate, p->x, p->y);
}

void do_TD(InterpreterContext& cx) {
  if (const auto p = cx.operands.pop_point()) {
    move_line_start(cx.state.textstate, p->x, p->y);
    cx.state.textstate.leading = p->y;
  }
}

void do_Tm(InterpreterContext& cx) {
  if (const auto m = cx.operands.pop_matrix()) {
    cx.state.textstate.matrix = *m;
    cx.state.textstate.linematrix = Point{0.0, 0.0};
  }
}

void do_T_star(InterpreterContext& cx) { next_line(cx.state.textstate); }

std::optional<std::vector<PDFTextSeqItem>> pop_text_seq(InterpreterContext& cx) {
  std::optional<PSToken> operand = cx.operands.pop();
  if (!operand || operand->array_if() == nullptr) return std::nullopt;
  // Refers into `operand`, which owns the popped token and must live until the loop ends.
  const PSToken::Array& elements = *operand->array_if();
  std::vector<PDFTextSeqItem> seq;
  seq.reserve(elements.size());
  // "[(A) -120 (B)]" gives the codes A, the number -120 and the codes B, in that order; integers
  // are widened to double.
  for (const PSToken& element : elements) {
    if (const std::int64_t* i = element.int_if()) {
      seq.push_back(PDFTextSeqItem::number(static_cast<double>(*i)));
    } else if (const double* r = element.real_if()) {
      seq.push_back(PDFTextSeqItem::number(*r));
    } else if (const std::string* codes = element.string_if()) {
      seq.push_back(PDFTextSeqItem::bytes(*codes));
    }
  }
  return seq;
}

std::optional<PDFTextSeqItem> take_quote(InterpreterContext& cx) {
  std::optional<std::string> codes = cx.operands.pop_string();
  // Checked before the line move, so an operand of the wrong kind leaves the text position alone.
  if (!codes) return std::nullopt;
  next_line(cx.state.textstate);
  return PDFTextSeqItem::bytes(std::move(*codes));
}

std::optional<PDFTextSeqItem> take_doublequote(InterpreterContext& cx) {
  OperandStack& operands = cx.operands;
  if (operands.size() < 3) return std::nullopt;
  // "1 2 (ab)" gives the codes ab, then character spacing 2, then word spacing 1. Past the size
  // check nothing stops the operator: spacing and line move happen even without a string.
  std::string codes = operands.pop_string().value_or(std::string());
  const double ac = operands.pop_number_or_zero();
  const double aw = operands.pop_number_or_zero();
  cx.state.textstate.wordspace = aw;
  cx.state.textstate.charspace = ac;
  next_line(cx.state.textstate);
  return PDFTextSeqItem::bytes(std::move(codes));
}

}  // namespace kordune::ops
