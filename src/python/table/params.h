// Table-finder settings and page geometries from Python values: the `table_settings` dict (with
// its text settings and explicit lines) and the list of page geometries of the table functions
// and the table stream. Each function only reads the values it is given and either returns the
// whole result or raises; nothing is half-applied.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <string_view>
#include <vector>

#include "core/layout/table/table_settings.h"

namespace kordune::python {

namespace py = pybind11;

// The defaults for an absent or None value; ValueError "table_settings must be a dict when
// provided" for anything but a dict; the entries are applied in the dict's order, later ones
// overwriting what earlier ones set.
table::TableSettings parse_table_settings(py::handle table_settings);

// Applies the entries of the dict `settings` onto `target` in order; "tolerance" is applied last,
// to each axis that this dict does not set itself. On an error, fields set before it stay set.
void apply_text_settings_from_dict(table::TextSettings& target, py::handle settings);

// "ttb", "btt", "ltr" or "rtl"; ValueError "Invalid text direction: <text>" otherwise.
table::TextDir parse_text_dir(std::string_view text);

// The explicit lines of a sequence, in order; elements that fit no form are skipped. None gives
// none; ValueError "explicit lines must be a list/tuple" for a value that is no sequence.
std::vector<table::ExplicitLine> parse_explicit_lines(py::handle lines);

// Four numbers: a tuple of four, or any other non-str sequence of four; ValueError
// "<label> must be a 4-tuple/list of floats" otherwise. An item that is no number raises
// TypeError naming it ("item 1: must be real number, not str").
std::array<double, 4> parse_bbox(py::handle value, const char* label);

// One geometry per item (a dict, or a sequence page_bbox, mediabox, initial_doctop,
// force_crop), in order.
std::vector<table::PageGeometry> parse_page_geometries(py::handle geometries);

// A geometry from its four parts as the functions receive them.
table::PageGeometry make_page_geometry(const std::array<double, 4>& page_bbox,
                                       const std::array<double, 4>& mediabox,
                                       double initial_doctop, bool force_crop);

}  // namespace kordune::python
