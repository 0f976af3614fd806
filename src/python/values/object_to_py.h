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

// Referenced objects already converted to their Python values. By the reference: (objid << 32 |
// genno), or objid alone with `key_by_number`. And by the shared value the lookup gave, with
// the reference's generation (none with `key_by_number`): numbers that lead to one value (the
// members of an object stream that give one position) get one Python value, made once. An
// entry by value watches the value without keeping it: while the value lives, no other value
// can have its address; once it is gone, the entry stands for nothing (`live` is false).
struct ConvertedObjects {
  struct ValueKey {
    const PDFObject* value;
    std::uint32_t genno;
    friend bool operator==(const ValueKey&, const ValueKey&) = default;
  };
  struct ValueKeyHash {
    std::size_t operator()(const ValueKey& key) const {
      return std::hash<const PDFObject*>()(key.value) ^
             (std::size_t{key.genno} * 0x9E3779B97F4A7C15u);
    }
  };
  struct Made {
    std::weak_ptr<const PDFObject> source;
    py::object value;
    bool live() const { return !source.expired(); }
  };
  // Stores `made` under `key` unless a live entry is there.
  template <class Map>
  static void store_value(Map& map, const typename Map::key_type& key, Made made) {
    auto [it, inserted] = map.try_emplace(key, made);
    if (!inserted && !it->second.live()) it->second = std::move(made);
  }

  std::unordered_map<std::uint64_t, py::object> by_reference;
  std::unordered_map<ValueKey, Made, ValueKeyHash> by_value;
};

struct ToPyOptions {
  // Names become pdfminer.psparser.PSLiteral objects when set, str otherwise.
  bool name_as_psliteral = false;
  // References are resolved through `resolver` when set, and become pdfminer.pdftypes.PDFObjRef
  // objects (built from `py_doc` and the object number) otherwise.
  bool resolve_refs = false;
  ObjectResolver resolver;
  // Handed to unresolved references and to the PDFStream objects made; null means None.
  py::object py_doc;
  // A reference back into an object still being converted gives that object's (unfinished)
  // list, dict or PDFStream when set, so the value keeps the document's cycles; None otherwise.
  bool keep_cycles = false;
  // When set, resolved references are looked up here first: values made before, finished,
  // with these same settings (SharedObjectValues keeps them).
  const ConvertedObjects* finished = nullptr;
  // When set, the values this conversion makes for referenced objects go here, so that the
  // conversions sharing it give one Python value per object; otherwise each conversion keeps
  // its own. A conversion that fails leaves unfinished values in it: the caller drops it.
  ConvertedObjects* made = nullptr;
  // Referenced objects are told apart by their number alone, as lookups do (`3 0 R` and
  // `3 1 R` are one object); by number and generation otherwise.
  bool key_by_number = false;
};

// One top-level conversion of a document's object. Each reference is resolved and converted
// once per call (or once per shared map): a reference met again gives the very same Python
// value, and one that cannot be resolved gives None. A reference back into an object still
// being converted (a cycle) gives None, or that object's own value with `keep_cycles`; a chain
// of references that leads back to itself gives None either way. The work is linear in the
// number of distinct objects reached, and long chains of references cannot exhaust the stack.
// Raises the Python errors of making the values (an ImportError of pdfminer, for one).
py::object pdf_object_to_py_internal(const PDFObject& object, const ToPyOptions& options);

// As pdf_object_to_py_internal, for a value that several holders share (an attribute that
// pages inherit from one node): with `made` or `finished`, the value is converted once for all
// of them, and each gets the very same Python value.
py::object pdf_shared_object_to_py(const SharedObject& object, const ToPyOptions& options);

// Names as str, references resolved through `resolver`, no document object.
py::object pdf_object_to_py(const PDFObject& object, ObjectResolver resolver);

// Without a document: names and dict keys become the interned PSLiteral objects, streams None,
// references pdfminer.pdftypes.PDFObjRef(None, objid, genno).
py::object pdf_object_to_py_simple(const PDFObject& object);

// A parser token: literals and keywords become the interned PSLiteral and PSKeyword objects.
py::object pstoken_to_py(const PSToken& token);

}  // namespace kordune::python
