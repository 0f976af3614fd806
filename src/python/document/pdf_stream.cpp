// The Python class PDFStream, and its link to the object conversions (which make PDFStream
// objects for the streams they meet and read the core stream back out of them).
#include "python/document/pdf_stream.h"

#include <fmt/format.h>

#include "python/document/classes.h"
#include "python/document/pdf_document.h"
#include "python/values/args.h"
#include "python/values/errors.h"
#include "python/values/object_from_py.h"
#include "python/values/sequence_items.h"
#include "python/values/stream_bridge.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

py::bytes bytes_of(std::span<const std::uint8_t> data) {
  return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
}

Dict attrs_from_py(py::handle attrs) {
  if (!PyDict_Check(attrs.ptr())) raise_expected("dict", attrs, "attrs");
  return pdf_dict_from_py(attrs, "attrs");
}

SharedBytes rawdata_from_py(py::handle rawdata) {
  std::string_view bytes;
  if (PyBytes_Check(rawdata.ptr())) {
    bytes = std::string_view(PyBytes_AS_STRING(rawdata.ptr()),
                             static_cast<std::size_t>(PyBytes_GET_SIZE(rawdata.ptr())));
  } else if (PyUnicode_Check(rawdata.ptr())) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(rawdata.ptr(), &size);
    if (!text) throw py::error_already_set();
    bytes = std::string_view(text, static_cast<std::size_t>(size));
  } else {
    raise_type("rawdata must be bytes or str");
  }
  return SharedBytes::copy_of(bytes);
}

PyPDFStream make_stream(py::object attrs, py::object rawdata, py::object doc) {
  Dict core_attrs = attrs_from_py(attrs);
  SharedBytes raw = rawdata_from_py(rawdata);
  return PyPDFStream{PDFStream(std::move(core_attrs), std::move(raw)), std::move(attrs),
                     doc.is_none() ? py::none() : std::move(doc)};
}

py::bytes get_data(const PyPDFStream& self) {
  if (self.doc.is_none()) return bytes_of(self.stream.get_rawdata());
  const PDFDocument::Ptr* doc = core_document_of(self.doc);
  if (!doc) {
    raise_type("doc must be a PDFDocument to decode through, not '" + type_name_of(self.doc) + "'");
  }
  Result<std::vector<std::uint8_t>> data = (*doc)->decode_stream(self.stream);
  if (!data) raise_pdf_error("decode failed: ", data.error());
  return bytes_of(*data);
}

// copy.copy: a new stream over the same data, with the same attribute dict and document, as a
// Python object's shallow copy shares its attributes.
py::object copy_stream(const PyPDFStream& self) {
  return py::cast(PyPDFStream{self.stream, self.attrs, self.doc});
}

// copy.deepcopy: a new stream over the same (immutable) data whose attribute dict is a deep copy,
// made through `memo` so that the cycles a file's objects form (a stream whose dictionary leads
// back to it) are copied as cycles. The document is shared: it is no value of the stream's own.
py::object deepcopy_stream(py::handle self, py::handle memo) {
  const PyPDFStream& source = value_of<PyPDFStream>(self);
  py::object copy = py::cast(PyPDFStream{source.stream, py::dict(), source.doc});
  if (!memo.is_none()) {
    PyObject* key = PyLong_FromVoidPtr(self.ptr());
    if (!key) throw py::error_already_set();
    py::object held = py::reinterpret_steal<py::object>(key);
    if (PyObject_SetItem(memo.ptr(), key, copy.ptr()) < 0) throw py::error_already_set();
  }
  py::object attrs =
      call_python(python_attr(python_module("copy"), "deepcopy"), {source.attrs, memo});
  value_of<PyPDFStream>(copy).attrs = std::move(attrs);
  return copy;
}

// The conversions' side of the link.
py::object stream_from_core(PDFStream stream, py::dict attrs, py::object doc) {
  return py::cast(PyPDFStream{std::move(stream), std::move(attrs), std::move(doc)});
}

const PDFStream* core_stream_of(py::handle value) {
  if (!py::isinstance<PyPDFStream>(value)) return nullptr;
  return &value_of<PyPDFStream>(value).stream;
}

}  // namespace

int PyPDFStream::traverse(visitproc visit, void* arg) const {
  Py_VISIT(attrs.ptr());
  Py_VISIT(doc.ptr());
  return 0;
}

void PyPDFStream::clear() {
  py::object dropped_attrs = std::move(attrs);
  py::object dropped_doc = std::move(doc);
  attrs = py::dict();
  doc = py::none();
}

void add_stream_class(ModuleBuilder& builder) {
  py::class_<PyPDFStream> cls(builder.module(), "PDFStream", gc_support<PyPDFStream>(),
                              "PDFStream(attrs, rawdata, doc=None)\n--\n\nPDF Stream - dictionary "
                              "attributes + binary data.");
  cls.def(py::init(&make_stream), "__init__(self, attrs, rawdata, doc=None)\n--\n\n",
          py::arg("attrs"), py::arg("rawdata"), py::arg("doc") = py::none());
  cls.def_property_readonly("attrs", [](const PyPDFStream& self) { return self.attrs; });
  cls.def_property_readonly(
      "rawdata", [](const PyPDFStream& self) { return bytes_of(self.stream.get_rawdata()); });
  cls.def(
      "get_rawdata", [](const PyPDFStream& self) { return bytes_of(self.stream.get_rawdata()); },
      "get_rawdata(self)\n--\n\n");
  cls.def_property_readonly("decipher", [](const PyPDFStream&) { return py::none(); });
  cls.def("get_data", &get_data, "get_data(self)\n--\n\n");
  cls.def("__copy__", &copy_stream, "__copy__(self)\n--\n\n");
  cls.def("__deepcopy__", &deepcopy_stream, "__deepcopy__(self, memo)\n--\n\n", py::arg("memo"));
  cls.def(
      "__repr__",
      [](const PyPDFStream& self) {
        return fmt::format("PDFStream({} bytes)", self.stream.get_rawdata().size());
      },
      "__repr__(self)\n--\n\n");
  builder.add_class(std::move(cls));
  set_stream_bridge(StreamBridge{&stream_from_core, &core_stream_of});
}

}  // namespace kordune::python
