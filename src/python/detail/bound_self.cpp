/*
 * Builds the TypeErrors for a receiver that holds no usable value, and the type setup that blocks
 * instance creation.
 */
#include "python/detail/bound_self.h"

#include "python/detail/args.h"

namespace kordune::python {

void raise_bad_receiver(PyTypeObject* expected, py::handle self) {
  const std::string name = expected ? expected->tp_name : "bound";
  if (!expected || !PyObject_TypeCheck(self.ptr(), expected)) {
    raise_type("expected a " + name + " object, got '" + type_name_of(self) + "'");
  }
  // The type check passed, so the caller refused the receiver for its missing value, as after
  // `Cls.__new__(Cls)`.
  raise_type(name + " object is not initialized");
}

py::custom_type_setup no_constructor() {
  return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
    heap_type->ht_type.tp_new = [](PyTypeObject* type, PyObject*, PyObject*) -> PyObject* {
      PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
      return nullptr;
    };
  });
}

}  // namespace kordune::python
