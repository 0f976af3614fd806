/*
 * Takes the operands of the tag operators off the stack and packs them for the device. Operands
 * are consumed even when the result is none.
 */
#include "core/interp/ops/marked_content.h"

#include <utility>

#include "core/interp/property_list.h"

namespace kordune::ops {

std::optional<PSLiteral> take_bmc(InterpreterContext& cx) {
  std::optional<std::string> tag = cx.operands.pop_name();
  if (!tag) return std::nullopt;
  return PSLiteral(std::move(*tag));
}

std::optional<TaggedStart> take_bdc(InterpreterContext& cx) {
  // In "/Span <</MCID 0>> BDC" the dictionary is on top, so it must come off before the tag can be
  // read.
  const std::optional<PSToken> properties = cx.operands.pop();
  std::optional<std::string> tag = cx.operands.pop_name();
  if (!tag) return std::nullopt;
  return TaggedStart{PSLiteral(std::move(*tag)),
                     props_from_token(properties, cx.state.resources, cx.state.resource_names,
                                      cx.doc)};
}

}  // namespace kordune::ops
