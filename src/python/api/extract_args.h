// The arguments the extraction functions share: binding fast-call arguments, the page selection
// (password, page_numbers, maxpages, caching, laparams) and the engine options made from it.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "core/api/extract_options.h"
#include "python/values/args.h"

namespace kordune::python {

namespace py = pybind11;

// The parameter slots of a fast-call function (null for an omitted optional one); the first
// `required` names must be given.
template <std::size_t N>
std::array<PyObject*, N> bind_args(const char* function, const std::array<const char*, N>& names,
                                   std::size_t required, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  std::array<PyObject*, N> slots{};
  bind_fast_args(function, args, nargs, kwnames, names, required, slots);
  return slots;
}

// The trailing parameters of the extraction functions, converted but for the layout
// parameters, which are only checked to be None or an LAParams object.
struct SelectionArgs {
  std::string password;
  std::optional<PageNumbers> page_numbers;
  std::size_t maxpages = 0;
  bool caching = true;
  py::object laparams = py::none();
};

// Converts the slots of password, page_numbers, maxpages, caching and laparams, in that order
// (null slots take the defaults: "", None, 0, True, None).
SelectionArgs selection_args(std::span<PyObject* const> slots);

// The engine options. Building the layout parameters raises ValueError "boxes_flow should be
// None, or a number between -1 and +1" for a boxes_flow out of range.
ExtractOptions extract_options(SelectionArgs selection);

// The engine layout parameters of a `laparams` argument (None gives none): laparams_arg, with
// the TypeError of an LAParams object that was never initialised naming the argument too.
std::optional<LAParams> laparams_value(py::handle value, const char* name);

}  // namespace kordune::python
