// The one pattern every bound class of the module follows, so that no Python object reaches
// its C++ value before the value exists:
//
// 1. The value type declares `using bound_value_tag = BoundValueTag;`. Every cast of a Python
//    object to that type (`self` of methods and properties, py::cast, arguments) then checks
//    first that the object's value is constructed, and otherwise raises TypeError
//    "<module>.<Class> object is not initialised". Objects made by `Cls.__new__(Cls)`, and
//    objects whose __init__ is still running or failed, are such objects. Members that take
//    `self` as a py::handle call `value_of<T>(self)` before anything else.
// 2. A value that holds Python references (which may lead back to its own object) provides
//      int traverse(visitproc visit, void* arg) const;   // Py_VISIT every held reference
//      void clear();                                     // drop them (moved out first: a
//                                                        // finalizer may use the object)
//    and passes `gc_support<T>()` to py::class_. A collection may run between the object's
//    allocation and the end of __init__, or after the value was moved out; the slots then
//    visit and clear nothing.
// 3. The class is announced with `ModuleBuilder::add_class` (`add_hidden_class` for result
//    classes kept out of the namespace), after all its members are defined. That checks 1 and
//    2, and gives the class a `__new__` of its own (instance_allocation.h): a class without a
//    constructor refuses `__new__` with the TypeError that a call of the class raises, and the
//    objects of every class refuse to be pickled under every protocol.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <concepts>
#include <type_traits>
#include <typeinfo>

namespace kordune::python {

namespace py = pybind11;

struct BoundValueTag {};

template <class T>
concept BoundValue = std::same_as<typename T::bound_value_tag, BoundValueTag>;

template <class T>
concept HoldsPythonReferences = requires(const T& value, T& target, visitproc visit, void* arg) {
  { value.traverse(visit, arg) } -> std::same_as<int>;
  target.clear();
};

namespace detail {

// True when every C++ value of the pybind11 instance `self` is constructed and present.
bool is_initialised(PyObject* self) noexcept;

// Raises the not-initialised TypeError when `object` is an instance of the class bound to
// `type` whose value is not constructed; does nothing for any other object.
void check_initialised(py::handle object, const std::type_info& type);

// The bound value of `self`, or null while it is not constructed (or was moved out).
template <BoundValue T>
T* initialised_value(PyObject* self) noexcept {
  if (!is_initialised(self)) return nullptr;
  try {
    py::detail::make_caster<T> caster;
    if (!caster.load(py::handle(self), false)) return nullptr;
    return &static_cast<T&>(caster);
  } catch (...) {
    return nullptr;
  }
}

// Raises TypeError "expected a <module>.<Class> object, got '<type>'".
[[noreturn]] void raise_not_a(const std::type_info& type, py::handle object);

// The checks of step 3, for a class whose value type holds Python references or not.
void seal_bound_class(py::handle cls, bool holds_python_references);

}  // namespace detail

// The value behind `self` (methods taking `self` as a py::handle, which pybind11 lets any
// object be when the method is called through the class); the not-initialised TypeError when
// it has no value yet, a TypeError naming the class when it is of another class.
template <BoundValue T>
T& value_of(py::handle self) {
  py::detail::make_caster<T> caster;
  if (!caster.load(self, false)) detail::raise_not_a(typeid(T), self);
  return static_cast<T&>(caster);  // the value in the instance, not in the caster
}

// Cycle-collector slots for a class whose value holds Python references.
template <class T>
  requires BoundValue<T> && HoldsPythonReferences<T>
py::custom_type_setup gc_support() {
  return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
      Py_VISIT(Py_TYPE(self));  // instances of heap types own a reference to their type
      const T* value = detail::initialised_value<T>(self);
      return value ? value->traverse(visit, arg) : 0;
    };
    type->tp_clear = [](PyObject* self) -> int {
      if (T* value = detail::initialised_value<T>(self)) value->clear();
      return 0;
    };
  });
}

// Step 3 for a class registered outside the module builder (the testing submodule's).
template <class Class>
void seal_bound_class(const Class& cls) {
  using Value = typename Class::type;
  static_assert(BoundValue<Value>,
                "a bound class's value type declares `using bound_value_tag = BoundValueTag;` "
                "(python/values/bound_class.h)");
  detail::seal_bound_class(cls, HoldsPythonReferences<Value>);
}

}  // namespace kordune::python

namespace pybind11::detail {

// Every cast to a bound value type checks that the value exists before reading it.
template <class T>
class type_caster<T, std::enable_if_t<kordune::python::BoundValue<T>>>
    : public type_caster_base<T> {
 public:
  bool load(handle src, bool convert) {
    kordune::python::detail::check_initialised(src, typeid(T));
    return type_caster_base<T>::load(src, convert);
  }
};

}  // namespace pybind11::detail
