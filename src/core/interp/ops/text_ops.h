// The text operators: text objects, the text-state parameters, line positioning and showing.
//
// The interpreter keeps the text state and hands each showing operator to the device as one
// render_string call with the text state (the device advances its line position), the shown
// sequence, the non-stroking colour space and the graphic state. It neither decodes codes nor
// moves the text matrix for shown text: that is the device's work, for every render mode alike.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/interp/interpreter_state.h"
#include "core/interp/text_seq_item.h"

namespace kordune::ops {

// "BT": the text matrix becomes the identity and the line position (0, 0); font, size and
// spacing stay.
void do_BT(InterpreterContext& cx);
void do_Tc(InterpreterContext& cx);
void do_Tw(InterpreterContext& cx);
// "Tz": the scaling in percent, as given.
void do_Tz(InterpreterContext& cx);
// "TL": the leading is stored negated.
void do_TL(InterpreterContext& cx);
// "Tf" with at least two operands: the size (12 when not a number), then the name (empty when
// not a name). A name missing from the font map keeps the current font but is still recorded.
void do_Tf(InterpreterContext& cx);
void do_Tr(InterpreterContext& cx);
void do_Ts(InterpreterContext& cx);
// "Td": the line start moves by (tx, ty) in text space; the line position is reset.
void do_Td(InterpreterContext& cx);
// "TD": as "Td", and the leading becomes ty.
void do_TD(InterpreterContext& cx);
// "Tm": the text matrix is replaced; the line position is reset.
void do_Tm(InterpreterContext& cx);
// "T*": the line start moves by the stored leading; the line position is reset.
void do_T_star(InterpreterContext& cx);

// Removes the top operand: an array gives its numbers as position adjustments and its strings
// as codes, in order, other elements dropped; anything else gives none.
std::optional<std::vector<PDFTextSeqItem>> pop_text_seq(InterpreterContext& cx);

// The string shown by "'" (after its line move), none when the operand is not a string.
std::optional<PDFTextSeqItem> take_quote(InterpreterContext& cx);
// The string shown by the double-quote operator with at least three operands, after the word
// and character spacing are set (0 for non-numbers) and the line moves; an operand that is not
// a string shows empty codes. None with fewer operands.
std::optional<PDFTextSeqItem> take_doublequote(InterpreterContext& cx);

template <class Device>
void show_text(InterpreterContext& cx, Device& device, std::span<const PDFTextSeqItem> seq) {
  device.render_string(cx.state.textstate, seq, cx.state.graphicstate.ncs, cx.state.graphicstate);
}

// "Tj".
template <class Device>
void do_Tj(InterpreterContext& cx, Device& device) {
  if (std::optional<std::string> codes = cx.operands.pop_string()) {
    const PDFTextSeqItem item = PDFTextSeqItem::bytes(std::move(*codes));
    show_text(cx, device, std::span(&item, 1));
  }
}

// "TJ": also an empty array is shown, as an empty sequence.
template <class Device>
void do_TJ(InterpreterContext& cx, Device& device) {
  if (std::optional<std::vector<PDFTextSeqItem>> seq = pop_text_seq(cx)) {
    show_text(cx, device, *seq);
  }
}

// "'".
template <class Device>
void do_quote(InterpreterContext& cx, Device& device) {
  if (std::optional<PDFTextSeqItem> item = take_quote(cx))
    show_text(cx, device, std::span(&*item, 1));
}

// The double-quote operator.
template <class Device>
void do_doublequote(InterpreterContext& cx, Device& device) {
  if (std::optional<PDFTextSeqItem> item = take_doublequote(cx)) {
    show_text(cx, device, std::span(&*item, 1));
  }
}

}  // namespace kordune::ops
