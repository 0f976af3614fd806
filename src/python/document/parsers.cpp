// The parser classes PSBaseParser, PSStackParser and PDFParser over bytes, paths or file
// objects. The end of the input and syntax errors are raised as pdfminer's PSEOF and
// PSSyntaxError, or as ValueError with the same text when pdfminer cannot be loaded.
#include "core/parser/pdf_parser.h"
#include "core/parser/ps_stack_parser.h"
#include "python/document/classes.h"
#include "python/values/args.h"
#include "python/values/object_to_py.h"
#include "python/values/pdf_input.h"
#include "python/values/pdfminer_bridge.h"

namespace kordune::python {
namespace {

constexpr const char* kEofMessage = "Unexpected EOF";

struct PyPSBaseParser {
  using bound_value_tag = BoundValueTag;
  PSBaseParser parser;
};

struct PyPSStackParser {
  using bound_value_tag = BoundValueTag;
  PSStackParser parser;
};

struct PyPDFParser {
  using bound_value_tag = BoundValueTag;
  PDFParser parser;
  SharedBytes data;                 // the whole input, shared with the parser (it never changes)
  std::optional<std::string> path;  // in the file-system encoding
};

// The caller's input as a private buffer: later changes to its object or file never reach it.
SharedBytes input_bytes(BytesAndPath& input) {
  return SharedBytes::from_vector(std::move(input.bytes));
}

// (position, value) of a token from either PostScript parser; PSEOF at the end of the data.
py::tuple positioned(Result<std::optional<PositionedToken>> next) {
  if (!next) raise_ps_exception("PSSyntaxError", next.error().message());
  if (!*next) raise_ps_exception("PSEOF", kEofMessage);
  std::size_t pos = (*next)->pos;
  return py::make_tuple(pos, pstoken_to_py((*next)->token));
}

py::tuple next_pdf_object(PyPDFParser& self) {
  // With tokens read ahead for a reference check, this lies past the start of the object.
  std::size_t pos = self.parser.tell();
  Result<PDFObject> object = self.parser.parse_object();
  if (!object) raise_ps_exception("PSSyntaxError", object.error().message());
  return py::make_tuple(pos, pdf_object_to_py_simple(*object));
}

py::object path_to_py(const std::optional<std::string>& path) {
  if (!path) return py::none();
  PyObject* text =
      PyUnicode_DecodeFSDefaultAndSize(path->data(), static_cast<Py_ssize_t>(path->size()));
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(text);
}

void add_base_parser(ModuleBuilder& builder) {
  py::class_<PyPSBaseParser> cls(builder.module(), "PSBaseParser",
                                 "PSBaseParser(fp)\n--\n\nPostScript base parser.");
  cls.def(py::init([](py::object fp) {
            BytesAndPath input = read_bytes_and_path(fp);
            return PyPSBaseParser{PSBaseParser(PSData::shared(input_bytes(input)))};
          }),
          "__init__(self, fp)\n--\n\n", py::arg("fp"));
  cls.def(
      "seek",
      [](PyPSBaseParser& self, py::object pos) {
        self.parser.set_pos(arg<std::size_t>(pos, "pos"));
      },
      "seek(self, pos)\n--\n\n", py::arg("pos"));
  cls.def(
      "tell", [](const PyPSBaseParser& self) { return self.parser.tell(); }, "tell(self)\n--\n\n");
  cls.def(
      "nexttoken", [](PyPSBaseParser& self) { return positioned(self.parser.next_token()); },
      "nexttoken(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

void add_stack_parser(ModuleBuilder& builder) {
  py::class_<PyPSStackParser> cls(builder.module(), "PSStackParser",
                                  "PSStackParser(fp)\n--\n\nPostScript stack parser.");
  cls.def(py::init([](py::object fp) {
            BytesAndPath input = read_bytes_and_path(fp);
            return PyPSStackParser{PSStackParser(PSData::shared(input_bytes(input)))};
          }),
          "__init__(self, fp)\n--\n\n", py::arg("fp"));
  cls.def(
      "nextobject", [](PyPSStackParser& self) { return positioned(self.parser.next_object()); },
      "nextobject(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

void add_pdf_parser(ModuleBuilder& builder) {
  py::class_<PyPDFParser> cls(builder.module(), "PDFParser",
                              "PDFParser(fp)\n--\n\nPDF object parser.");
  cls.def(py::init([](py::object fp) {
            BytesAndPath input = read_bytes_and_path(fp);
            SharedBytes data = input_bytes(input);
            return PyPDFParser{PDFParser(PSData::shared(data)), data, std::move(input.path)};
          }),
          "__init__(self, fp)\n--\n\n", py::arg("fp"));
  cls.def("nextobject", &next_pdf_object, "nextobject(self)\n--\n\n");
  cls.def(
      "get_data",
      [](const PyPDFParser& self) {
        return py::bytes(reinterpret_cast<const char*>(self.data.data()), self.data.size());
      },
      "get_data(self)\n--\n\n");
  cls.def(
      "get_path", [](const PyPDFParser& self) { return path_to_py(self.path); },
      "get_path(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

}  // namespace

void add_parser_classes(ModuleBuilder& builder) {
  add_base_parser(builder);
  add_stack_parser(builder);
  add_pdf_parser(builder);
}

}  // namespace kordune::python
