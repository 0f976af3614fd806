// The module initialiser of _kordune: one module object per process, built once.
#include <Python.h>

#include <pybind11/pybind11.h>

#include <atomic>

#include "python/api/stream_shutdown.h"
#include "python/registration.h"
#include "python/testing/testing.h"
#include "python/values/checked_calls.h"
#include "python/values/instance_allocation.h"
#include "python/values/module_builder.h"

namespace py = pybind11;

namespace kordune::python {
namespace {

// m_size 0 (no per-module state): a re-import calls the initialiser again, which hands back the
// module already built instead of a copy.
PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "_kordune", "Python module for kordune PDF library.", 0, nullptr,
    nullptr,               nullptr,    nullptr,                                  nullptr,
};

// Guarded by the interpreter lock, which the importing thread holds.
PyObject* g_built_module = nullptr;
std::atomic<std::int64_t> g_interpreter_id{-1};

void build_module(py::module_ module) {
  py::options options;
  options.disable_function_signatures();  // docstrings carry their own signature heads
  guard_pybind11_allocation();  // before the classes are made, which inherit the guarded slot
  ModuleBuilder builder(module);
  builder.add_constant("__version__", py::str("1.4.0"));
  register_params(builder);
  register_casting(builder);
  register_codec(builder);
  register_document(builder);
  add_testing_hooks(builder);  // hidden, not in __all__
  register_font(builder);
  register_image(builder);
  register_layout(builder);
  register_converter(builder);
  register_async_stream(builder);
  register_table_stream(builder);
  register_extract(builder);
  register_table(builder);
  register_repair(builder);
  register_utils(builder);
  cancel_streams_at_exit();
  check_calls_of(module);  // last: every callable is made by now
}

PyObject* init_module() {
  std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id < 0) {
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    }
    return nullptr;
  }
  std::int64_t recorded = -1;
  if (!g_interpreter_id.compare_exchange_strong(recorded, id) && recorded != id) {
    PyErr_SetString(PyExc_ImportError,
                    "_kordune can only be imported once per process, by its main interpreter");
    return nullptr;
  }
  if (g_built_module) return Py_NewRef(g_built_module);

  PYBIND11_ENSURE_INTERNALS_READY

  PyObject* raw = PyModule_Create(&kModuleDef);
  if (!raw) return nullptr;
  py::module_ module = py::reinterpret_steal<py::module_>(raw);
  try {
    build_module(module);
  } catch (py::error_already_set& error) {
    error.restore();
    return nullptr;
  } catch (py::builtin_exception& error) {
    error.set_error();
    return nullptr;
  } catch (std::exception& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
    return nullptr;
  }
  g_built_module = module.release().ptr();
  return Py_NewRef(g_built_module);
}

}  // namespace
}  // namespace kordune::python

extern "C" PYBIND11_EXPORT PyObject* PyInit__kordune() {
  PYBIND11_CHECK_PYTHON_VERSION
  return kordune::python::init_module();
}
