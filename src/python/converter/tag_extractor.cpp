// The class TagExtractor: the engine's tag writer over the file object it was given, driven by
// Python code one tag at a time.
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "core/interp/tag_extractor.h"
#include "python/converter/converters.h"
#include "python/converter/exclusive_call.h"
#include "python/layout/class_conventions.h"
#include "python/layout/values.h"
#include "python/values/args.h"

namespace kordune::python {
namespace {

struct PyTagExtractor {
  using bound_value_tag = BoundValueTag;

  PyTagExtractor(TagExtractor inner, PyWriter* writer) : inner(std::move(inner)), writer(writer) {}

  int traverse(visitproc visit, void* arg) const { return writer->traverse(visit, arg); }
  void clear() { writer->clear(); }

  TagExtractor inner;
  PyWriter* writer;  // owned by `inner`
  bool busy = false;
};

using Args = PyObject* const*;

// Binds the call's values with `bind`, then runs `body` on the tag writer of `self` with
// exclusive use of it and returns None; a write that failed is raised, and the tag writer,
// stopped by the failure, writes again next time.
template <class Bind, class Body>
PyObject* run_tags(PyObject* self, Bind&& bind, Body&& body) {
  return guarded([&]() -> py::object {
    bind();
    PyTagExtractor& tags = value_of<PyTagExtractor>(self);
    run_exclusive(tags.busy, *tags.writer, "TagExtractor", [&] {
      body(tags.inner);
      tags.inner.resume_output();
    });
    return py::none();
  });
}

// Binds the values of a call to a method of no arguments, which takes none.
void bind_none(const char* method, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  bind_fast_method_args("TagExtractor", method, args, nargs, kwnames, {}, 0, {});
}

PyObject* write_method(PyObject* self, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr const char* kNames[] = {"text"};
  PyObject* text = nullptr;
  return run_tags(
      self,
      [&] {
        bind_fast_method_args("TagExtractor", "write", args, nargs, kwnames, kNames, 1,
                              {&text, 1});
      },
      [&](TagExtractor& tags) { tags.write(arg<std::string>(text, "text")); });
}

// begin_tag and do_tag: the tag from `tag` (the properties are not read), then `step`.
template <void (TagExtractor::*Step)(const PSLiteral&, const PDFStackValue::Dict*)>
PyObject* tag_method(PyObject* self, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  static constexpr const char* kNames[] = {"tag", "_props"};
  PyObject* slots[2] = {nullptr, nullptr};
  return run_tags(
      self,
      [&] {
        bind_fast_method_args("TagExtractor",
                              Step == &TagExtractor::begin_tag ? "begin_tag" : "do_tag", args,
                              nargs, kwnames, kNames, 2, slots);
      },
      [&](TagExtractor& tags) {
        const PSLiteral tag = within([] { return argument_place("tag"); },
                                     [&] { return tag_from_py(slots[0]); });
        (tags.*Step)(tag, nullptr);
      });
}

PyObject* end_tag_method(PyObject* self, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_tags(
      self, [&] { bind_none("end_tag", args, nargs, kwnames); },
      [](TagExtractor& tags) { tags.end_tag(); });
}

PyObject* pageno_method(PyObject* self, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    bind_none("pageno", args, nargs, kwnames);
    PyTagExtractor& tags = value_of<PyTagExtractor>(self);
    std::uint32_t pageno = 0;
    run_exclusive(tags.busy, *tags.writer, "TagExtractor", [&] { pageno = tags.inner.pageno(); });
    return py::int_(pageno);
  });
}

PyObject* increment_pageno_method(PyObject* self, Args args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  return run_tags(
      self, [&] { bind_none("increment_pageno", args, nargs, kwnames); },
      [](TagExtractor& tags) { tags.increment_pageno(); });
}

PyObject* close_method(PyObject* self, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_tags(
      self, [&] { bind_none("close", args, nargs, kwnames); },
      [](TagExtractor& tags) { tags.flush(); });
}

// The fast-call entry as the method table stores it (through void*, as the C API intends).
PyCFunction fastcall(FastCallFunction function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(function));
}

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// Made as CPython makes its own methods, so that their "($self, ...)" signature heads read
// right through the class and through an instance.
PyMethodDef kMethods[] = {
    {"write", fastcall(&write_method), kFast, "write($self, text)\n--\n\n"},
    {"begin_tag", fastcall(&tag_method<&TagExtractor::begin_tag>), kFast,
     "begin_tag($self, tag, _props)\n--\n\n"},
    {"do_tag", fastcall(&tag_method<&TagExtractor::do_tag>), kFast,
     "do_tag($self, tag, _props)\n--\n\n"},
    {"end_tag", fastcall(&end_tag_method), kFast, "end_tag($self)\n--\n\n"},
    {"pageno", fastcall(&pageno_method), kFast, "pageno($self)\n--\n\n"},
    {"increment_pageno", fastcall(&increment_pageno_method), kFast,
     "increment_pageno($self)\n--\n\n"},
    {"close", fastcall(&close_method), kFast, "close($self)\n--\n\n"},
};

}  // namespace

void add_tag_extractor_class(ModuleBuilder& builder) {
  py::class_<PyTagExtractor> cls(builder.module(), "TagExtractor", gc_support<PyTagExtractor>(),
                                 "TagExtractor(rsrcmgr, outfp, codec=\"utf-8\")\n--\n\n"
                                 "TagExtractor for extracting marked content tags.");
  cls.def(py::init([](py::handle /*rsrcmgr*/, py::handle outfp, py::handle codec) {
            std::string codec_text = arg<std::string>(codec, "codec");
            auto writer = std::make_unique<PyWriter>(py::reinterpret_borrow<py::object>(outfp));
            PyWriter* raw = writer.get();
            return std::make_unique<PyTagExtractor>(
                TagExtractor(std::move(writer), std::move(codec_text)), raw);
          }),
          py::arg("rsrcmgr"), py::arg("outfp"), py::arg("codec") = "utf-8",
          "__init__(self, rsrcmgr, outfp, codec=\"utf-8\")\n--\n\n");
  for (PyMethodDef& def : kMethods) def_method_descriptor(cls, def);
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
