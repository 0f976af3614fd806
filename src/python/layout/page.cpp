#include "python/layout/page.h"

#include <fmt/format.h>

#include "core/utils/debug_format.h"
#include "python/layout/class_conventions.h"
#include "python/layout/classes.h"

namespace kordune::python {
namespace {

// tp_iternext: the next child as a new object; null without an error at the end.
PyObject* next_child(PyObject* self) {
  return guarded([&]() -> py::object {
    PyLTPageIter& it = value_of<PyLTPageIter>(self);
    if (it.index >= child_count(it.children)) return py::object();  // null, no error set
    // The index moves first: when making this object fails, the next call goes on after it.
    return object_of_child(it.children, it.index++);
  });
}

// Iteration through the type's own slots: a step costs no method lookup or argument binding.
py::custom_type_setup iterator_slots() {
  return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
    heap_type->ht_type.tp_iter = PyObject_SelfIter;
    heap_type->ht_type.tp_iternext = next_child;
  });
}

std::string page_repr(const PyLTPage& self) {
  return fmt::format("LTPage(pageid={}, bbox={})", self.core->pageid,
                     debug_real_tuple(self.box().bbox()));
}

}  // namespace

py::object ltpage_to_py(LTPage page) {
  return py::cast(PyLTPage{std::make_shared<const LTPage>(std::move(page))});
}

const LTPage& core_ref(const PyLTPage& page) { return *page.core; }

LTPage py_ltpage_to_core(const PyLTPage& page) { return *page.core; }

void add_ltpage_class(ModuleBuilder& builder) {
  // Handed out by the __iter__ of pages, figures, text lines and text boxes only.
  py::class_<PyLTPageIter> iter(builder.module(), "PyLTPageIter", py::is_final(),
                                iterator_slots(), "Iterator over LTPage items");
  forbid_weak_references(iter);
  builder.add_hidden_class(std::move(iter));

  auto cls = make_layout_class<PyLTPage>(builder, "LTPage",
                                         "Layout page - result of processing a PDF page.");
  cls.def_property_readonly("pageid", [](const PyLTPage& s) { return s.core->pageid; });
  cls.def_property_readonly("rotate", [](const PyLTPage& s) { return s.core->rotate; });
  def_box_properties(cls, kBBoxDoc);
  cls.def("__len__", [](const PyLTPage& s) { return s.core->container.items.size(); },
          "__len__(self)\n--\n\n");
  cls.def("__iter__",
          [](const PyLTPage& s) {
            return iterate_children(ChildList(node_within(s.core, s.core->container.items)));
          },
          "__iter__(self)\n--\n\n");
  cls.def("__repr__", &page_repr, "__repr__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

}  // namespace kordune::python
