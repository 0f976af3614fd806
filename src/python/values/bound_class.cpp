#include "python/values/bound_class.h"

#include <stdexcept>
#include <string>

#include "python/values/instance_allocation.h"

namespace kordune::python::detail {

bool is_initialised(PyObject* self) noexcept {
  auto* instance = reinterpret_cast<py::detail::instance*>(self);
  // A collection can run while pybind11 is still making the instance: between the allocation
  // (which zeroes it) and the allocation of its value slots, the first use of a new Python
  // subclass makes a weak reference to the subclass, and that may collect. No slots yet means
  // no value; reading them would follow a null pointer.
  if (!instance->simple_layout && instance->nonsimple.values_and_holders == nullptr) return false;
  bool any = false;
  for (const py::detail::value_and_holder& part : py::detail::values_and_holders(instance)) {
    if (!part.holder_constructed() || part.value_ptr() == nullptr) return false;
    any = true;
  }
  return any;  // nor is there a value while the class's bound types are not yet listed
}

void check_initialised(py::handle object, const std::type_info& type) {
  if (!object) return;
  const py::detail::type_info* bound = py::detail::get_type_info(type);
  if (bound == nullptr || !PyObject_TypeCheck(object.ptr(), bound->type)) return;
  if (is_initialised(object.ptr())) return;
  throw py::type_error(std::string(Py_TYPE(object.ptr())->tp_name) +
                       " object is not initialised");
}

void raise_not_a(const std::type_info& type, py::handle object) {
  const py::detail::type_info* bound = py::detail::get_type_info(type);
  const std::string name = bound != nullptr ? bound->type->tp_name : "bound";
  throw py::type_error("expected a " + name + " object, got '" +
                       std::string(Py_TYPE(object.ptr())->tp_name) + "'");
}

void seal_bound_class(py::handle cls, bool holds_python_references) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  if (holds_python_references && !PyType_HasFeature(type, Py_TPFLAGS_HAVE_GC)) {
    // Its cycles would never be collected: a registration mistake, reported at import.
    throw std::logic_error(std::string(type->tp_name) +
                           " holds Python references but was made without gc_support<T>()");
  }
  // A class without a constructor has pybind11's __init__ of such classes, which refuses.
  auto* base = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
  give_own_allocation(cls, type->tp_init != base->tp_init);
}

}  // namespace kordune::python::detail
