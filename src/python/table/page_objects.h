// The page-object input of _extract_tables_from_page_objects: characters and ruling lines that
// the caller describes as plain dicts, turned into the table finder's characters and edges.
// Malformed elements are skipped or take defaults; only an object list that is no sequence, or
// an error raised while fetching from it, ends the conversion.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "core/arena/page_arena.h"
#include "core/layout/table/table_objects.h"
#include "core/utils/geometry.h"
#include "python/values/loop_signal_check.h"

namespace kordune::python {

namespace py = pybind11;

struct PageObjects {
  std::vector<table::CharObj> chars;  // in list order
  std::vector<table::EdgeObj> edges;  // lines, then rectangle sides, then curve segments
};

// Reads the lists "char", "line", "rect" and "curve" of the dict `objects`; character texts are
// interned in `arena`, which the characters' keys then refer to. A character without "doctop"
// gets initial_doctop + top.
PageObjects page_objects_from_py(py::handle objects, double initial_doctop, PageArena& arena);

// The points of a "pts" or "path" value: 2-tuples of numbers, directly or inside path segments
// whose first item may be an operator name. What cannot be read is skipped: only the exception
// of a signal handler that `check` runs (loop_signal_check.h), and errors that are no Exception
// (ordinary_errors.h), come through.
std::vector<Point> points_from_obj(py::handle value, LoopSignalCheck& check);
std::vector<Point> points_from_obj(py::handle value);

}  // namespace kordune::python
