/*
 * Converts Python values to the engine's PDF objects, and dicts to string maps. FromPy walks a
 * value recursively, testing its type in a fixed order and tracking the containers on the current
 * path to stop at cycles and excessive depth. A key that is not a str is thrown as a C++ exception
 * that gathers its position on the way out, and py_to_pdf_object turns it into a TypeError. One
 * LoopSignalCheck is passed through the nested walks, so their items count together.
 */
#include "python/values/object_from_py.h"

#include <unordered_set>
#include <vector>

#include "python/values/args.h"
#include "python/values/conversion_limits.h"
#include "python/values/lenient_numbers.h"
#include "python/values/literals.h"
#include "python/values/lossy_text.h"
#include "python/values/optional_attr.h"
#include "python/values/ordinary_errors.h"
#include "python/values/python_call.h"
#include "python/values/sequence_abc.h"
#include "python/values/sequence_items.h"
#include "python/values/stream_bridge.h"

namespace kordune::python {
namespace {

// The test has three outcomes: a negative result means that a Python error is pending, and it is
// raised rather than read as "no".
bool abc_sequence(PyObject* value) {
  int found = is_abc_sequence(value);
  if (found < 0) throw py::error_already_set();
  return found == 1;
}

// A dict key that is not a str, met somewhere inside the value: the places it sits in are
// added, innermost first, as the conversion unwinds.
struct NonTextKey {
  py::object key;
  std::vector<std::string> places;
};

class FromPy {
 public:
  explicit FromPy(LoopSignalCheck& check) : check_(check) {}

  // The order of the tests decides the result, as a value may pass several of them. `depth` is the
  // number of containers around the value, 0 for the outermost one.
  PDFObject convert(py::handle value, std::size_t depth) {
    PyObject* o = value.ptr();
    if (o == Py_None) return PDFObject();
    if (const PDFStream* stream = engine_stream_of(value)) return PDFObject(PDFStream(*stream));
    // A bool is an int to Python, so it must be tested first, or True would become the integer 1.
    if (PyBool_Check(o)) return PDFObject(o == Py_True);
    if (std::optional<std::int64_t> v = lenient_int64(value)) return PDFObject(*v);
    // An int beyond 64 bits arrives here: 2**63 becomes a real number. 10**400 does not fit a
    // double either, matches none of the later tests and ends as an unsupported type.
    if (std::optional<double> v = lenient_double(value)) return PDFObject(*v);
    if (PyBytes_Check(o)) {
      return PDFObject::string(
          std::string(PyBytes_AS_STRING(o), static_cast<std::size_t>(PyBytes_GET_SIZE(o))));
    }
    // This comes before the str, dict and sequence tests, so an instance of a subclass of those
    // that has a usable `name` attribute converts to that name, not to its contents.
    if (std::optional<std::string> name = psliteral_name(value)) {
      return PDFObject::name(std::move(*name));
    }
    if (PyUnicode_Check(o)) return PDFObject::name(Converter<std::string>::from(value));
    if (PyDict_Check(o)) return convert_dict(value, depth);
    if (PyList_Check(o) || PyTuple_Check(o) || abc_sequence(o)) {
      return convert_sequence(value, depth);
    }
    raise_type("unsupported PDF object type");
  }

 private:
  // Marks `container` as being converted for the life of the guard.
  class Enter {
   public:
    Enter(FromPy& owner, py::handle container, std::size_t depth)
        : owner_(owner), container_(container.ptr()) {
      // The outermost container is level 1 and plain values take no level, so exactly
      // kMaxValueDepth nested containers are accepted.
      if (depth > kMaxValueDepth) {
        raise_value("value nested deeper than " + std::to_string(kMaxValueDepth) +
                    " levels cannot be converted to a PDF object");
      }
      // When this throws, the constructor has not finished and the destructor does not run, so the
      // entry made by the outer guard stays in place. A list used twice side by side, as in [a,
      // a], passes, since the first guard has erased it by then.
      if (!owner_.open_.insert(container_).second) {
        raise_value("a value that contains itself cannot be converted to a PDF object");
      }
    }
    ~Enter() { owner_.open_.erase(container_); }

   private:
    FromPy& owner_;
    PyObject* container_;
  };

  PDFObject convert_dict(py::handle value, std::size_t depth) {
    Enter guard(*this, value, depth + 1);
    Dict dict;
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(value.ptr(), &pos, &key, &item)) {
      // Held: converting an item may run Python code that changes the dict.
      py::object held_key = py::reinterpret_borrow<py::object>(key);
      py::object held_item = py::reinterpret_borrow<py::object>(item);
      // Thrown outside the try below, so the dict that holds the bad key adds no place of its own;
      // only the containers around it do.
      if (!PyUnicode_Check(key)) throw NonTextKey{held_key, {}};
      std::string text = Converter<std::string>::from(held_key);
      try {
        dict.set(std::move(text), convert(held_item, depth + 1));
      } catch (NonTextKey& inner) {
        inner.places.push_back(key_place(held_key));
        throw;
      }
      check_.item_read();
    }
    return PDFObject(std::move(dict));
  }

  PDFObject convert_sequence(py::handle value, std::size_t depth) {
    Enter guard(*this, value, depth + 1);
    // The length is read once. If the sequence shrinks during the walk, the failed item read
    // raises its Python error, while items added meanwhile are not read.
    Py_ssize_t length = PySequence_Size(value.ptr());
    if (length < 0) throw py::error_already_set();
    PDFObject::Array items;
    items.reserve(reserve_hint(value.ptr(), length));
    for (Py_ssize_t i = 0; i < length; ++i) {
      PyObject* item =
          unwinding_stops_here([&] { return PySequence_GetItem(value.ptr(), i); });
      if (!item) throw py::error_already_set();
      try {
        // The temporary owns the item until the conversion has returned, so an address in `open_`
        // cannot be reused by another object while it is marked.
        items.push_back(convert(py::reinterpret_steal<py::object>(item), depth + 1));
      } catch (NonTextKey& inner) {
        inner.places.push_back(item_place(static_cast<std::size_t>(i)));
        throw;
      }
      check_.item_read();
    }
    return PDFObject(std::move(items));
  }

  // The containers on the current path (a value met again on its own path contains itself).
  std::unordered_set<PyObject*> open_;
  LoopSignalCheck& check_;
};

}  // namespace

PDFObject py_to_pdf_object(py::handle value, LazyText place, LoopSignalCheck& check) {
  try {
    return FromPy(check).convert(value, 0);
  } catch (NonTextKey& found) {
    std::string where = place();
    // The places were added innermost first, so they are read backwards. For {"a": [{1: 2}]} the
    // list adds the place of item 0, then the outer dict that of "a"; the message names "a" first,
    // then item 0, then the type of the key 1.
    for (auto it = found.places.rbegin(); it != found.places.rend(); ++it) where += ": " + *it;
    raise_type(where + ": keys must be str, got '" + type_name_of(found.key) + "'");
  }
}

PDFObject py_to_pdf_object(py::handle value, LazyText place) {
  LoopSignalCheck check;
  return py_to_pdf_object(value, place, check);
}

// Only the outermost value is resolved: the containers' items go through FromPy, which does not
// call `resolve`. An error in converting the resolved value is raised and does not fall back to
// the reference.
PDFObject py_to_pdf_object_resolving_refs(py::handle value, LazyText place,
                                          LoopSignalCheck& check) {
  if (py::object resolve = optional_attr(value, "resolve")) {
    PyObject* resolved =
        unwinding_stops_here([&] { return PyObject_CallNoArgs(resolve.ptr()); });
    if (resolved) {
      return py_to_pdf_object(py::reinterpret_steal<py::object>(resolved), place, check);
    }
    clear_ordinary_error();  // an unresolvable reference converts as itself
  }
  return py_to_pdf_object(value, place, check);
}

// Bytes names are decoded with replacement, but a str name that has no UTF-8 form gives nothing,
// and so does a `name` of another type, so that convert() goes on to its later tests.
std::optional<std::string> psliteral_name(py::handle value) {
  if (py::isinstance<PyPSLiteral>(value)) return lossy_utf8(value.cast<const PyPSLiteral&>().name);
  if (py::isinstance<PyPSKeyword>(value)) return lossy_utf8(value.cast<const PyPSKeyword&>().name);
  PyObject* name = PyObject_GetAttrString(value.ptr(), "name");
  if (!name) {
    clear_ordinary_error();
    return std::nullopt;
  }
  // The attribute may be a fresh object from a property, and the pointers read below point into
  // it, so it is held until the text has been copied.
  py::object held = py::reinterpret_steal<py::object>(name);
  if (PyBytes_Check(name)) {
    return lossy_utf8(std::string_view(PyBytes_AS_STRING(name),
                                       static_cast<std::size_t>(PyBytes_GET_SIZE(name))));
  }
  if (!PyUnicode_Check(name)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name, &size);
  if (!text) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return std::string(text, static_cast<std::size_t>(size));
}

// Each value gets its own FromPy starting at depth 0, so this dict counts towards neither the
// depth limit nor the open containers. A dict that contains itself is thus caught one level
// further in.
Dict pdf_dict_from_py(py::handle dict, const char* name) {
  Dict out;
  // The dict's own entries, whatever `items` a subclass defines, as a snapshot: a conversion
  // may run Python code that changes the dict.
  LoopSignalCheck check;
  for_each_dict_entry(dict, check, [&](py::handle key, py::handle value) {
    if (!PyUnicode_Check(key.ptr())) {
      raise_type(argument_place(name) + ": keys must be str, got '" + type_name_of(key) + "'");
    }
    std::string text = Converter<std::string>::from(key);
    out.set(std::move(text),
            py_to_pdf_object(
                value, [&] { return argument_place(name) + ": " + key_place(key); }, check));
  });
  return out;
}

std::unordered_map<std::string, std::string> py_any_to_string_map(py::handle value,
                                                                  const char* name) {
  return within([name] { return argument_place(name); }, [&] {
    if (!PyDict_Check(value.ptr())) raise_expected("dict", value);
    std::unordered_map<std::string, std::string> map;
    LoopSignalCheck check;
    PyObject* key = nullptr;
    PyObject* item = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(value.ptr(), &pos, &key, &item)) {
      if (!PyUnicode_Check(key)) raise_type("keys must be str, got '" + type_name_of(key) + "'");
      // The value is converted inside the place of its key, so its error can tell which entry
      // failed; the key's own conversion has only the argument's place around it.
      std::string text = within([key] { return key_place(key); },
                                [&] { return Converter<std::string>::from(item); });
      map[Converter<std::string>::from(key)] = std::move(text);
      check.item_read();
    }
    return map;
  });
}

}  // namespace kordune::python
