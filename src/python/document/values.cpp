/*
 * Builds new Python objects from core dictionaries and rectangles on each call. Nothing is cached
 * here, so a caller that wants one shared value must keep it.
 */
#include "python/document/values.h"

#include "python/values/lossy_text.h"

namespace kordune::python {

ObjectResolver resolver_for(PDFDocument::Ptr doc) {
  return [doc = std::move(doc)](PDFObjRef ref) { return doc->getobj_shared(ref.objid); };
}

py::dict dict_to_py(const Dict& dict, const ToPyOptions& options) {
  py::dict out;
  for (const auto& [key, value] : dict) {
    py::object converted = pdf_object_to_py_internal(value, options);
    // If two keys convert to the same str, the later value replaces the earlier one.
    if (PyDict_SetItem(out.ptr(), text_to_py(key).ptr(), converted.ptr()) != 0) {
      throw py::error_already_set();
    }
  }
  return out;
}

py::tuple rect_to_py(const Rect& rect) {
  return py::make_tuple(rect.x0, rect.y0, rect.x1, rect.y1);
}

py::object optional_rect_to_py(const std::optional<Rect>& rect) {
  if (!rect) return py::none();
  return rect_to_py(*rect);
}

}  // namespace kordune::python
