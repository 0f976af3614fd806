// Engine values to Python: PDF objects of a document, PDF objects without a document, and
// parser tokens.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/model/object.h"
#include "core/parser/token.h"
#include "core/result.h"

namespace kordune::python {

namespace py = pybind11;

// Looks a reference up in a document (PDFDocument::getobj_shared, say): the resolved object,
// shared and never changed while the conversion reads it, or the lookup's error.
using SharedObject = std::shared_ptr<const PDFObject>;
using ObjectResolver = std::function<Result<SharedObject>(PDFObjRef)>;

// Referenced objects already converted, by (objid << 32 | genno), to their Python values.
using ConvertedObjects = std::unordered_map<std::uint64_t, py::object>;

struct ToPyOptions {
  // Names become pdfminer.psparser.PSLiteral objects when set, str otherwise.
  bool name_as_psliteral = false;
  // References are resolved through `resolver` when set, and become pdfminer.pdftypes.PDFObjRef
  // objects (built from `py_doc` and the object number) otherwise.
  bool resolve_refs = false;
  ObjectResolver resolver;
  // Handed to unresolved references and to the PDFStream objects made; null means None.
  py::object py_doc;
  // When set, resolved references are looked up in this map and their new values added to
  // it, so that every conversion sharing it gives one Python value per object (the caller
  // keeps the map alive and uses it only with these same settings); otherwise each conversion
  // keeps its own.
  ConvertedObjects* shared_objects = nullptr;
};

// One top-level conversion of a document's object. Each reference is resolved and converted
// once per call (or once per shared map): a reference met again gives the very same Python
// value, a reference back into an object still being converted by this call (a cycle) gives
// None, and one that cannot be resolved gives None. The work is linear in the number of
// distinct objects reached, and long chains of references cannot exhaust the stack. Raises
// the Python errors of making the values (an ImportError of pdfminer, for one).
py::object pdf_object_to_py_internal(const PDFObject& object, const ToPyOptions& options);

// Names as str, references resolved through `resolver`, no document object.
py::object pdf_object_to_py(const PDFObject& object, ObjectResolver resolver);

// Without a document: names and dict keys become the interned PSLiteral objects, streams None,
// references pdfminer.pdftypes.PDFObjRef(None, objid, genno).
py::object pdf_object_to_py_simple(const PDFObject& object);

// A parser token: literals and keywords become the interned PSLiteral and PSKeyword objects.
py::object pstoken_to_py(const PSToken& token);

}  // namespace kordune::python
