// The Python class PDFPage. Its attribute, annotation and resource values are converted on
// first read and kept; a conversion error propagates (an empty result always means an empty
// value, never a failed conversion).
#include "python/document/pdf_page.h"

#include <fmt/format.h>

#include <array>
#include <memory>

#include "core/utils/debug_format.h"
#include "python/document/classes.h"
#include "python/document/pdf_document.h"
#include "python/document/values.h"
#include "python/values/lossy_text.h"

namespace kordune::python {
namespace {

PyPDFPage& page_of(py::handle self) { return value_of<PyPDFPage>(self); }

// The value in `slot` (a member of the page object `self`), built by `build` on first use.
// Building runs Python code, during which another thread may read the same slot: the first
// value stored wins, so one page object always returns one stored value.
template <class Build>
py::object cached(py::handle self, py::object PyPDFPage::*slot, Build&& build) {
  if (py::object& stored = page_of(self).*slot) return stored;
  py::object value = build(page_of(self));
  py::object& stored = page_of(self).*slot;
  if (!stored) stored = std::move(value);
  return stored;
}

ToPyOptions page_options(const PyPDFPage& page, bool resolve_refs) {
  ToPyOptions options;
  options.resolve_refs = resolve_refs;
  if (resolve_refs) options.resolver = resolver_for(page.doc);
  options.py_doc = page.py_doc;
  return options;
}

// The stores of `page`'s document object, or null when the page has no such document (or the
// object now holds another core document than the page's).
std::shared_ptr<PageValueStores> document_stores(const PyPDFPage& page) {
  if (!page.py_doc || !py::isinstance<PyPDFDocument>(page.py_doc)) return nullptr;
  PyPDFDocument& doc = value_of<PyPDFDocument>(page.py_doc);
  return doc.inner == page.doc ? doc.page_values : nullptr;
}

// The value `build` makes, sharing the values of the document's objects through the store
// `kind` of the page's document object (or, without one, through a store of its own).
py::object convert_shared(const PyPDFPage& page, SharedObjectValues PageValueStores::*kind,
                          const ToPyOptions& options, const SharedObjectValues::Build& build) {
  if (std::shared_ptr<PageValueStores> stores = document_stores(page)) {
    return ((*stores).*kind).convert(options, build);
  }
  SharedObjectValues own;
  return own.convert(options, build);
}

// The page's own entries, then those it inherits: a value that the pages under one node inherit
// is converted once, and every page shares it, as it shares what references lead to.
py::object page_attrs_to_py(const PageAttrs& attrs, const ToPyOptions& options) {
  py::dict out = dict_to_py(attrs.own(), options);
  for (const auto& [key, value] : attrs.inherited()) {
    py::object converted = pdf_shared_object_to_py(value, options);
    if (PyDict_SetItem(out.ptr(), text_to_py(key).ptr(), converted.ptr()) != 0) {
      throw py::error_already_set();
    }
  }
  return out;
}

py::object attrs(py::handle self) {
  return cached(self, &PyPDFPage::attrs_dict, [](const PyPDFPage& page) -> py::object {
    return convert_shared(page, &PageValueStores::attrs, page_options(page, true),
                          [&page](const ToPyOptions& options) -> py::object {
                            return page_attrs_to_py(page.core->attrs, options);
                          });
  });
}

// Pages that share one resources dictionary share its value, through the store of the page's
// document object (without one, or for no resources, each page makes its own).
py::object build_resources(const PyPDFPage& page) {
  const SharedDict& resources = page.core->resources;
  std::shared_ptr<PageValueStores> stores = document_stores(page);
  if (!stores || resources.empty()) return dict_to_py(resources, page_options(page, false));
  if (auto found = stores->resources.find(&resources.dict()); found != stores->resources.end()) {
    return found->second.second;
  }
  py::object value = dict_to_py(resources, page_options(page, false));
  // Making it runs Python code, during which another page may have stored one: the first stays.
  return stores->resources.try_emplace(&resources.dict(), resources, std::move(value))
      .first->second.second;
}

py::object resources(py::handle self) {
  return cached(self, &PyPDFPage::resources_dict,
                [](const PyPDFPage& page) -> py::object { return build_resources(page); });
}

// The /Annots array (behind one reference at most), each entry resolved; entries that cannot
// be resolved are left out. Any other value gives an empty list.
py::object build_annots(const PyPDFPage& page) {
  if (!page.core->annots) return py::list();
  const PDFObject* value = &*page.core->annots;
  PDFDocument::SharedObject resolved;
  if (const PDFObjRef* ref = value->ref_if()) {
    if (auto fetched = page.doc->getobj_shared(ref->objid)) {
      resolved = std::move(*fetched);
      value = resolved.get();
    }
  }
  const PDFObject::Array* items = value->array_if();
  if (!items) return py::list();
  // Links lead to pages, pages to the page tree and every other page: each of those objects
  // gets one value, which every entry and every page of the document shares.
  ToPyOptions options;
  options.resolve_refs = true;
  options.resolver = resolver_for(page.doc);
  return convert_shared(page, &PageValueStores::annots, options,
                        [items](const ToPyOptions& shared) -> py::object {
                          py::list entries;
                          for (const PDFObject& item : *items) {
                            py::object entry = pdf_object_to_py_internal(item, shared);
                            if (!entry.is_none()) entries.append(std::move(entry));
                          }
                          return entries;
                        });
}

py::object annots(py::handle self) {
  return cached(self, &PyPDFPage::annots_list,
                [](const PyPDFPage& page) -> py::object { return build_annots(page); });
}

std::string repr(const PyPDFPage& page) {
  std::string media = "None";
  if (const auto& box = page.core->mediabox) {
    const std::array<double, 4> corners{box->x0, box->y0, box->x1, box->y1};
    media = "Some(" + debug_real_tuple(corners) + ")";
  }
  return fmt::format("PDFPage(pageid={}, mediabox={}, rotate={})", page.core->pageid, media,
                     page.core->rotate);
}

template <std::optional<Rect> PDFPage::*Box>
py::object box(const PyPDFPage& page) {
  return optional_rect_to_py(page.core.get()->*Box);
}

}  // namespace

PyPDFPage PyPDFPage::from_core(std::shared_ptr<const PDFPage> page, PDFDocument::Ptr doc,
                               py::object py_doc) {
  PyPDFPage out;
  out.core = std::move(page);
  out.doc = std::move(doc);
  out.py_doc = py_doc ? std::move(py_doc) : py::none();
  return out;
}

int PyPDFPage::traverse(visitproc visit, void* arg) const {
  Py_VISIT(py_doc.ptr());
  Py_VISIT(attrs_dict.ptr());
  Py_VISIT(annots_list.ptr());
  Py_VISIT(resources_dict.ptr());
  return 0;
}

void PyPDFPage::clear() {
  // Moved out first: dropping them may run finalizers that read this page again.
  py::object dropped[] = {std::move(py_doc), std::move(attrs_dict), std::move(annots_list),
                          std::move(resources_dict)};
  py_doc = py::none();
}

void add_page_class(ModuleBuilder& builder) {
  py::class_<PyPDFPage> cls(builder.module(), "PDFPage", gc_support<PyPDFPage>(),
                            "PDF Page - represents a single page in a PDF document.");
  cls.def_property_readonly(
      "pageid", [](const PyPDFPage& page) { return page.core->pageid; }, "Page object ID");
  cls.def_property_readonly("mediabox", &box<&PDFPage::mediabox>,
                            "Media box (physical page size) as (x0, y0, x1, y1)");
  cls.def_property_readonly("cropbox", &box<&PDFPage::cropbox>,
                            "Crop box (the media box when the page sets none)");
  cls.def_property_readonly("bleedbox", &box<&PDFPage::bleedbox>,
                            "Bleed box (printing bleed area)");
  cls.def_property_readonly("trimbox", &box<&PDFPage::trimbox>, "Trim box (finished page size)");
  cls.def_property_readonly("artbox", &box<&PDFPage::artbox>, "Art box (meaningful content area)");
  cls.def_property_readonly("rotate", [](const PyPDFPage& page) { return page.core->rotate; });
  cls.def_property_readonly(
      "label",
      [](const PyPDFPage& page) -> py::object {
        if (!page.core->label) return py::none();
        return text_to_py(*page.core->label);
      },
      "Page label (logical page number)");
  cls.def_property_readonly("attrs", &attrs, "Get page attributes dict (resolved)");
  cls.def_property_readonly("annots", &annots, "Get page annotations as list of dicts");
  cls.def_property_readonly("resources", &resources,
                            "Get page resources dict (inherited ones included; references left "
                            "as PDFObjRef)");
  cls.def("__repr__", &repr, "__repr__(self)\n--\n\n");
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
