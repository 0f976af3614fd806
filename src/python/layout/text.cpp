// The text layout classes: LTChar, LTAnno, the text lines and the text boxes.
#include <fmt/format.h>

#include "core/utils/debug_format.h"
#include "python/layout/class_conventions.h"
#include "python/layout/classes.h"
#include "python/layout/objects.h"
#include "python/values/args.h"
#include "python/values/lossy_text.h"
#include "python/values/pdfminer_bridge.h"

namespace kordune::python {
namespace {

// CPython splits a doc at the "--" line: the head becomes __text_signature__ and the rest __doc__,
// which is empty here. The head has to start with the method's own name to be recognised.
constexpr const char* kGetTextSignature = "get_text($self)\n--\n\n";
// A named array because a string literal cannot be a template argument, and value_method takes the
// name as one.
constexpr char kGetTextName[] = "get_text";

// Works for each value whose node has get_text(), and is itself passed to value_method as a
// template argument.
template <class Value>
py::object text_of(const Value& self) {
  return text_to_py(self.node->get_text());
}

// get_text as CPython's own methods are made, so that "get_text($self)" reads as a signature.
template <class Value>
void def_get_text(py::class_<Value>& cls, const char* doc) {
  // Made once per class, at import, and never freed: CPython's method definitions live as long
  // as the functions made from them.
  def_method_descriptor(cls, *new PyMethodDef{"get_text",
                                             reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(
                                                 static_cast<FastCallFunction>(
                                                     &value_method<Value, &text_of<Value>,
                                                                   kGetTextName>))),
                                             METH_FASTCALL | METH_KEYWORDS, doc});
}

// Only an absent name gives None; an empty but present one still goes through name_to_psliteral.
py::object literal_or_none(const std::optional<std::string>& name) {
  return name ? name_to_psliteral(*name) : py::object(py::none());
}

// Components 0.5, 0, 1 give the tuple (0.5, 0.0, 1.0). A colour that is present but has no
// components gives (), not 0.
py::object color_tuple_or_zero(const std::optional<ColorComponents>& color) {
  if (!color) return py::int_(0);
  py::tuple out(color->size());
  for (std::size_t i = 0; i < color->size(); ++i) out[i] = py::float_((*color)[i]);
  return out;
}

// A new types.SimpleNamespace with the colours (a tuple, or 0 without one) and the colour-space
// names (set only when present).
py::object graphicstate(const PyLTChar& self) {
  const LTChar& c = *self.node;
  // Each read of the property builds another namespace, so what Python code sets on one is not
  // seen at the next read and never reaches the shared node.
  py::object state = py::module_::import("types").attr("SimpleNamespace")();
  state.attr("scolor") = color_tuple_or_zero(c.stroking_color());
  state.attr("ncolor") = color_tuple_or_zero(c.non_stroking_color());
  // Without a name the attribute is missing, so reading it raises AttributeError, while the ncs
  // and scs properties of LTChar give None.
  if (c.ncs()) state.attr("ncs") = name_to_psliteral(*c.ncs());
  if (c.scs()) state.attr("scs") = name_to_psliteral(*c.scs());
  return state;
}

std::string char_repr(const PyLTChar& self) {
  return fmt::format("LTChar({}, fontname={})", debug_quoted(self.node->text),
                     debug_quoted(self.node->fontname()));
}

// The children of a text box (its lines) or of a text line (its elements).
template <class T>
const std::vector<T>& children_of(const std::vector<T>& lines) {
  return lines;
}
// Chosen over the template for text lines, whose elements sit inside a LineElements. The result
// has to refer to the vector held in the node, since node_within keeps its address.
const std::vector<TextLineElement>& children_of(const LineElements& elements) {
  return elements.list();
}

// __len__, __iter__ and get_text of a text line or box, whose children are `Member` of its node.
template <class Value, auto Member>
void def_container_members(py::class_<Value>& cls) {
  cls.def("__len__", [](const Value& self) { return ((*self.node).*Member).size(); },
          "__len__(self)\n--\n\n");
  cls.def("__iter__",
          [](const Value& self) {
            // The iterator's pointer shares ownership of the whole tree, so iteration can go on
            // after the line or box object is gone. The vector's element type selects the
            // ChildList alternative.
            return iterate_children(
                ChildList(node_within(self.node, children_of((*self.node).*Member))));
          },
          "__iter__(self)\n--\n\n");
  def_get_text(cls, kGetTextSignature);
}

// Member is a compile-time argument, so the lambdas made from it need no captures. A new container
// kind also needs its child vector type among the ChildList alternatives.
template <class Value, auto Member>
void add_text_container(ModuleBuilder& builder, const char* name, const char* doc) {
  auto cls = make_layout_class<Value>(builder, name, doc);
  def_box_properties(cls, nullptr);
  def_container_members<Value, Member>(cls);
  // Comes last because cls is moved away here; members have to be defined before it.
  add_layout_class(builder, std::move(cls));
}

}  // namespace

void add_ltchar_class(ModuleBuilder& builder) {
  auto cls = make_layout_class<PyLTChar>(
      builder, "LTChar", "Layout character - a single character with position and font info.");
  def_box_properties(cls, kBBoxDoc);
  // The explicit reference return type matters: with a deduced one, each property read would copy
  // the whole LTChar.
  const auto c = [](const PyLTChar& self) -> const LTChar& { return *self.node; };
  cls.def_property_readonly(
      "fontname", [c](const PyLTChar& s) { return text_to_py(c(s).fontname()); }, "Font name");
  cls.def_property_readonly("size", [c](const PyLTChar& s) { return c(s).size; }, "Font size");
  cls.def_property_readonly(
      "upright", [c](const PyLTChar& s) { return c(s).upright(); },
      "Whether the character is upright");
  cls.def_property_readonly(
      "adv", [c](const PyLTChar& s) { return c(s).adv; }, "Character advance width");
  cls.def_property_readonly(
      "matrix", [c](const PyLTChar& s) { return matrix_to_py(c(s).matrix); },
      "Text rendering matrix (a, b, c, d, e, f)");
  cls.def_property_readonly(
      "mcid", [c](const PyLTChar& s) { return optional_int_to_py(c(s).mcid()); },
      "Marked Content ID (for tagged PDF accessibility)");
  cls.def_property_readonly(
      "tag", [c](const PyLTChar& s) { return optional_text_to_py(c(s).tag()); },
      "Marked Content tag (e.g., \"P\", \"Span\", \"H1\")");
  cls.def_property_readonly(
      "non_stroking_color",
      [c](const PyLTChar& s) { return color_to_py(c(s).non_stroking_color()); },
      "Non-stroking (fill) color as list of floats");
  cls.def_property_readonly(
      "stroking_color", [c](const PyLTChar& s) { return color_to_py(c(s).stroking_color()); },
      "Stroking color as list of floats");
  // The same names appear in graphicstate, but here an absent one reads as None.
  cls.def_property_readonly("ncs", [c](const PyLTChar& s) { return literal_or_none(c(s).ncs()); });
  cls.def_property_readonly("scs", [c](const PyLTChar& s) { return literal_or_none(c(s).scs()); });
  cls.def_property_readonly("graphicstate", &graphicstate);
  def_get_text(cls, "get_text($self)\n--\n\nGet the character text");
  cls.def("__repr__", &char_repr, "__repr__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

// Both line classes hand out their `elements`, the case that goes through the LineElements
// overload of children_of.
void add_text_line_classes(ModuleBuilder& builder) {
  add_text_container<PyLTTextLineHorizontal, &LTTextLineHorizontal::elements>(
      builder, "LTTextLineHorizontal", "Layout text line - horizontal.");
  add_text_container<PyLTTextLineVertical, &LTTextLineVertical::elements>(
      builder, "LTTextLineVertical", "Layout text line - vertical.");
}

// Boxes keep their lines in a plain vector, so __iter__ yields line objects, and the characters
// are reached by iterating those in turn.
void add_text_box_classes(ModuleBuilder& builder) {
  add_text_container<PyLTTextBoxHorizontal, &LTTextBoxHorizontal::lines>(
      builder, "LTTextBoxHorizontal", "Layout text box - horizontal.");
  add_text_container<PyLTTextBoxVertical, &LTTextBoxVertical::lines>(
      builder, "LTTextBoxVertical", "Layout text box - vertical.");
}

void add_ltanno_class(ModuleBuilder& builder) {
  // Built directly on py::class_, without box properties, because PyLTAnno has no box(). The
  // dynamic_attr option gives each object the instance dictionary that layout objects carry their
  // entries in.
  py::class_<PyLTAnno> cls(
      builder.module(), "LTAnno", py::is_final(), py::dynamic_attr(),
      "LTAnno(text)\n--\n\nPython wrapper for LTAnno (virtual annotation like spaces/newlines)");
  // Taking a bare handle lets any object through pybind11's own argument matching, so the
  // conversion to a string, and its error, is left to arg, which is given the parameter's name.
  cls.def(py::init([](py::handle text) {
            return PyLTAnno{std::make_shared<const LTAnno>(arg<std::string>(text, "text"))};
          }),
          "__init__(self, text)\n--\n\n", py::arg("text"));
  // A property without a setter takes precedence over an instance dictionary entry of the same
  // name, so this reads the node's text whatever the dictionary holds, and assigning to it raises
  // AttributeError.
  cls.def_property_readonly(
      "text", [](const PyLTAnno& self) { return text_to_py(self.node->text); },
      "The text content (space, newline, etc.)");
  def_get_text(cls, kGetTextSignature);
  cls.def("__repr__",
          [](const PyLTAnno& self) { return "LTAnno(" + debug_quoted(self.node->text) + ")"; },
          "__repr__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

}  // namespace kordune::python
