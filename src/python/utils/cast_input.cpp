#include "python/utils/cast_input.h"

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "python/values/loop_signal_check.h"
#include "python/values/ordinary_errors.h"
#include "python/values/sequence_abc.h"

namespace kordune::python {
namespace {

// Containers nest at most this deep; deeper values, and values that contain themselves,
// convert to nothing instead of exhausting the stack.
constexpr int kMaxNesting = 256;

// A sequence that reports more items gives nothing before any item is read, so a length that
// Python code makes up (2**62, say) costs neither time nor memory.
constexpr Py_ssize_t kMaxSequenceItems = Py_ssize_t{1} << 24;

// A new reference that is released on every path.
class Owned {
 public:
  explicit Owned(PyObject* object) : object_(object) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Py_XDECREF(object_); }
  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

bool has_number_slot(PyObject* value, bool want_float) {
  PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
  if (!number) return false;
  return number->nb_index || (want_float && number->nb_float);
}

std::optional<std::int64_t> int64_of_long(PyObject* value) {
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return v;
}

std::optional<std::int64_t> as_int64(PyObject* value) {
  if (PyLong_Check(value)) return int64_of_long(value);
  if (!has_number_slot(value, false)) return std::nullopt;
  Owned index(PyNumber_Index(value));
  if (!index) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return int64_of_long(index.get());
}

std::optional<double> as_double(PyObject* value) {
  if (PyFloat_CheckExact(value)) return PyFloat_AS_DOUBLE(value);
  if (!PyLong_Check(value) && !PyFloat_Check(value) && !has_number_slot(value, true)) {
    return std::nullopt;
  }
  double v = PyFloat_AsDouble(value);  // __float__, else __index__; an int too large raises
  if (v == -1.0 && PyErr_Occurred()) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return v;
}

std::optional<std::string> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (!data) {
    clear_ordinary_error();  // lone surrogates
    return std::nullopt;
  }
  return std::string(data, static_cast<std::size_t>(size));
}

std::optional<PDFObject> convert(PyObject* value, int depth, LoopSignalCheck& check);

std::optional<PDFObject> convert_dict(PyObject* dict, int depth, LoopSignalCheck& check) {
  // A snapshot, so that conversions running Python code cannot change what is iterated.
  Owned items(PyDict_Items(dict));
  if (!items) {
    clear_ordinary_error();
    return std::nullopt;
  }
  Dict out;
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  out.reserve(static_cast<std::size_t>(count));  // a real dict: its items exist
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = PyList_GET_ITEM(items.get(), i);
    PyObject* key = PyTuple_GET_ITEM(pair, 0);
    if (!PyUnicode_Check(key)) return std::nullopt;
    std::optional<std::string> name = utf8_of(key);
    if (!name) return std::nullopt;
    std::optional<PDFObject> item = convert(PyTuple_GET_ITEM(pair, 1), depth + 1, check);
    if (!item) return std::nullopt;
    out.set(std::move(*name), std::move(*item));
    check.item_read();
  }
  return PDFObject(std::move(out));
}

std::optional<PDFObject> convert_sequence(PyObject* sequence, int depth,
                                          LoopSignalCheck& check) {
  const Py_ssize_t count = PySequence_Size(sequence);
  if (count < 0) {
    clear_ordinary_error();
    return std::nullopt;
  }
  if (count > kMaxSequenceItems) return std::nullopt;
  PDFObject::Array out;
  out.reserve(reserve_hint(sequence, count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    Owned item(PySequence_GetItem(sequence, i));
    if (!item) {
      clear_ordinary_error();
      return std::nullopt;
    }
    std::optional<PDFObject> converted = convert(item.get(), depth + 1, check);
    if (!converted) return std::nullopt;
    out.push_back(std::move(*converted));
    check.item_read();
  }
  return PDFObject(std::move(out));
}

std::optional<PDFObject> convert(PyObject* value, int depth, LoopSignalCheck& check) {
  if (depth > kMaxNesting) return std::nullopt;
  if (value == Py_None) return PDFObject();
  if (PyBool_Check(value)) return PDFObject(value == Py_True);
  if (std::optional<std::int64_t> i = as_int64(value)) return PDFObject(*i);
  if (std::optional<double> d = as_double(value)) return PDFObject(*d);
  if (PyBytes_Check(value)) {
    return PDFObject::string(
        std::string(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value))));
  }
  if (PyUnicode_Check(value)) {
    // A str is also a sequence (of one-character strs); it is never read as one, since a
    // character that is not valid UTF-8 would then contain itself without end.
    std::optional<std::string> bytes = utf8_of(value);
    if (!bytes) return std::nullopt;
    return PDFObject::string(std::move(*bytes));
  }
  if (PyDict_Check(value)) return convert_dict(value, depth, check);
  if (PyList_Check(value) || PyTuple_Check(value)) return convert_sequence(value, depth, check);
  const int is_sequence = is_abc_sequence(value);
  if (is_sequence < 0) clear_ordinary_error();
  if (is_sequence > 0) return convert_sequence(value, depth, check);
  return std::nullopt;
}

}  // namespace

std::optional<PDFObject> obj_to_pdf(PyObject* value) {
  LoopSignalCheck check;
  try {
    return convert(value, 0, check);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // the casting functions never raise for an argument's content
  }
}

}  // namespace kordune::python
