/*
 * Runs Python calls, lookups, iteration and imports as raw C API calls, each alone in an
 * unwinding_stops_here lambda that yields a plain pointer. steal_or_throw takes ownership only
 * after the lambda has returned, because nothing inside may own a reference, and turns null into a
 * thrown error.
 */
#include "python/values/python_call.h"

#include <array>
#include <cstddef>

namespace kordune::python {
namespace {

constexpr std::size_t kMaxArgs = 4;

// The arguments with a free slot in front, which vectorcall may use for a bound method's self.
struct ArgStack {
  // Borrowed pointers: the caller's handles must outlive the call. Slot 0 is the free one, slot 1
  // holds self or the callable, and the arguments follow.
  std::array<PyObject*, kMaxArgs + 2> slots{};
  std::size_t count = 0;

  ArgStack(py::handle self, std::initializer_list<py::handle> args) {
    if (args.size() > kMaxArgs) throw std::length_error("too many arguments for a Python call");
    std::size_t at = 1;
    slots[at++] = self.ptr();
    for (py::handle arg : args) slots[at++] = arg.ptr();
    // Counts self but not the free slot: two arguments leave `at` at 4 and count at 3.
    count = at - 1;
  }
  PyObject* const* with_self() const { return slots.data() + 1; }
  PyObject* const* without_self() const { return slots.data() + 2; }
};

py::object steal_or_throw(PyObject* result) {
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

}  // namespace

py::object call_python(py::handle callable, std::initializer_list<py::handle> args,
                       py::handle kwnames) {
  const ArgStack stack(callable, args);
  // Keyword values sit among the arguments but are not positional: three arguments with one name
  // in kwnames give count 4 and positional 2.
  const std::size_t positional =
      (stack.count - 1) - (kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames.ptr())) : 0);
  PyObject* result = unwinding_stops_here([&] {
    return PyObject_Vectorcall(callable.ptr(), stack.without_self(),
                               positional | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames.ptr());
  });
  return steal_or_throw(result);
}

py::object call_python_method(py::handle self, const char* name,
                              std::initializer_list<py::handle> args) {
  // Owns a reference, so it is made outside the lambda.
  const py::str method(name);
  const ArgStack stack(self, args);
  PyObject* result = unwinding_stops_here([&] {
    // Unlike in call_python, self counts as a positional argument here.
    return PyObject_VectorcallMethod(method.ptr(), stack.with_self(),
                                     stack.count | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
  });
  return steal_or_throw(result);
}

PyObject* python_attr_or_null(py::handle self, const char* name) {
  return unwinding_stops_here([&] { return PyObject_GetAttrString(self.ptr(), name); });
}

py::object python_attr(py::handle self, const char* name) {
  return steal_or_throw(python_attr_or_null(self, name));
}

PyObject* python_next_or_null(py::handle iterator) {
  return unwinding_stops_here([&] { return PyIter_Next(iterator.ptr()); });
}

py::object python_module(const char* name) {
  return steal_or_throw(unwinding_stops_here([&] { return PyImport_ImportModule(name); }));
}

}  // namespace kordune::python
