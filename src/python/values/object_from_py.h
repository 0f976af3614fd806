// Python values to engine values: PDF objects, names of Python objects, and string maps.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "core/model/object.h"
#include "python/values/args.h"
#include "python/values/loop_signal_check.h"

namespace kordune::python {

namespace py = pybind11;

// The PDF object for a Python value. The first matching rule decides: None; a PDFStream object
// (a copy of its engine stream); bool; an integer in the signed 64-bit range; anything with a
// float value; bytes; anything with a name (psliteral_name); str (a Name); dict with str keys;
// a sequence (list, tuple, collections.abc.Sequence). Anything else raises TypeError
// "unsupported PDF object type". A dict key that is not a str raises TypeError naming the value
// by `place` and the key's place in it ("argument 'attrs': key 'Kids': item 0: keys must be
// str, got 'int'"). A value that contains itself, or nests deeper than kMaxValueDepth, raises
// ValueError instead of exhausting the stack. Pending signal handlers run as `check` says, over
// the items of every container inside the value.
PDFObject py_to_pdf_object(py::handle value, LazyText place, LoopSignalCheck& check);
PDFObject py_to_pdf_object(py::handle value, LazyText place);

// The entries of the dict (or dict subclass) `dict`, argument `name`, as a PDF dictionary: the
// dict's own entries as a snapshot, each key a str ("argument '<name>': keys must be str, got
// 'int'") and each value converted by py_to_pdf_object.
Dict pdf_dict_from_py(py::handle dict, const char* name);

// py_to_pdf_object of `value.resolve()` when `value` has a `resolve` method that does not raise,
// else of `value` itself. Only the top-level value is resolved.
PDFObject py_to_pdf_object_resolving_refs(py::handle value, LazyText place,
                                          LoopSignalCheck& check);

// The name of an own PSLiteral or PSKeyword, else the `name` attribute when it is a str or
// bytes (bytes decoded as UTF-8, invalid sequences replaced by U+FFFD); errors are dropped
// (Exceptions only: ordinary_errors.h).
std::optional<std::string> psliteral_name(py::handle value);

// A dict of str to str as a hash map; TypeError for anything else, naming the argument `name`
// ("argument 'rect_colors': key 'page': expected str, got 'int'").
std::unordered_map<std::string, std::string> py_any_to_string_map(py::handle value,
                                                                  const char* name);

}  // namespace kordune::python
