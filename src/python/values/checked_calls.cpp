#include "python/values/checked_calls.h"

#include <pybind11/pybind11.h>

#include <fmt/format.h>

#include <new>
#include <string>
#include <unordered_set>

#include "python/values/call_shape.h"

namespace kordune::python {
namespace {

namespace py = pybind11;
using py::detail::function_record;

using Dispatcher = PyObject* (*)(PyObject*, PyObject* const*, size_t, PyObject*);

// pybind11's own dispatcher, which every checked entry calls once the call fits.
Dispatcher g_dispatcher = nullptr;

bool names_keyword(PyObject* kwnames, const char* name) {
  if (!kwnames || !name) return false;
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k) {
    if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, k), name) == 0) return true;
  }
  return false;
}

// Whether pybind11 can bind the call to this overload's parameters, whatever the values' types:
// the steps of its dispatcher that look only at counts, names and defaults.
bool fits(const function_record& f, std::size_t nargs, PyObject* kwnames) {
  const std::size_t count = f.nargs - (f.has_args ? 1 : 0) - (f.has_kwargs ? 1 : 0);
  const std::size_t positional = f.nargs_pos;
  const auto& args = f.args;
  if (!f.has_args && nargs > positional) return false;
  if (nargs < positional && args.size() < positional) return false;
  if (!kwnames) {  // the usual call: values by place only, the rest from defaults
    for (std::size_t i = nargs; i < count; ++i) {
      if (i >= args.size() || !args[i].value) return false;
    }
    return true;
  }
  std::size_t bound = std::min<std::size_t>(positional, nargs);
  for (std::size_t i = f.is_new_style_constructor ? 1 : 0; i < bound; ++i) {
    if (i < args.size() && names_keyword(kwnames, args[i].name)) return false;
  }
  for (; bound < f.nargs_pos_only; ++bound) {
    if (bound >= args.size() || !args[bound].value) return false;
  }
  std::size_t used = 0;
  for (; bound < count; ++bound) {
    if (bound >= args.size()) return false;
    if (names_keyword(kwnames, args[bound].name)) {
      ++used;
    } else if (!args[bound].value) {
      return false;
    }
  }
  const auto keywords = static_cast<std::size_t>(kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
  return f.has_kwargs || used == keywords;
}

std::string qualified_name(const function_record& f) {
  const bool in_class = f.scope && PyType_Check(f.scope.ptr());
  if (!in_class) return f.name;
  const std::string owner = py::str(py::getattr(f.scope, "__qualname__", py::str("?")));
  // A class is called by its own name; its __init__ is what runs.
  if (f.is_constructor) return owner;
  return owner + "." + f.name;
}

// The shape of one overload, named as Python names the callable.
CallShape shape_of(const function_record& f) {
  CallShape shape{.name = qualified_name(f)};
  shape.positional_only = f.nargs_pos_only;
  shape.any_positional = f.has_args;
  shape.any_keyword = f.has_kwargs;
  shape.hidden = f.is_constructor ? 1 : 0;
  const auto parameter = [&](std::size_t i) {
    if (i < f.args.size() && f.args[i].name) {
      return Parameter{f.args[i].name, static_cast<bool>(f.args[i].value)};
    }
    // pybind11 numbers the parameters it was given no names for after the instance.
    const bool instance = f.is_method && i == 0;
    return Parameter{instance ? "self" : fmt::format("arg{}", i - (f.is_method ? 1 : 0)), false};
  };
  for (std::size_t i = 0; i < f.nargs_pos; ++i) shape.positional.push_back(parameter(i));
  const std::size_t keyword_end = f.nargs - (f.has_kwargs ? 1 : 0);
  for (std::size_t i = f.nargs_pos + (f.has_args ? 1 : 0); i < keyword_end; ++i) {
    shape.keyword_only.push_back(parameter(i));
  }
  return shape;
}

// Whether `f` is a method of a class that is called on something that is no instance of it.
bool called_on_stranger(const function_record& f, PyObject* const* args, std::size_t nargs) {
  if (!f.is_method || f.is_constructor || !f.scope || !PyType_Check(f.scope.ptr())) return false;
  auto* type = reinterpret_cast<PyTypeObject*>(f.scope.ptr());
  if (nargs == 0 || PyObject_TypeCheck(args[0], type)) return false;
  // A class method takes its class (or a subclass) where a method takes the instance.
  return !PyType_Check(args[0]) ||
         !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(args[0]), type);
}

// What Python says of a method called on something that is no instance of its class.
void raise_stranger(const function_record& f, PyObject* instance) {
  PyErr_Format(PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object",
               f.name, reinterpret_cast<PyTypeObject*>(f.scope.ptr())->tp_name,
               Py_TYPE(instance)->tp_name);
}

// pybind11 found no overload whose values have the right types (a parameter of a C++ type,
// which no public callable has). Its message lists every signature and the repr of every value;
// this one names the callable and the types given.
void replace_type_mismatch(const function_record& f, PyObject* const* args, std::size_t nargs) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  py::error_already_set error;
  const std::string text = py::str(error.value());
  if (text.rfind(std::string(f.name) + "(): incompatible ", 0) != 0) {
    error.restore();
    return;
  }
  std::string types;
  for (std::size_t i = f.is_constructor ? 1 : 0; i < nargs; ++i) {
    types += (types.empty() ? "" : ", ") + std::string(Py_TYPE(args[i])->tp_name);
  }
  const std::string message =
      fmt::format("{}() takes no arguments of the types ({})", qualified_name(f), types);
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

PyObject* checked_dispatch(PyObject* self, PyObject* const* args, size_t nargsf,
                           PyObject* kwnames) {
  // Only entries whose `self` is a function record are routed here (Walker::function).
  const function_record* first =
      reinterpret_cast<py::detail::function_record_PyObject*>(self)->cpp_func_rec;
  const auto nargs = static_cast<std::size_t>(PyVectorcall_NARGS(nargsf));
  bool any = first == nullptr;
  for (const function_record* f = first; f != nullptr && !any; f = f->next) {
    any = fits(*f, nargs, kwnames);
  }
  if (!any) {
    try {
      // The first overload's shape names what is wrong; one that takes the call after all (no
      // overload does) gets a plain word.
      const std::string message = call_mismatch(shape_of(*first), nargs, kwnames)
                                      .value_or(qualified_name(*first) +
                                                "() was called with arguments none of its forms takes");
      PyErr_SetString(PyExc_TypeError, message.c_str());
    } catch (py::error_already_set& error) {
      error.restore();
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    }
    return nullptr;
  }
  // Before pybind11 looks at the instance: its message would hold the repr of every value.
  if (called_on_stranger(*first, args, nargs)) {
    raise_stranger(*first, args[0]);
    return nullptr;
  }
  PyObject* result = g_dispatcher(self, args, nargsf, kwnames);
  if (!result && first) {
    try {
      replace_type_mismatch(*first, args, nargs);
    } catch (py::error_already_set& error) {
      error.restore();
    }
  }
  return result;
}

class Walker {
 public:
  void function(PyObject* object) {
    if (PyInstanceMethod_Check(object)) object = PyInstanceMethod_GET_FUNCTION(object);
    if (Py_IS_TYPE(object, &PyStaticMethod_Type) || Py_IS_TYPE(object, &PyClassMethod_Type)) {
      py::object inner = py::getattr(object, "__func__", py::none());
      function(inner.ptr());
      return;
    }
    if (!PyCFunction_Check(object)) return;
    PyObject* self = PyCFunction_GET_SELF(object);
    if (!self || !py::detail::function_record_ptr_from_PyObject(self)) return;
    auto* definition = const_cast<PyMethodDef*>(reinterpret_cast<PyCFunctionObject*>(object)->m_ml);
    if (!seen_.insert(definition).second) return;
    const auto current = reinterpret_cast<Dispatcher>(reinterpret_cast<void (*)()>(definition->ml_meth));
    if (!g_dispatcher) g_dispatcher = current;
    if (current != g_dispatcher) return;  // not pybind11's dispatcher: leave it be
    definition->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&checked_dispatch));
  }

  void namespace_of(PyObject* dict) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(dict, &position, &key, &value)) function(value);
  }

  void module_of(py::handle module, const std::string& prefix) {
    if (!seen_modules_.insert(module.ptr()).second) return;
    PyObject* dict = PyModule_GetDict(module.ptr());
    namespace_of(dict);
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t position = 0;
    while (PyDict_Next(dict, &position, &key, &value)) {
      if (!PyModule_Check(value)) continue;
      const char* name = PyModule_GetName(value);
      if (!name) {
        PyErr_Clear();
        continue;
      }
      if (std::string(name).rfind(prefix, 0) == 0) {
        module_of(value, prefix);
      }
    }
  }

 private:
  std::unordered_set<PyMethodDef*> seen_;
  std::unordered_set<PyObject*> seen_modules_;
};

}  // namespace

void check_calls_of(py::module_ module) {
  Walker walker;
  walker.module_of(module, py::str(module.attr("__name__")).cast<std::string>());
  // Every class pybind11 made for the module, those taken out of its namespace too.
  for (const auto& [type, infos] : py::detail::get_internals().registered_types_py) {
    walker.namespace_of(type->tp_dict);
  }
}

}  // namespace kordune::python
