#include "python/values/sequence_abc.h"

namespace kordune::python {

int is_abc_sequence(PyObject* value) {
  // Imported once and kept for the life of the process (the module supports one interpreter).
  static constinit PyObject* sequence_class = nullptr;
  if (!sequence_class) {
    PyObject* abc = PyImport_ImportModule("collections.abc");
    if (!abc) return -1;
    sequence_class = PyObject_GetAttrString(abc, "Sequence");
    Py_DECREF(abc);
    if (!sequence_class) return -1;
  }
  return PyObject_IsInstance(value, sequence_class);
}

std::size_t reserve_hint(PyObject* sequence, Py_ssize_t length) {
  if (length <= 0 || !(PyList_CheckExact(sequence) || PyTuple_CheckExact(sequence))) return 0;
  return static_cast<std::size_t>(length);
}

}  // namespace kordune::python
