// Object-conversion probes of the hidden testing submodule.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "core/parser/token.h"
#include "python/testing/testing.h"
#include "python/values/args.h"
#include "python/values/lossy_text.h"
#include "python/values/object_from_py.h"
#include "python/values/object_to_py.h"
#include "python/values/pdfminer_bridge.h"
#include "python/values/sequence_items.h"
#include "python/values/shared_object_values.h"

namespace kordune::python::testing {
namespace {

// Translates between engine objects and tagged tuples, so that tests can state inputs and read
// results without a PDF file. A description starts with its tag and continues with its payload, as
// in ("ref", 12, 0) or ("array", [("int", 1)]). object_from_desc and token_from_desc build engine
// values from descriptions, and desc_from_object goes the other way for objects. The hooks feed
// such values to the converters, and where references matter a map of fake objects acts as the
// document and each lookup is recorded in order.
std::string tag_of(py::handle desc) {
  return arg<std::string>(py::tuple(py::reinterpret_borrow<py::object>(desc))[0], "tag");
}

// Index 0 is the tag, 1 the payload, and 2 is used only for a reference's generation number and a
// stream's data. The conversion to a tuple accepts other sequences too, so a list works as a
// description.
py::object part(py::handle desc, std::size_t i) {
  return py::tuple(py::reinterpret_borrow<py::object>(desc))[i];
}

// pybind11 copies the content of a bytes object unchanged into the string and encodes a str as
// UTF-8, so both are accepted.
std::string bytes_of(py::handle value) { return value.cast<std::string>(); }

// The (key, value) pairs of a dict, held by a snapshot that converting them cannot change.
std::vector<std::pair<py::object, py::object>> entries_of(py::handle dict) {
  std::vector<std::pair<py::object, py::object>> out;
  for (py::handle pair : dict_items(py::dict(py::reinterpret_borrow<py::object>(dict)))) {
    // PyTuple_GET_ITEM returns borrowed references. Taking new ones here keeps the keys and values
    // alive after the snapshot is gone.
    out.emplace_back(py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 0)),
                     py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 1)));
  }
  return out;
}

// A fake document's objects: object number to object, from a dict of descriptions (or None).
using FakeObjects = std::unordered_map<std::uint32_t, SharedObject>;
std::shared_ptr<FakeObjects> fake_objects(py::handle objects) {
  auto store = std::make_shared<FakeObjects>();
  // With None the store is empty, so each lookup in it ends as object not found.
  if (objects.is_none()) return store;
  for (auto [objid, value] : entries_of(objects)) {
    // The cast raises for a key that is negative or too large for 32 bits.
    store->emplace(objid.cast<std::uint32_t>(),
                   std::make_shared<const PDFObject>(object_from_desc(value)));
  }
  return store;
}

}  // namespace

// Recurses through arrays, dicts and streams but keeps a reference as a reference; nothing is
// looked up here. An unknown tag raises at whatever depth it occurs, and the whole conversion
// fails with it.
PDFObject object_from_desc(py::handle desc) {
  std::string tag = tag_of(desc);
  if (tag == "null") return PDFObject();
  if (tag == "bool") return PDFObject(part(desc, 1).cast<bool>());
  if (tag == "int") return PDFObject(part(desc, 1).cast<std::int64_t>());
  if (tag == "real") return PDFObject(part(desc, 1).cast<double>());
  if (tag == "name") return PDFObject::name(part(desc, 1).cast<std::string>());
  if (tag == "string") return PDFObject::string(bytes_of(part(desc, 1)));
  if (tag == "ref") {
    return PDFObject(
        PDFObjRef{part(desc, 1).cast<std::uint32_t>(), part(desc, 2).cast<std::uint32_t>()});
  }
  if (tag == "array") {
    PDFObject::Array items;
    for (py::handle item : part(desc, 1)) items.push_back(object_from_desc(item));
    return PDFObject(std::move(items));
  }
  // A stream is described as a dict with its data added: ("stream", {...}, b"..."). Both share the
  // entry loop and part only once the dict is complete.
  if (tag == "dict" || tag == "stream") {
    Dict dict;
    for (auto [key, value] : entries_of(part(desc, 1))) {
      dict.set(key.cast<std::string>(), object_from_desc(value));
    }
    if (tag == "dict") return PDFObject(std::move(dict));
    // The bytes are copied because the string they come from is a temporary that ends with this
    // statement.
    return PDFObject(PDFStream(std::move(dict), SharedBytes::copy_of(bytes_of(part(desc, 2)))));
  }
  raise_value("unknown tag " + tag);
}

// Follows the scheme of object_from_desc with the tokenizer's own set of tags: "literal" and
// "keyword" take the place of "name", and there is no "null", "ref" or "stream". A literal is
// given as text, a keyword as bytes.
PSToken token_from_desc(py::handle desc) {
  std::string tag = tag_of(desc);
  if (tag == "int") return PSToken(part(desc, 1).cast<std::int64_t>());
  if (tag == "real") return PSToken(part(desc, 1).cast<double>());
  if (tag == "bool") return PSToken(part(desc, 1).cast<bool>());
  if (tag == "literal") return PSToken::literal(part(desc, 1).cast<std::string>());
  if (tag == "keyword") return PSToken(Keyword::from_bytes(bytes_of(part(desc, 1))));
  if (tag == "string") return PSToken::string(bytes_of(part(desc, 1)));
  if (tag == "array") {
    PSToken::Array items;
    for (py::handle item : part(desc, 1)) items.push_back(token_from_desc(item));
    return PSToken(std::move(items));
  }
  if (tag == "dict") {
    PSToken::Dict dict;
    for (auto [key, value] : entries_of(part(desc, 1))) {
      dict.set(key.cast<std::string>(), token_from_desc(value));
    }
    return PSToken(std::move(dict));
  }
  raise_value("unknown tag " + tag);
}

py::object desc_from_object(const PDFObject& object) {
  switch (object.kind()) {
    case PDFObject::Kind::Null:
      return py::make_tuple("null");
    case PDFObject::Kind::Bool:
      return py::make_tuple("bool", *object.bool_if());
    case PDFObject::Kind::Int:
      return py::make_tuple("int", *object.int_if());
    case PDFObject::Kind::Real:
      return py::make_tuple("real", *object.real_if());
    case PDFObject::Kind::Name:
      return py::make_tuple("name", text_to_py(*object.name_if()));
    case PDFObject::Kind::String:
      return py::make_tuple("string", py::bytes(*object.string_if()));
    case PDFObject::Kind::Ref:
      return py::make_tuple("ref", object.ref_if()->objid, object.ref_if()->genno);
    case PDFObject::Kind::Array: {
      py::list items;
      for (const PDFObject& item : *object.array_if()) items.append(desc_from_object(item));
      return py::make_tuple("array", items);
    }
    case PDFObject::Kind::Dict:
    case PDFObject::Kind::Stream: {
      // dict_if returns null for a stream, so it both selects the entries and, below, decides
      // between the two result shapes.
      const Dict& dict = object.dict_if() ? *object.dict_if() : object.stream_if()->attrs;
      py::dict entries;
      for (const auto& [key, value] : dict) entries[text_to_py(key)] = desc_from_object(value);
      if (object.dict_if()) return py::make_tuple("dict", entries);
      py::bytes raw(std::string(object.stream_if()->rawdata.view()));
      return py::make_tuple("stream", entries, raw);
    }
  }
  // Each case above returns, so this is reached only by a kind that the switch does not list.
  return py::none();
}

void add_object_hooks(py::module_& hooks) {
  hooks.def(
      "object_to_py",
      [](py::object desc, py::object objects, bool names_as_literals, bool resolve_refs,
         py::object doc) {
        // A fake document, recording every lookup.
        std::shared_ptr<FakeObjects> store = fake_objects(objects);
        py::list lookups;
        ToPyOptions options;
        options.name_as_psliteral = names_as_literals;
        options.resolve_refs = resolve_refs;
        options.py_doc = doc;
        // The closure holds its own handle to the store and to the same Python list, so what it
        // appends shows up in the list returned below.
        options.resolver = [store, lookups](PDFObjRef ref) mutable -> Result<SharedObject> {
          // Recorded before the search, so the list also shows lookups that fail and repeated
          // lookups of one object.
          lookups.append(ref.objid);
          auto it = store->find(ref.objid);
          // A missing object is reported as an error result and not thrown; the converter decides
          // what becomes of it.
          if (it == store->end()) return fail(PdfError::object_not_found(ref.objid));
          return it->second;
        };
        py::object value = pdf_object_to_py_internal(object_from_desc(desc), options);
        return py::make_tuple(value, lookups);
      },
      py::arg("desc"), py::arg("objects") = py::none(), py::arg("names_as_literals") = false,
      py::arg("resolve_refs") = true, py::arg("doc") = py::none());
  hooks.def(
      "shared_object_values",
      [](py::list roots, py::dict objects, std::int64_t fail_on) {
        // Each root converted in turn through one store, over a fake document whose lookup of
        // `fail_on` raises the first time it is asked for.
        std::shared_ptr<FakeObjects> store = fake_objects(objects);
        py::list lookups;
        // Makes the failure happen once. With fail_on=5, the first lookup of object 5 raises, and
        // if it is asked for again the object is delivered, which shows whether a failed
        // conversion left anything behind in the shared values.
        bool failed = false;
        ToPyOptions options;
        options.resolve_refs = true;
        // Captures by reference, which holds because the options are used only inside this call,
        // while the captured variables live.
        options.resolver = [&](PDFObjRef ref) -> Result<SharedObject> {
          lookups.append(ref.objid);
          if (ref.objid == fail_on && !failed) {
            failed = true;
            throw py::value_error("lookup failed");
          }
          auto it = store->find(ref.objid);
          if (it == store->end()) return fail(PdfError::object_not_found(ref.objid));
          return it->second;
        };
        // Declared outside the loop so that later roots can meet values converted for earlier
        // ones.
        SharedObjectValues values;
        py::list results;
        for (py::handle root : roots) {
          const PDFObject object = object_from_desc(root);
          // A ValueError becomes its message in the results, so the list keeps one entry per root
          // and the remaining roots still run. Other exceptions end the call.
          try {
            results.append(values.convert(options, [&](const ToPyOptions& shared) {
              return pdf_object_to_py_internal(object, shared);
            }));
          } catch (py::value_error& error) {
            results.append(py::str(error.what()));
          }
        }
        // The default fail_on of -1 equals no object number, as those are unsigned, so by default
        // no lookup raises.
        return py::make_tuple(results, lookups);
      },
      py::arg("roots"), py::arg("objects"), py::arg("fail_on") = -1);
  hooks.def("object_to_py_simple",
            [](py::object desc) { return pdf_object_to_py_simple(object_from_desc(desc)); });
  hooks.def("token_to_py", [](py::object desc) { return pstoken_to_py(token_from_desc(desc)); });
  hooks.def(
      "pdf_object",
      [](py::object value, bool resolving_refs) {
        // The place is passed as a callable, so the converter can ask for the wording when it
        // needs it.
        const auto place = [] { return argument_place("value"); };
        LoopSignalCheck check;
        // The engine object is described again as a tagged tuple, so the test sees which kind the
        // Python value became. The flag selects the converter that resolves references.
        return desc_from_object(resolving_refs
                                    ? py_to_pdf_object_resolving_refs(value, place, check)
                                    : py_to_pdf_object(value, place, check));
      },
      py::arg("value"), py::arg("resolving_refs") = false);
  hooks.def("psliteral_name", [](py::object value) { return psliteral_name(value); });
  hooks.def("string_map", [](py::object value) { return py_any_to_string_map(value, "value"); });
  hooks.def("ps_exception", [](const std::string& name, const std::string& message) {
    return ps_exception(name.c_str(), message);
  });
  // Takes bytes and not str, so that a name that is not valid UTF-8 can be passed too.
  hooks.def("name_to_psliteral",
            [](py::bytes name) { return name_to_psliteral(std::string(name)); });
}

}  // namespace kordune::python::testing
