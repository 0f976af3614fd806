// The Python class PDFResourceManager over the engine's font-id allocator.
#include "core/interp/resource_manager.h"
#include "python/document/classes.h"
#include "python/values/args.h"
#include "python/values/optional_attr.h"

namespace kordune::python {
namespace {

struct PyPDFResourceManager {
  using bound_value_tag = BoundValueTag;
  PDFResourceManager inner;
  // Set while get_font runs: reading `spec.objid` runs Python code, which could call back.
  bool busy = false;
};

// A usable object number: an int other than 0 that fits in 64 unsigned bits.
std::optional<std::uint64_t> nonzero_objid(py::handle value) {
  if (!PyLong_Check(value.ptr())) return std::nullopt;
  unsigned long long id = PyLong_AsUnsignedLongLong(value.ptr());
  if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (id == 0) return std::nullopt;
  return id;
}

// `spec.objid` when it is a usable object number; every error of the lookup is dropped.
std::optional<std::uint64_t> objid_of_spec(py::handle spec) {
  try {
    py::object value = optional_attr(spec, "objid");
    return value ? nonzero_objid(value) : std::nullopt;
  } catch (py::error_already_set&) {
    return std::nullopt;
  }
}

std::uint64_t get_font(PyPDFResourceManager& self, py::object objid_arg, py::object spec) {
  if (self.busy) throw std::runtime_error("Already borrowed");
  self.busy = true;
  struct Release {
    bool& busy;
    ~Release() { busy = false; }
  } release{self.busy};
  std::optional<std::uint64_t> objid = arg<std::optional<std::uint64_t>>(objid_arg, "objid");
  if (!objid || *objid == 0) objid = objid_of_spec(spec);
  return self.inner.get_font(objid, Dict{});
}

}  // namespace

void add_resource_manager_class(ModuleBuilder& builder) {
  py::class_<PyPDFResourceManager> cls(
      builder.module(), "PDFResourceManager",
      "PDFResourceManager(caching=True)\n--\n\n"
      "PDF resource manager: hands out font ids, the same id for the same font object when "
      "caching is on.");
  cls.def(py::init([](py::object caching) {
            return PyPDFResourceManager{PDFResourceManager(arg<bool>(caching, "caching"))};
          }),
          "__init__(self, caching=True)\n--\n\n", py::arg("caching") = true);
  cls.def_property_readonly(
      "caching", [](const PyPDFResourceManager& self) { return self.inner.caching_enabled(); });
  cls.def("get_font", &get_font, "get_font(self, objid, spec)\n--\n\n", py::arg("objid"),
          py::arg("spec"));
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
