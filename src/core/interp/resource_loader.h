// Turning a resource dictionary into the interpreter's working maps.
#pragma once

#include "core/interp/interpreter_state.h"
#include "core/model/dict.h"

namespace kordune {

// Empties the font and XObject maps and makes a copy of `resources` the resources in force.
// Fonts and XObjects are loaded into the maps by the font and XObject support. `doc` may be
// null; it is borrowed for the call.
void load_resources(InterpreterContext& cx, const Dict& resources, const PDFDocument* doc);

}  // namespace kordune
