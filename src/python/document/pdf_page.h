// The Python class PDFPage: a read-only view of one core page with its boxes, rotation and
// label, and lazily converted attribute, annotation and resource values.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <memory>

#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"
#include "python/values/bound_class.h"

namespace kordune::python {

namespace py = pybind11;

struct PyPDFPage {
  using bound_value_tag = BoundValueTag;

  // The page and its document, shared with the document's page cache and with other holders.
  std::shared_ptr<const PDFPage> core;
  PDFDocument::Ptr doc;
  // The PDFDocument object the page came from (None when made without one).
  py::object py_doc;
  // Filled on the first successful read and never cleared; guarded by the interpreter lock.
  py::object attrs_dict;
  py::object annots_list;
  py::object resources_dict;

  static PyPDFPage from_core(std::shared_ptr<const PDFPage> page, PDFDocument::Ptr doc,
                             py::object py_doc);

  int traverse(visitproc visit, void* arg) const;
  void clear();
};

}  // namespace kordune::python
