// The hidden submodule `_kordune._testing`: probes that let the Python tests reach binding code
// that no public function exposes on its own (where the engine's input bytes live, the object
// conversions over a fake document). It is not listed in `__all__`.
#pragma once

#include "core/model/object.h"
#include "core/parser/token.h"
#include "python/values/module_builder.h"

namespace kordune::python {

void add_testing_hooks(ModuleBuilder& builder);

namespace testing {

// Fake engine values from tagged tuples, and tagged tuples from engine values:
// ("null",) ("bool", b) ("int", i) ("real", f) ("name", str) ("string", bytes)
// ("array", [desc]) ("dict", {str: desc}) ("stream", {str: desc}, bytes) ("ref", objid, genno);
// tokens also take ("literal", str) and ("keyword", bytes).
PDFObject object_from_desc(py::handle desc);
PSToken token_from_desc(py::handle desc);
py::object desc_from_object(const PDFObject& object);

void add_object_hooks(py::module_& hooks);
void add_layout_hooks(py::module_& hooks);
void add_table_hooks(py::module_& hooks);
void add_async_hooks(py::module_& hooks);
void add_extract_hooks(py::module_& hooks);
void add_call_hooks(py::module_& hooks);
void add_build_hooks(py::module_& hooks);

}  // namespace testing
}  // namespace kordune::python
