// The C++ value of an instance of a bound class, checked. Python can make instances without
// running __init__ (`Cls.__new__(Cls)`), and such an instance holds no value yet; methods take
// `self` (and arguments of bound types) as handles and reach the value through this, which raises
// TypeError instead of touching memory that was never constructed.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "python/detail/args.h"

namespace kordune::python {

namespace py = pybind11;

// The value of `obj` when it is an initialised instance of T (or of a subclass); otherwise
// TypeError "<what> must be <class_name>, not '<type>'" or "<class_name> object is not
// initialized".
template <class T>
T& bound_value(py::handle obj, const char* class_name, const char* what = "self") {
  if (!py::isinstance<T>(obj)) {
    raise_type(std::string(what) + " must be " + class_name + ", not '" + type_name_of(obj) + "'");
  }
  auto* instance = reinterpret_cast<py::detail::instance*>(obj.ptr());
  py::detail::value_and_holder slot =
      instance->get_value_and_holder(py::detail::get_type_info(typeid(T)), false);
  if (slot.inst == nullptr || !slot.holder_constructed() || slot.value_ptr() == nullptr) {
    raise_type(std::string(class_name) + " object is not initialized");
  }
  return *slot.template value_ptr<T>();
}

}  // namespace kordune::python
