// The module functions of the font group: glyph names, the Latin encoding table, the standard
// font metrics and the reading of W arrays.
#include "python/font/functions.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/font/font_metrics.h"
#include "core/font/font_widths.h"
#include "core/font/glyph_list.h"
#include "core/font/latin_encoding.h"
#include "core/utils/text.h"
#include "python/values/args.h"
#include "python/values/lossy_text.h"
#include "python/values/object_from_py.h"

namespace kordune::python {
namespace {

// Goes through UTF-8 so that text_to_py makes the str, as for every other text here; U+00E9, say,
// is appended as the two bytes C3 A9.
py::str char_to_py(char32_t c) {
  std::string text;
  append_utf8(text, c);
  return text_to_py(text);
}

// None marks an encoding that has no code for the glyph, which keeps it apart from code 0.
py::object optional_code(std::optional<std::uint8_t> code) {
  if (!code) return py::none();
  return py::int_(*code);
}

py::str name2unicode_py(py::object name_arg) {
  const std::string name = arg<std::string>(name_arg, "name");
  Result<std::string> text = name2unicode(name);
  if (!text) {
    // The core's own error is dropped: whatever the reason, Python sees a KeyError whose message
    // quotes the name.
    py::str message =
        text_to_py(fmt::format("Could not convert unicode name \"{}\" to character", name));
    PyErr_SetObject(PyExc_KeyError, message.ptr());
    throw py::error_already_set();
  }
  return text_to_py(*text);
}

py::dict glyphname2unicode_py() {
  py::dict out;
  // The dictionary is built anew on each call, so a caller may change it without touching the core
  // table.
  for (const auto& [name, c] : glyphname2unicode()) out[text_to_py(name)] = char_to_py(c);
  return out;
}

py::list latin_encoding_py() {
  py::list out;
  for (const LatinEncodingRow& row : latin_encoding()) {
    // Callers unpack by position: the name, then the standard, Mac Roman, Win Ansi and PDFDoc
    // codes.
    out.append(py::make_tuple(text_to_py(row.name), optional_code(row.standard),
                              optional_code(row.mac_roman), optional_code(row.win_ansi),
                              optional_code(row.pdf_doc)));
  }
  return out;
}

py::dict font_metrics_py() {
  py::dict out;
  // Each font name maps to the pair (descriptor, widths). The widths are keyed by one-character
  // strings, not by character codes.
  for (const auto& [name, metrics] : *FONT_METRICS) {
    py::dict descriptor;
    descriptor["FontName"] = text_to_py(name);
    descriptor["Ascent"] = py::float_(metrics.ascent);
    descriptor["Descent"] = py::float_(metrics.descent);
    py::dict widths;
    for (const auto& [c, width] : metrics.widths) widths[char_to_py(c)] = py::int_(width);
    out[text_to_py(name)] = py::make_tuple(descriptor, widths);
  }
  return out;
}

py::dict get_widths_py(py::object seq) {
  if (!PySequence_Check(seq.ptr())) raise_type("get_widths expects a sequence");
  // The length is read once, so items appended while the loop runs are not read.
  const Py_ssize_t size = sequence_length(seq);
  std::vector<PDFObject> items;
  // A Python class can report any length it likes, so the reservation comes from reserve_hint and
  // not straight from the size.
  items.reserve(reserve_hint(seq.ptr(), size));
  LoopSignalCheck check;
  for (Py_ssize_t i = 0; i < size; ++i) {
    // The lambda puts the place text together only if it is called, so items that convert without
    // needing it cost no string building.
    items.push_back(py_to_pdf_object_resolving_refs(
        sequence_item(seq, i),
        [i] { return argument_place("seq") + ": " + item_place(static_cast<std::size_t>(i)); },
        check));
    check.item_read();
  }
  py::dict out;
  // Widths come out as floats even where the W array holds integers.
  for (const auto& [cid, width] : get_widths(items)) out[py::int_(cid)] = py::float_(width);
  return out;
}

}  // namespace

void add_font_functions(ModuleBuilder& builder) {
  builder.def("name2unicode", &name2unicode_py, "name2unicode(name)\n--\n\n", py::arg("name"));
  builder.def("glyphname2unicode", &glyphname2unicode_py, "glyphname2unicode()\n--\n\n");
  builder.def("latin_encoding", &latin_encoding_py, "latin_encoding()\n--\n\n");
  builder.def("font_metrics", &font_metrics_py, "font_metrics()\n--\n\n");
  builder.def("get_widths", &get_widths_py, "get_widths(seq)\n--\n\n", py::arg("seq"));
}

}  // namespace kordune::python
