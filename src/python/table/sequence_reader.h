// Reading Python values the way the table parsers read them: sequences by the definition of
// collections.abc.Sequence (a str, bytes and range included; a dict, set or generator not),
// their length taken leniently, items fetched one at a time, and dict lookups.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <optional>

#include "python/values/sequence_items.h"

namespace kordune::python {

namespace py = pybind11;

// Whether `value` is a collections.abc.Sequence (lists and tuples without asking); raises what
// the instance test raises.
bool is_sequence(py::handle value);

// The length of a sequence, or nothing when it cannot be taken (that error is discarded, when it
// is an Exception: ordinary_errors.h).
std::optional<Py_ssize_t> lenient_length(py::handle sequence);

// The value under `key` in the dict (or dict subclass) `dict`, or a null object when absent;
// raises what the lookup raises.
py::object dict_lookup(py::handle dict, const char* key);

// As dict_lookup, with a failing lookup counting as absent (its error discarded as above).
py::object lenient_dict_lookup(py::handle dict, const char* key);

}  // namespace kordune::python
