// The colour operators: stroking and non-stroking colour spaces and colours of the graphic state.
//
// "CS"/"cs" set only the space, "SC"/"SCN"/"sc"/"scn" only the colour, and the device operators
// ("G", "g", "RG", "rg", "K", "k") both. The kind of a colour follows the count of numbers
// given, not the space: three numbers make an RGB colour even in DeviceGray.
#pragma once

#include <optional>
#include <string_view>

#include "core/interp/interpreter_state.h"
#include "core/model/color.h"
#include "core/model/color_space.h"

namespace kordune {
class OperandStack;
}

namespace kordune::ops {

// "CS" and "cs": a predefined space by name, else the family of the space that the resources'
// ColorSpace dictionary defines under that name; an unknown name changes nothing.
void do_CS(InterpreterContext& cx);
void do_cs(InterpreterContext& cx);
// "SC" and "SCN" (stroking), "sc" and "scn" (non-stroking).
void do_SC(InterpreterContext& cx);
void do_sc(InterpreterContext& cx);
void do_G(InterpreterContext& cx);
void do_g(InterpreterContext& cx);
// "RG", "rg", "K" and "k" act with at least three (four) operands, reading a non-number as 0.
void do_RG(InterpreterContext& cx);
void do_rg(InterpreterContext& cx);
void do_K(InterpreterContext& cx);
void do_k(InterpreterContext& cx);

// The colour of the numbers among all operands, bottom to top: one is gray, three RGB, four
// CMYK; any other count gives none. Nothing is removed.
std::optional<Color> parse_color_components(const OperandStack& operands);

// The colour space a content stream names: a predefined space, or one the resources define
// under that name (given as a family name or as an array whose first element names the family),
// with its component count. None when neither knows the name.
std::optional<PDFColorSpace> lookup_colorspace(InterpreterContext& cx, std::string_view name);

}  // namespace kordune::ops
