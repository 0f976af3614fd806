#include "python/values/pdfminer_bridge.h"

#include "python/values/lossy_text.h"

namespace kordune::python {

py::object name_to_psliteral(std::string_view name) {
  py::object literal_class = py::module_::import("pdfminer.psparser").attr("PSLiteral");
  return literal_class(py::bytes(name.data(), name.size()));
}

py::object make_pdfminer_objref(py::handle doc, PDFObjRef ref, bool with_genno) {
  py::object ref_class = py::module_::import("pdfminer.pdftypes").attr("PDFObjRef");
  if (with_genno) return ref_class(doc, ref.objid, ref.genno);
  return ref_class(doc, ref.objid);
}

py::object ps_exception(const char* class_name, std::string_view message) {
  py::str text = text_to_py(message);
  try {
    return py::module_::import("pdfminer.psexceptions").attr(class_name)(text);
  } catch (py::error_already_set&) {
    return py::reinterpret_borrow<py::object>(PyExc_ValueError)(text);
  }
}

void raise_ps_exception(const char* class_name, std::string_view message) {
  py::object exception = ps_exception(class_name, message);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace kordune::python
