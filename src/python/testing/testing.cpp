// Uses: values/, api/, layout/, table/ (the probes reach into the code they test).
#include "python/testing/testing.h"

#include <string>
#include <thread>
#include <vector>

#include "python/values/args.h"
#include "python/values/byte_buffer_view.h"
#include "python/values/pdf_input.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

// Holds input bytes as an engine object would, and reports where they live.
struct InputProbe {
  using bound_value_tag = BoundValueTag;
  SharedBytes bytes;
  bool shared = false;
};

py::object read_bytes_and_path_probe(py::object fp) {
  BytesAndPath result = read_bytes_and_path(fp);
  py::object path = py::none();
  if (result.path) {
    path = py::reinterpret_steal<py::object>(PyUnicode_DecodeFSDefaultAndSize(
        result.path->data(), static_cast<Py_ssize_t>(result.path->size())));
    if (!path) throw py::error_already_set();
  }
  py::bytes data(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
  return py::make_tuple(data, path);
}

// Fills the stack below the caller's frame, where the frames of the calls it returned from lay.
[[gnu::noinline]] void overwrite_stack_below() {
  volatile unsigned char scratch[16384];
  for (std::size_t i = 0; i < sizeof(scratch); ++i) scratch[i] = 0x01;
}

// (C-contiguous?, contents) of a buffer view read once the stack under acquire() is reused:
// the view must depend on nothing that lived there.
py::tuple view_after_stack_reuse(py::handle data) {
  std::optional<ByteBufferView> view = ByteBufferView::acquire(data);
  if (!view) raise_type("view_after_stack_reuse expects a bytes-like object");
  overwrite_stack_below();
  bool contiguous = view->c_contiguous();
  std::vector<std::uint8_t> bytes = view->copy();
  return py::make_tuple(
      contiguous, py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void add_input_hooks(py::module_& hooks) {
  py::class_<InputProbe> probe(hooks, "InputProbe");
  probe
      .def(py::init([](py::object data) {
             PdfInput input = PdfInput::from_py(data);
             bool shared = input.is_shared();
             return InputProbe{std::move(input).take_bytes(), shared};
           }),
           py::arg("data"))
      .def_property_readonly("address",
                             [](const InputProbe& self) {
                               return reinterpret_cast<std::uintptr_t>(self.bytes.data());
                             })
      .def_property_readonly("size", [](const InputProbe& self) { return self.bytes.size(); })
      .def_property_readonly("shared", [](const InputProbe& self) { return self.shared; })
      .def("tobytes",
           [](const InputProbe& self) {
             return py::bytes(std::string(self.bytes.view()));
           })
      // A second holder of the same bytes.
      .def("share", [](const InputProbe& self) { return InputProbe{self.bytes, self.shared}; })
      // Lets go of the bytes on a new native thread that does not hold the interpreter lock.
      .def("release_on_thread", [](InputProbe& self) {
        SharedBytes bytes = std::move(self.bytes);
        self.bytes = SharedBytes();
        WithoutInterpreterLock unlocked;
        std::thread worker([held = std::move(bytes)]() mutable { held = SharedBytes(); });
        worker.join();
      });
  seal_bound_class(probe);
  hooks.def("read_bytes_and_path", &read_bytes_and_path_probe, py::arg("fp"));
  hooks.def("view_after_stack_reuse", &view_after_stack_reuse, py::arg("data"));
}

// Every class this module has bound, those it keeps out of its namespace included, so that
// the tests cover classes without naming them.
py::list bound_classes() {
  std::vector<PyTypeObject*> types;
  py::detail::with_internals([&](py::detail::internals& internals) {
    for (const auto& entry : internals.registered_types_cpp) types.push_back(entry.second->type);
  });
  py::list out;
  for (PyTypeObject* type : types) {
    py::handle cls(reinterpret_cast<PyObject*>(type));
    py::object module = py::getattr(cls, "__module__", py::none());
    if (PyUnicode_Check(module.ptr()) && module.cast<std::string>().starts_with("_kordune")) {
      out.append(cls);
    }
  }
  return out;
}

}  // namespace

void add_testing_hooks(ModuleBuilder& builder) {
  py::module_ hooks = builder.module().def_submodule("_testing", "Probes for the test suite.");
  add_input_hooks(hooks);
  testing::add_object_hooks(hooks);
  testing::add_layout_hooks(hooks);
  testing::add_table_hooks(hooks);
  testing::add_async_hooks(hooks);
  testing::add_extract_hooks(hooks);
  testing::add_call_hooks(hooks);
  testing::add_build_hooks(hooks);
  hooks.def("bound_classes", &bound_classes);
}

}  // namespace kordune::python
