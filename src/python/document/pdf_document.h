// The Python class PDFDocument: one opened core document, shared with the pages, streams and
// extractions made from it, plus the Python objects its getobj has handed out.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/document/pdf_document.h"
#include "core/model/shared_dict.h"
#include "python/values/bound_class.h"
#include "python/values/shared_object_values.h"

namespace kordune::python {

namespace py = pybind11;

// The values that the attrs and annots of a document object's pages reach: one value per
// object of the document, shared by every page. One store per kind of conversion, since
// attribute values carry the document object and annotation values none.
struct PageValueStores {
  SharedObjectValues attrs;
  SharedObjectValues annots;
  // The resources dictionary that pages share (by reference or by inheritance) to its value:
  // one value, made once. Each entry holds the dictionary, so that its address names it alone.
  std::unordered_map<const Dict*, std::pair<SharedDict, py::object>> resources;

  // Cycle-collector support.
  int traverse(visitproc visit, void* arg) const;
  void clear();
};

struct PyPDFDocument {
  using bound_value_tag = BoundValueTag;

  // Shared with every PDFPage made from this object and with running extractions; the core
  // document (and the bytes or map it reads) lives until the last of them lets go.
  PDFDocument::Ptr inner;
  // Object number to the value getobj returned for it; only grows. Guarded by the interpreter
  // lock, which every member holds throughout.
  std::unordered_map<std::uint32_t, py::object> resolved_cache;
  // The core document's value that getobj converted, to the value returned: numbers that lead
  // to one shared value (the members of an object stream that give one position) get one
  // Python value, made once. Each entry watches its value (ConvertedObjects::Made).
  std::unordered_map<const PDFObject*, ConvertedObjects::Made> resolved_values;
  // Shared by every page of this object: the page tree behind /Parent, and every page a link
  // leads to, is converted once per document, not per page. A conversion keeps its own
  // reference while it runs.
  std::shared_ptr<PageValueStores> page_values = std::make_shared<PageValueStores>();

  // Cycle-collector support: cached values may refer back to this document object.
  int traverse(visitproc visit, void* arg) const;
  void clear();
};

// The core document of a PDFDocument object, or null when `value` is not one. Borrowed from
// the object: valid while it lives.
const PDFDocument::Ptr* core_document_of(py::handle value);

}  // namespace kordune::python
