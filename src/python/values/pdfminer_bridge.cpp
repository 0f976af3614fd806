/*
 * Builds pdfminer objects by importing the module, looking up the class and calling it through the
 * python_call helpers, with names passed as bytes and messages as str.
 */
#include "python/values/pdfminer_bridge.h"

#include "python/values/lossy_text.h"
#include "python/values/python_call.h"

namespace kordune::python {

py::object name_to_psliteral(std::string_view name) {
  py::object literal_class = python_attr(python_module("pdfminer.psparser"), "PSLiteral");
  return call_python(literal_class, {py::bytes(name.data(), name.size())});
}

py::object make_pdfminer_objref(py::handle doc, PDFObjRef ref, bool with_genno) {
  py::object ref_class = python_attr(python_module("pdfminer.pdftypes"), "PDFObjRef");
  const py::int_ objid(ref.objid);
  if (with_genno) return call_python(ref_class, {doc, objid, py::int_(ref.genno)});
  return call_python(ref_class, {doc, objid});
}

py::object ps_exception(const char* class_name, std::string_view message) {
  py::str text = text_to_py(message);
  try {
    // Import, lookup and call share one try, so a failure in any of them leads to the ValueError;
    // `text` is made before it, so its own failure propagates.
    return call_python(python_attr(python_module("pdfminer.psexceptions"), class_name), {text});
  } catch (py::error_already_set&) {
    return call_python(PyExc_ValueError, {text});
  }
}

void raise_ps_exception(const char* class_name, std::string_view message) {
  py::object exception = ps_exception(class_name, message);
  // The type comes from the object, so a fallback ValueError is raised as one. The error must be
  // set before error_already_set is constructed, which takes it over.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace kordune::python
