// PDFDocument members over objects and cross-reference data.
#include <unordered_map>

#include "python/document/checks.h"
#include "python/document/pdf_document_members.h"
#include "python/document/values.h"
#include "python/values/args.h"
#include "python/values/errors.h"

namespace kordune::python::document_members {
namespace {

// Document-level results: names as pdfminer literals, references bound to this document.
ToPyOptions document_options(py::handle self, bool resolve_refs) {
  ToPyOptions options;
  options.name_as_psliteral = true;
  options.resolve_refs = resolve_refs;
  if (resolve_refs) options.resolver = resolver_for(document(self).inner);
  options.py_doc = py::reinterpret_borrow<py::object>(self);
  return options;
}

py::list dicts_to_py(const std::vector<Dict>& dicts, const ToPyOptions& options) {
  py::list out;
  for (const Dict& dict : dicts) out.append(dict_to_py(dict, options));
  return out;
}

}  // namespace

py::object getobj(py::handle self, py::handle objid_arg) {
  PyPDFDocument& doc = document(self);
  auto objid = arg<std::uint32_t>(objid_arg, "objid");
  auto cached = doc.resolved_cache.find(objid);
  if (cached != doc.resolved_cache.end()) return cached->second;
  Result<PDFDocument::SharedObject> object = document(self).inner->getobj_shared(objid);
  if (!object) raise_pdf_error("Failed to resolve object: ", object.error());
  if (auto made = doc.resolved_values.find(object->get());
      made != doc.resolved_values.end() && made->second.live()) {
    return doc.resolved_cache.try_emplace(objid, made->second.value).first->second;
  }
  py::object value = pdf_object_to_py_internal(**object, document_options(self, false));
  // The conversion runs Python code, during which another thread may have stored a value for
  // the same number or the same value: keep the first stored, so every caller gets one
  // identical object.
  PyPDFDocument& stored = document(self);
  auto made = stored.resolved_values.find(object->get());
  if (made != stored.resolved_values.end() && made->second.live()) value = made->second.value;
  auto [slot, inserted] = stored.resolved_cache.try_emplace(objid, std::move(value));
  ConvertedObjects::store_value(stored.resolved_values, object->get(), {*object, slot->second});
  return slot->second;
}

py::list info(py::handle self) {
  // Sections that name one /Info share its dictionary, and its entries share one Python dict:
  // converted once, however many sections name it.
  const ToPyOptions options = document_options(self, true);
  py::list out;
  std::unordered_map<const Dict*, py::object> converted;
  for (const SharedDict& dict : document(self).inner->info()) {
    auto [slot, added] = converted.try_emplace(&dict.dict());
    if (added) slot->second = dict_to_py(dict, options);
    out.append(slot->second);
  }
  // A reference that could not be resolved converts to None, also when the file changed.
  require_file_unchanged(*document(self).inner, "Failed to get info: ");
  return out;
}

py::dict catalog(py::handle self) {
  return dict_to_py(document(self).inner->catalog(), document_options(self, false));
}

py::list xrefs(py::handle self) {
  return dicts_to_py(document(self).inner->get_trailers(), document_options(self, false));
}

py::list xref_objids(const PyPDFDocument& self) {
  py::list out;
  for (const std::vector<std::uint32_t>& ids : self.inner->get_xref_objids()) {
    py::list section;
    for (std::uint32_t id : ids) section.append(id);
    out.append(std::move(section));
  }
  return out;
}

py::list xref_fallbacks(const PyPDFDocument& self) {
  py::list out;
  for (const XRef& xref : self.inner->xrefs()) out.append(py::bool_(xref.is_fallback));
  return out;
}

}  // namespace kordune::python::document_members
