// ModuleBuilder: adds the module's functions, classes and constants, and keeps `__all__` in
// registration order. Every binding registers through it.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <string>

#include "python/values/bound_class.h"

namespace kordune::python {

namespace py = pybind11;

// A METH_FASTCALL | METH_KEYWORDS function (the C API names this type only from 3.13 on).
using FastCallFunction = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

class ModuleBuilder {
 public:
  explicit ModuleBuilder(py::module_ module);

  py::module_& module() { return module_; }

  // A built-in function whose docstring is `doc`: the signature line, "--", an empty line,
  // then the description (so that inspect.signature works). Arguments are bound by pybind11
  // from `extra` (py::arg(...)); bindings take py::object and convert with args.h.
  template <class F, class... Extra>
  void def(const char* name, F&& f, const char* doc, const Extra&... extra) {
    module_.def(name, std::forward<F>(f), doc, extra...);
    note(name);
  }

  // A plain fast-call method entry, for hot functions. `doc` as for def().
  void def_fastcall(const char* name, FastCallFunction f, const char* doc);

  // A class: `py::class_<T, ...>(builder.module(), name, doc)` with all its members, then
  // announce it here. It must follow the bound-class pattern (bound_class.h), which this checks.
  template <class Class>
  Class add_class(Class cls) {
    seal_bound_class(cls);
    note(py::str(cls.attr("__name__")).cast<std::string>());
    return cls;
  }

  // A class that the module hands out but does not name (an iterator, say): registered for
  // the conversions, then taken out of the namespace. It stays alive for the process, as the
  // module attribute would have kept it.
  template <class Class>
  void add_hidden_class(Class cls) {
    seal_bound_class(cls);
    py::str name(cls.attr("__name__"));
    cls.inc_ref();
    py::delattr(module_, name);
  }

  void add_constant(const char* name, py::object value);

  // Appends `name` to __all__ (creating it on the first call).
  void note(const std::string& name);

 private:
  py::module_ module_;
  py::object all_;  // the __all__ list, created by the first note()
};

}  // namespace kordune::python
