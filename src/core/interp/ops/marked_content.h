// The marked-content operators "BMC", "BDC" and "EMC": where tagged content starts and ends.
// The interpreter keeps no tag state of its own ("EMC" always reaches the device); the points
// "MP" and "DP" are ignored.
#pragma once

#include <optional>

#include "core/interp/interpreter_state.h"
#include "core/interp/stack_value.h"
#include "core/parser/token.h"

namespace kordune::ops {

// The tag of "BMC", none when the operand is not a name.
std::optional<PSLiteral> take_bmc(InterpreterContext& cx);

struct TaggedStart {
  PSLiteral tag;
  PDFStackValue::Dict props;
};
// The tag and properties of "BDC": the top operand, whatever it is, is the property list, the
// one below it the tag; none without a tag. The properties are always given, possibly empty.
std::optional<TaggedStart> take_bdc(InterpreterContext& cx);

template <class Device>
void do_BMC(InterpreterContext& cx, Device& device) {
  if (std::optional<PSLiteral> tag = take_bmc(cx)) device.begin_tag(*tag, nullptr);
}

template <class Device>
void do_BDC(InterpreterContext& cx, Device& device) {
  if (std::optional<TaggedStart> start = take_bdc(cx)) device.begin_tag(start->tag, &start->props);
}

template <class Device>
void do_EMC(Device& device) {
  device.end_tag();
}

}  // namespace kordune::ops
