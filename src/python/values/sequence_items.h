// Reading the items of a Python sequence or dict, each held by a reference of our own for as
// long as it is used. A sequence may make its items on demand (a range, a NumPy array) and let
// go of each as soon as it is handed out, and Python code that runs while one item is converted
// (its __index__ or __float__, say) may change the sequence or the dict: a borrowed item could
// be freed while still in use.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include "python/values/loop_signal_check.h"

namespace kordune::python {

namespace py = pybind11;

// The length of a sequence; raises what taking it raises.
Py_ssize_t sequence_length(py::handle sequence);

// Item `index` of a sequence, a new reference; raises what fetching it raises.
py::object sequence_item(py::handle sequence, Py_ssize_t index);

// Item `index` of a sequence, a new reference, or a null object when fetching it raises
// IndexError (which is cleared); raises any other error.
py::object sequence_item_or_end(py::handle sequence, Py_ssize_t index);

// Calls visit(item) for each item of `sequence` in order, holding the item for the call. The
// length, read once, bounds the walk; an IndexError ends it early, as it ends Python's own
// iteration over a sequence (one whose length says more than it holds, or that shrank while it
// was read). Pending signal handlers run as `check` says (loop_signal_check.h).
template <class Visit>
void for_each_item(py::handle sequence, LoopSignalCheck& check, Visit&& visit) {
  const Py_ssize_t length = sequence_length(sequence);
  for (Py_ssize_t i = 0; i < length; ++i) {
    const py::object item = sequence_item_or_end(sequence, i);
    if (!item) return;
    visit(item);
    check.item_read();
  }
}

// The same for a walk of its own.
template <class Visit>
void for_each_item(py::handle sequence, Visit&& visit) {
  LoopSignalCheck check;
  for_each_item(sequence, check, visit);
}

// The (key, value) pairs of a dict (or dict subclass) in its order, read from the dict itself
// (not through an `items` method a subclass may override) into a new list of 2-tuples that
// nothing else sees: walking it cannot meet a dict being changed, and it holds every key and
// value.
py::list dict_items(py::handle dict);

// Calls visit(key, value) for each entry of a dict (or dict subclass) in its order, read as
// dict_items reads them. Pending signal handlers run as `check` says.
template <class Visit>
void for_each_dict_entry(py::handle dict, LoopSignalCheck& check, Visit&& visit) {
  for (py::handle entry : dict_items(dict)) {
    visit(py::handle(PyTuple_GET_ITEM(entry.ptr(), 0)),
          py::handle(PyTuple_GET_ITEM(entry.ptr(), 1)));
    check.item_read();
  }
}

template <class Visit>
void for_each_dict_entry(py::handle dict, Visit&& visit) {
  LoopSignalCheck check;
  for_each_dict_entry(dict, check, visit);
}

}  // namespace kordune::python
