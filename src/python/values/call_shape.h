// What a callable accepts, and the TypeError Python itself gives when a call does not fit it:
// an unknown keyword, a value given twice, too many positional values, missing ones. Every
// callable of the module checks its calls against its shape, so a call of the wrong form gets
// the same words whichever way the callable was made.
#pragma once

#include <Python.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kordune::python {

struct Parameter {
  std::string name;
  bool has_default = false;
};

struct CallShape {
  // As messages show it: "extract_text", "LAParams" (a class called), "PDFPage.create".
  std::string name;
  std::vector<Parameter> positional;  // in order, the positional-only ones first
  std::size_t positional_only = 0;
  std::vector<Parameter> keyword_only;
  bool any_positional = false;  // takes *args
  bool any_keyword = false;     // takes **kwargs
  // Leading positional parameters the caller never passes (the instance a class call makes):
  // counts in messages leave them out.
  std::size_t hidden = 0;
};

// Python's message for a call of `nargs` positional values and the keywords named by `kwnames`
// (a tuple of str, or null) that does not fit `shape`, in the order Python checks: keywords,
// then too many positional values, then missing positional and keyword-only ones. Nullopt when
// the call fits.
std::optional<std::string> call_mismatch(const CallShape& shape, std::size_t nargs,
                                         PyObject* kwnames);

// Raises TypeError with the message of call_mismatch() when the call does not fit.
void check_call(const CallShape& shape, std::size_t nargs, PyObject* kwnames);

}  // namespace kordune::python
