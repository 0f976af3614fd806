/*
 * Edits Python type objects directly, to give a class C-level methods and to take away its
 * weak-reference support.
 */
#include "python/layout/class_conventions.h"

namespace kordune::python {

void def_method_descriptor(py::handle cls, PyMethodDef& def) {
  PyObject* descriptor = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(cls.ptr()), &def);
  if (!descriptor) throw py::error_already_set();
  // PyDescr_NewMethod returns a new reference, which the stolen object releases.
  py::setattr(cls, def.ml_name, py::reinterpret_steal<py::object>(descriptor));
}

void forbid_weak_references(py::handle cls) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  type->tp_weaklistoffset = 0;
  // Discards what CPython has cached about the type, now that a slot has changed.
  PyType_Modified(type);
}

}  // namespace kordune::python
