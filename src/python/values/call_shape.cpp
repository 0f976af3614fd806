/*
 * Checks the number of positional arguments and the keyword names of a call against a described
 * signature, and words a mismatch in the style of Python's own TypeErrors. Parameters are marked
 * as filled by position first, then by keyword, and what stays unmarked without a default is
 * missing. The first mismatch found is the one reported: keyword errors, then too many
 * positionals, then missing positionals, then missing keyword-only arguments. Argument values are
 * never looked at.
 */
#include "python/values/call_shape.h"

#include <pybind11/pybind11.h>

#include <fmt/format.h>

#include <string_view>

namespace kordune::python {
namespace {

namespace py = pybind11;

// A keyword as text; a name that is not text (a caller building its own kwnames) shows as "?".
std::string_view keyword_text(PyObject* kwnames, Py_ssize_t index) {
  PyObject* key = PyTuple_GET_ITEM(kwnames, index);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &size) : nullptr;
  if (!data) {
    // A str with a lone surrogate has no UTF-8 form and fails here too; its error must not stay
    // pending while the message is built.
    PyErr_Clear();
    return "?";
  }
  // Points into the UTF-8 text cached by the str object, so it is valid only while the keyword
  // tuple keeps that object alive.
  return {data, static_cast<std::size_t>(size)};
}

// The index returned counts from the start of the list, not from `from`, so callers can use it
// directly on their flags.
std::optional<std::size_t> find(const std::vector<Parameter>& list, std::size_t from,
                                std::string_view name) {
  for (std::size_t i = from; i < list.size(); ++i) {
    if (list[i].name == name) return i;
  }
  return std::nullopt;
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'": the names of missing arguments.
std::string name_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += fmt::format("'{}'", names[i]);
  }
  return out;
}

std::string missing_message(const CallShape& shape, const std::vector<std::string>& names,
                            std::string_view kind) {
  return fmt::format("{}() missing {} required {} argument{}: {}", shape.name, names.size(), kind,
                     names.size() == 1 ? "" : "s", name_list(names));
}

// `given` comes with the hidden leading parameters already taken off, as `count` is here. With
// three positional parameters, one hidden and one with a default, a call passing four reads "takes
// from 1 to 2 positional arguments but 3 were given".
std::string too_many_message(const CallShape& shape, std::size_t given,
                             std::size_t keyword_only_given) {
  const std::size_t count = shape.positional.size() - shape.hidden;
  std::size_t defaults = 0;
  for (const Parameter& parameter : shape.positional) defaults += parameter.has_default ? 1 : 0;
  std::string takes;
  bool plural = true;
  if (defaults > 0) {
    takes = fmt::format("from {} to {}", count - defaults, count);
  } else {
    takes = std::to_string(count);
    plural = count != 1;
  }
  std::string keyword_only;
  if (keyword_only_given > 0) {
    // With keyword-only arguments present the noun moves behind the count: "but 3 positional
    // arguments (and 1 keyword-only argument) were given".
    keyword_only = fmt::format(" positional argument{} (and {} keyword-only argument{})",
                               given != 1 ? "s" : "", keyword_only_given,
                               keyword_only_given != 1 ? "s" : "");
  }
  return fmt::format("{}() takes {} positional argument{} but {}{} {} given", shape.name, takes,
                     plural ? "s" : "", given, keyword_only,
                     given == 1 && keyword_only_given == 0 ? "was" : "were");
}

}  // namespace

std::optional<std::string> call_mismatch(const CallShape& shape, std::size_t nargs,
                                         PyObject* kwnames) {
  const std::size_t positional = shape.positional.size();
  std::vector<bool> given(positional, false);
  // Surplus positionals have no flag to set; they are reported only after the keywords have been
  // checked.
  for (std::size_t i = 0; i < std::min(nargs, positional); ++i) given[i] = true;
  std::vector<bool> keyword_only_given(shape.keyword_only.size(), false);
  std::size_t keyword_only_count = 0;

  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    const std::string_view key = keyword_text(kwnames, k);
    // The search skips positional-only parameters: their names cannot fill them by keyword and go
    // on to the checks below.
    if (std::optional<std::size_t> at = find(shape.positional, shape.positional_only, key)) {
      if (given[*at]) {
        return fmt::format("{}() got multiple values for argument '{}'", shape.name, key);
      }
      given[*at] = true;
      continue;
    }
    if (std::optional<std::size_t> at = find(shape.keyword_only, 0, key)) {
      if (!keyword_only_given[*at]) ++keyword_only_count;
      keyword_only_given[*at] = true;
      continue;
    }
    // An extra keyword is accepted even when it has a positional-only parameter's name; that
    // parameter stays unfilled and may still be reported missing.
    if (shape.any_keyword) continue;
    // A positional-only name given as a keyword: Python names every such keyword of the call.
    std::vector<std::string> positional_only;
    // Looks at the whole call again, since the keyword that led here may be merely unknown: with
    // `a` positional-only, f(x=1, a=2) reports `a`, not `x`.
    for (Py_ssize_t j = 0; j < keywords; ++j) {
      const std::string_view other = keyword_text(kwnames, j);
      for (std::size_t i = 0; i < shape.positional_only; ++i) {
        if (shape.positional[i].name == other) positional_only.emplace_back(other);
      }
    }
    if (!positional_only.empty()) {
      std::string names;
      for (const std::string& name : positional_only) {
        names += (names.empty() ? "" : ", ") + name;
      }
      return fmt::format("{}() got some positional-only arguments passed as keyword arguments: '{}'",
                         shape.name, names);
    }
    return fmt::format("{}() got an unexpected keyword argument '{}'", shape.name, key);
  }

  if (!shape.any_positional && nargs > positional) {
    // The min keeps the unsigned subtraction from wrapping.
    return too_many_message(shape, nargs - std::min(nargs, shape.hidden), keyword_only_count);
  }
  std::vector<std::string> missing;
  // Everything before `nargs` was filled by position. When extra positionals are accepted, `nargs`
  // may exceed the list and the loop does not run.
  for (std::size_t i = nargs; i < positional; ++i) {
    if (!given[i] && !shape.positional[i].has_default) missing.push_back(shape.positional[i].name);
  }
  if (!missing.empty()) return missing_message(shape, missing, "positional");
  // `missing` is empty at this point, so it is reused for the keyword-only names.
  for (std::size_t i = 0; i < shape.keyword_only.size(); ++i) {
    if (!keyword_only_given[i] && !shape.keyword_only[i].has_default) {
      missing.push_back(shape.keyword_only[i].name);
    }
  }
  if (!missing.empty()) return missing_message(shape, missing, "keyword-only");
  return std::nullopt;
}

void check_call(const CallShape& shape, std::size_t nargs, PyObject* kwnames) {
  if (std::optional<std::string> message = call_mismatch(shape, nargs, kwnames)) {
    // The error must be set before the throw, because error_already_set takes over the pending
    // Python error.
    PyErr_SetString(PyExc_TypeError, message->c_str());
    throw py::error_already_set();
  }
}

}  // namespace kordune::python
