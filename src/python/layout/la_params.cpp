/*
 * Offers the layout parameters to Python as a changeable record and turns that record into engine
 * parameters for a call. The constructor and the property setters convert each value to its type
 * but do not check ranges, so a boxes_flow of 5 can be stored and read back. The range check
 * happens in core_laparams, which laparams_arg calls for a function's laparams argument. What they
 * return is a separate copy, so later changes to the Python object do not reach a call that
 * already has its parameters.
 */
#include "python/layout/la_params.h"

#include <fmt/format.h>

#include "core/utils/debug_format.h"
#include "python/values/args.h"
#include "python/values/properties.h"

namespace kordune::python {
namespace {

// The defaults are written out in this text, in kInitDoc, in the py::arg list and in the
// PyLAParams fields; a changed default has to be changed in all of them.
constexpr const char* kClassDoc =
    "LAParams(line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
    "boxes_flow=0.5, detect_vertical=False, all_texts=False)\n--\n\n"
    "Layout analysis parameters.\n\n"
    "Controls how characters are grouped into lines, words, and text boxes.";

constexpr const char* kInitDoc =
    "__init__(self, line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
    "boxes_flow=0.5, detect_vertical=False, all_texts=False)\n--\n\n";

// Stands for an omitted boxes_flow, which keeps its default (None makes it absent). A private
// object, so that no value a caller passes is mistaken for the omission.
// Made under the interpreter lock on first use and kept, with no guard that a fork could copy
// taken.
py::object omitted_marker() {
  static constinit PyObject* marker = nullptr;
  if (marker == nullptr) {
    // A bare object() equals nothing but itself, which suits the identity test in the constructor.
    marker = PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
    if (!marker) throw py::error_already_set();
  }
  // Borrowing adds a reference for the caller, so the one held by the static pointer is never
  // given away.
  return py::reinterpret_borrow<py::object>(marker);
}

// An optional value is written as Some(...) or None, and fmt writes the flags in lower case, so
// the text is for reading and not valid Python: "boxes_flow=Some(0.5), detect_vertical=false".
std::string repr(const PyLAParams& p) {
  const std::string flow = p.boxes_flow ? "Some(" + debug_real(*p.boxes_flow) + ")" : "None";
  return fmt::format(
      "LAParams(line_overlap={}, char_margin={}, line_margin={}, word_margin={}, boxes_flow={}, "
      "detect_vertical={}, all_texts={})",
      plain_real(p.line_overlap), plain_real(p.char_margin), plain_real(p.line_margin),
      plain_real(p.word_margin), flow, p.detect_vertical, p.all_texts);
}

py::object field_to_py(double value) { return py::float_(value); }
// Without this overload a bool field would convert to double and read back as 0.0 or 1.0.
py::object field_to_py(bool value) { return py::bool_(value); }
py::object field_to_py(std::optional<double> value) {
  return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// A read-write property over one field, converted as `Value` on set.
template <class Value, auto Field>
void def_field(py::class_<PyLAParams>& cls, const char* name) {
  // The value is converted before the assignment, so a failed set leaves the field as it was. The
  // lambda keeps only the pointer `name`, which therefore has to outlive the class; the callers
  // pass string literals.
  def_settable(
      cls, name, [](const PyLAParams& self) { return field_to_py(self.*Field); },
      [name](PyLAParams& self, py::handle value) { self.*Field = arg<Value>(value, name); });
}

}  // namespace

LAParams core_laparams(const PyLAParams& p) {
  Result<LAParams> made =
      LAParams::create(p.line_overlap, p.char_margin, p.line_margin, p.word_margin, p.boxes_flow,
                       p.detect_vertical, p.all_texts);
  // raise_value must throw, because the next line reads the result and may do so only on success.
  if (!made) raise_value(made.error().text());
  return *made;
}

std::optional<LAParams> laparams_arg(py::handle value, const char* name) {
  if (value.is_none()) return std::nullopt;
  // None has been dealt with above, so what is left must be a real LAParams; a dict with the same
  // keys is refused.
  if (!py::isinstance<PyLAParams>(value)) {
    raise_expected("LAParams or None", value, name);
  }
  return core_laparams(value_of<PyLAParams>(value));
}

void add_laparams_class(ModuleBuilder& builder) {
  // Final, so Python code cannot derive from it.
  py::class_<PyLAParams> cls(builder.module(), "LAParams", py::is_final(), kClassDoc);
  cls.def(py::init([](py::handle line_overlap, py::handle char_margin, py::handle line_margin,
                      py::handle word_margin, py::handle boxes_flow, py::handle detect_vertical,
                      py::handle all_texts) {
            // Starts with the defaults of the fields, which matters for boxes_flow: it is the one
            // field that may be left untouched below.
            PyLAParams p;
            p.line_overlap = arg<double>(line_overlap, "line_overlap");
            p.char_margin = arg<double>(char_margin, "char_margin");
            p.line_margin = arg<double>(line_margin, "line_margin");
            p.word_margin = arg<double>(word_margin, "word_margin");
            // Tells three cases apart by identity: omitted keeps 0.5, None makes the value absent,
            // and a number such as 0.3 is stored. A default of None could not separate the first
            // two.
            if (!boxes_flow.is(omitted_marker())) {
              p.boxes_flow = arg<std::optional<double>>(boxes_flow, "boxes_flow");
            }
            p.detect_vertical = arg<bool>(detect_vertical, "detect_vertical");
            p.all_texts = arg<bool>(all_texts, "all_texts");
            return p;
          }),
          kInitDoc, py::arg("line_overlap") = 0.5, py::arg("char_margin") = 2.0,
          py::arg("line_margin") = 0.5, py::arg("word_margin") = 0.1,
          py::arg("boxes_flow") = omitted_marker(), py::arg("detect_vertical") = false,
          py::arg("all_texts") = false);
  def_field<double, &PyLAParams::line_overlap>(cls, "line_overlap");
  def_field<double, &PyLAParams::char_margin>(cls, "char_margin");
  def_field<double, &PyLAParams::line_margin>(cls, "line_margin");
  def_field<double, &PyLAParams::word_margin>(cls, "word_margin");
  // Setting None makes the value absent here too; the marker for an omitted argument plays no part
  // in a set.
  def_field<std::optional<double>, &PyLAParams::boxes_flow>(cls, "boxes_flow");
  def_field<bool, &PyLAParams::detect_vertical>(cls, "detect_vertical");
  def_field<bool, &PyLAParams::all_texts>(cls, "all_texts");
  cls.def("__repr__", &repr, "__repr__(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
