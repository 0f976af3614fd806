/*
 * Turns bound argument slots into engine options in two steps: selection_args converts the plain
 * values but keeps the layout object unread, and extract_options reads it later, so a caller can
 * open the document in between.
 */
#include "python/api/extract_args.h"

#include <utility>

#include "python/layout/la_params.h"
#include "python/values/page_selection_args.h"

namespace kordune::python {

// The slots are indexed without a bounds check, so the span must hold at least five.
SelectionArgs selection_args(std::span<PyObject* const> slots) {
  SelectionArgs out;
  if (slots[0]) out.password = arg<std::string>(slots[0], "password");
  if (slots[1]) {
    out.page_numbers = page_numbers_arg(slots[1]);
  }
  if (slots[2]) out.maxpages = maxpages_arg(slots[2]);
  if (slots[3]) out.caching = arg<bool>(slots[3], "caching");
  if (slots[4] && slots[4] != Py_None) {
    py::handle value(slots[4]);
    // Anything but an LAParams object raises the conversion's TypeError here; the values are
    // read when the options are made.
    if (!py::isinstance<PyLAParams>(value)) laparams_arg(value, "laparams");
    // Takes a reference of its own, since the slot is only borrowed.
    out.laparams = py::reinterpret_borrow<py::object>(value);
  }
  return out;
}

std::optional<LAParams> laparams_value(py::handle value, const char* name) {
  try {
    return laparams_arg(value, name);
  } catch (py::builtin_exception& error) {
    // Only pybind11's builtin_exception gets the argument's name; a py::error_already_set passes
    // through unchanged.
    raise_type(std::string("argument '") + name + "': " + error.what());
  }
}

ExtractOptions extract_options(SelectionArgs selection) {
  ExtractOptions options;
  options.laparams = laparams_value(selection.laparams, "laparams");
  options.password = std::move(selection.password);
  options.page_numbers = std::move(selection.page_numbers);
  options.maxpages = selection.maxpages;
  options.caching = selection.caching;
  return options;
}

}  // namespace kordune::python
