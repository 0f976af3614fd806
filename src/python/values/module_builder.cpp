/*
 * Adds functions and constants to a module and records their names in `__all__`. The name is noted
 * last, so a registration that throws leaves it out.
 */
#include "python/values/module_builder.h"

namespace kordune::python {

ModuleBuilder::ModuleBuilder(py::module_ module) : module_(std::move(module)) {}

void ModuleBuilder::note(const std::string& name) {
  if (!all_) {
    all_ = py::list();
    // The attribute and `all_` are the same list object, so later appends show in `__all__`
    // without setting it again.
    module_.attr("__all__") = all_;
  }
  all_.attr("append")(py::str(name));
}

void ModuleBuilder::def_fastcall(const char* name, FastCallFunction f,
                                 const char* doc) {
  // Method definitions must outlive the module, which lives for the whole process: they are
  // never destroyed.
  auto* definition =
      new PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(f)),
                      METH_FASTCALL | METH_KEYWORDS, doc};
  py::object module_name = module_.attr("__name__");
  PyObject* function = PyCFunction_NewEx(definition, nullptr, module_name.ptr());
  if (!function) throw py::error_already_set();
  module_.add_object(name, py::reinterpret_steal<py::object>(function));
  note(name);
}

void ModuleBuilder::add_constant(const char* name, py::object value) {
  // pybind11's add_object throws when the module already has the name, so a constant does not
  // replace an earlier entry.
  module_.add_object(name, std::move(value));
  note(name);
}

}  // namespace kordune::python
