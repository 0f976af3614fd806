// Layout values from Python arguments and back: colours, dash patterns, original paths and
// marked-content tags. Colours and dash patterns are read leniently (anything unusable means
// none, without an error); original paths and tags are read strictly.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "core/layout/types/graphics.h"
#include "core/parser/token.h"

namespace kordune::python {

namespace py = pybind11;

// None (or a null handle) gives none; a sequence other than a str whose items all convert to
// floats gives their values; a value that itself converts to a float gives one component;
// anything else gives none. Never raises.
std::optional<ColorComponents> parse_color(py::handle value);

// None (or a null handle) gives none; a tuple (pattern, phase) of a sequence of floats (not a
// str) and a float gives the pattern; anything else gives none. Never raises.
std::optional<DashingStyle> parse_dashing(py::handle value);

// None (or a null handle) gives none; otherwise a sequence of segments (command[, points...]),
// where a command is a one-character str and a point a tuple (x, y) of floats. Raises TypeError
// (or ValueError for a point tuple of another length) at the first malformed part.
std::optional<OriginalPath> parse_original_path(py::handle value);

// None, or a new list with one tuple (command, (x, y), ...) per segment; it parses back to the
// same path.
py::object original_path_to_py(const std::optional<OriginalPath>& path);

// The tag named by a PSLiteral or PSKeyword of this module, by an object whose `name` is a str
// or bytes, or by a str. TypeError for anything else.
PSLiteral tag_from_py(py::handle value);

}  // namespace kordune::python
