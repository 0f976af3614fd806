#include "python/values/instance_allocation.h"

#include <stdexcept>
#include <string>

#include "python/values/args.h"

namespace kordune::python {
namespace {

// The allocation slot of a class that has no instances of its own making, with the interpreter's
// words for such a class.
PyObject* refuse_instances(PyTypeObject* type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
  return nullptr;
}

// pybind11's allocation of an instance whose value __init__ then constructs, for a class with a
// bound C++ type. pybind11 throws for a class without one (its base class, a Python class
// derived from that alone) and reads a failed allocation as an instance: both raise here.
PyObject* allocate_bound_instance(PyTypeObject* type, PyObject*, PyObject*) {
  return guarded([type]() -> py::object {
    if (py::detail::all_type_info(type).empty()) {
      refuse_instances(type, nullptr, nullptr);
      throw py::error_already_set();
    }
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) throw py::error_already_set();
    // On a failure the instance is not released: deallocating it would read its value slots,
    // which are only half made.
    reinterpret_cast<py::detail::instance*>(self)->allocate_layout();
    return py::reinterpret_steal<py::object>(self);
  });
}

// The allocation slot of a bound class and of the Python classes derived from it, which all have
// a bound C++ type: the check allocate_bound_instance makes first is not needed.
PyObject* allocate_registered_instance(PyTypeObject* type, PyObject*, PyObject*) {
  return guarded([type]() -> py::object {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) throw py::error_already_set();
    reinterpret_cast<py::detail::instance*>(self)->allocate_layout();
    return py::reinterpret_steal<py::object>(self);
  });
}

// The allocation slot of a class without a constructor: it refuses in the words Python has for
// a built-in class that Python code cannot make.
PyObject* refuse_without_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "cannot create '%s' instances", type->tp_name);
  return nullptr;
}

// The type `type` as a Python object, borrowed.
py::handle as_handle(PyTypeObject* type) { return py::handle(reinterpret_cast<PyObject*>(type)); }

// Sets the allocation slot of pybind11's base class to allocate_bound_instance. The base class
// is the module's own (its build keeps pybind11's internals to itself), and this runs before any
// class derives from it, so every class inherits the guarded slot.
void guard_base_allocation() {
  auto* base = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base);
  if (base->tp_new == &allocate_bound_instance) return;
  base->tp_new = &allocate_bound_instance;
  PyType_Modified(base);  // nothing the interpreter keeps of the class may hold the old slot
}

// pybind11's function-record type (the `__self__` of every function of the module) throws from
// its allocation and initialisation slots, which it never expects to be called. Both refuse
// instead. The type's `__init__` wrapper keeps calling the slot it was made from, so the type
// loses it and has object's: its objects are complete when pybind11 hands them out.
void guard_function_record_type() {
  PyTypeObject* type = py::detail::get_function_record_PyTypeObject();
  if (type->tp_new == &refuse_instances) return;
  type->tp_new = &refuse_instances;
  py::delattr(as_handle(type), "__init__");
}

// CPython's own `__new__` of a class whose instances come from its allocation slot: what the
// interpreter puts in such a class's dict when it readies the class. Any class's such method
// (object's is one) shows its function and flags, which every one shares.
// Made under the interpreter lock (at import, as the classes are) and never freed: method
// definitions must outlive the classes, which live for the whole process.
PyMethodDef& slot_new_definition() {
  static constinit PyMethodDef* definition = nullptr;
  if (definition != nullptr) return *definition;
  const py::object object_new = as_handle(&PyBaseObject_Type).attr("__new__");
  if (!PyCFunction_Check(object_new.ptr())) {
    throw std::logic_error("object.__new__ is not a built-in method");
  }
  definition = new PyMethodDef{"__new__", PyCFunction_GetFunction(object_new.ptr()),
                               PyCFunction_GetFlags(object_new.ptr()),
                               "__new__($type, *args, **kwargs)\n--\n\nCreate and return a new "
                               "object.  See help(type) for accurate signature."};
  return *definition;
}

}  // namespace

void guard_pybind11_allocation() {
  guard_base_allocation();
  guard_function_record_type();
}

void give_own_allocation(py::handle cls, bool constructible) {
  auto* type = reinterpret_cast<PyTypeObject*>(cls.ptr());
  type->tp_new = constructible ? &allocate_registered_instance : &refuse_without_constructor;
  PyObject* method = PyCFunction_NewEx(&slot_new_definition(), cls.ptr(), nullptr);
  if (method == nullptr) throw py::error_already_set();
  // Set through the class, which keeps the slot for a method of the interpreter's own wrapper
  // (and would take a Python-level `__new__` for any other callable).
  py::setattr(cls, "__new__", py::reinterpret_steal<py::object>(method));
}

}  // namespace kordune::python
