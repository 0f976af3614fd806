// The page selection arguments of the extraction, page-stream and table-stream calls, converted
// with errors that name the argument and say what it takes:
//   page_numbers: None, or a sequence (not a str) of 0-based page indices, ints from 0 up; an
//     index too large for any document (2**64 and more) selects no page, as any index past the
//     last page does; a range is read through its bounds, never item by item, so that its
//     cost does not grow with its length;
//   maxpages: a count of pages from 0 (every page) up to 2**64 - 1.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>

#include "core/api/page_numbers.h"

namespace kordune::python {

namespace py = pybind11;

std::optional<PageNumbers> page_numbers_arg(py::handle value);

std::size_t maxpages_arg(py::handle value);

}  // namespace kordune::python
