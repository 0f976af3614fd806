/*
 * Turns a Python argument into the bytes of a name and builds the module's literal and keyword
 * objects from them. The class constructors and the functions LIT and KWD all go through
 * name_bytes_from_py, which tries a sequence of small integers first and a str second. The bytes
 * are kept as given and handed out as such; only the repr decodes them, so invalid UTF-8 is
 * replaced there alone.
 */
#include "python/values/literals.h"

#include <optional>

#include "python/values/args.h"
#include "python/values/interning.h"
#include "python/values/loop_signal_check.h"
#include "python/values/lossy_text.h"
#include "python/values/ordinary_errors.h"
#include "python/values/python_call.h"
#include "python/values/sequence_abc.h"

namespace kordune::python {
namespace {

// The bytes of a sequence of integers 0 to 255, or nothing when `value` is not one (the
// Python error of the failed attempt is cleared: the caller tries a str next).
std::optional<std::string> small_int_sequence(PyObject* value) {
  // The size goes along with the data, so zero bytes are kept. An empty value yields an empty
  // string rather than nothing, and name_bytes_from_py accepts it as an empty name.
  if (PyBytes_Check(value)) {
    return std::string(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value)));
  }
  if (PyByteArray_Check(value)) {
    return std::string(PyByteArray_AS_STRING(value),
                       static_cast<std::size_t>(PyByteArray_GET_SIZE(value)));
  }
  // A str is a sequence too, so it is turned away before its characters are read as items.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return std::nullopt;
  Py_ssize_t size = PySequence_Size(value);
  if (size < 0) {
    clear_ordinary_error();
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(reserve_hint(value, size));
  LoopSignalCheck check;
  // The size is read once: if the sequence shrinks meanwhile, the failed item read makes the whole
  // value no match.
  for (Py_ssize_t i = 0; i < size; ++i) {
    py::object item = py::reinterpret_steal<py::object>(
        unwinding_stops_here([&] { return PySequence_GetItem(value, i); }));
    PyObject* index = item ? PyNumber_Index(item.ptr()) : nullptr;
    // A failed read, an item without __index__ and an integer too large for a long all give -1, so
    // the range test below covers them along with plain negatives. [80, 256] yields nothing,
    // though 80 was already appended.
    long byte = index ? PyLong_AsLong(index) : -1;
    Py_XDECREF(index);
    if (byte < 0 || byte > 255) {
      clear_ordinary_error();
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(byte));
    check.item_read();
  }
  return bytes;
}

// "/" and the name as UTF-8, invalid sequences replaced by U+FFFD.
py::str slash_repr(const std::string& name) { return py::str("/") + text_to_py(name); }

// Wrapper is built from the name's bytes alone. The constructor makes a new object per call, while
// LIT and KWD go through the interning functions.
template <class Wrapper>
void add_name_class(ModuleBuilder& builder, const char* name, const char* doc) {
  builder.add_class(
      py::class_<Wrapper>(builder.module(), name, doc)
          .def(py::init([](py::object value) {
                 return Wrapper{name_bytes_from_py(value, "name")};
               }),
               "__init__(self, name)\n--\n\n", py::arg("name"))
          .def_property_readonly("name",
                                 [](const Wrapper& self) { return py::bytes(self.name); })
          .def("__repr__", [](const Wrapper& self) { return slash_repr(self.name); },
               "__repr__(self)\n--\n\n"));
}

}  // namespace

std::string name_bytes_from_py(py::handle value, const char* arg_name) {
  if (std::optional<std::string> bytes = small_int_sequence(value.ptr())) return *bytes;
  if (!PyUnicode_Check(value.ptr())) raise_expected("str or bytes", value, arg_name);
  return arg<std::string>(value, arg_name);
}

void add_literal_classes(ModuleBuilder& builder) {
  add_name_class<PyPSLiteral>(builder, "PSLiteral",
                              "PSLiteral(name)\n--\n\nPostScript literal name.");
  add_name_class<PyPSKeyword>(builder, "PSKeyword", "PSKeyword(name)\n--\n\nPostScript keyword.");
}

void add_literal_functions(ModuleBuilder& builder) {
  builder.def(
      "LIT",
      [](py::object name) { return intern_psliteral(name_bytes_from_py(name, "name")); },
      "LIT(name)\n--\n\nLIT function - create an interned PSLiteral.", py::arg("name"));
  builder.def(
      "KWD",
      [](py::object name) { return intern_pskeyword(name_bytes_from_py(name, "name")); },
      "KWD(name)\n--\n\nKWD function - create an interned PSKeyword.", py::arg("name"));
}

}  // namespace kordune::python
