#include "python/values/page_selection_args.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/values/args.h"
#include "python/values/sequence_abc.h"
#include "python/values/sequence_items.h"

namespace kordune::python {
namespace {

// The int of `value` (an int or an object with __index__) for argument `name`, which takes
// `what`.
py::object index_for(py::handle value, const char* name, const char* what) {
  if (!PyLong_Check(value.ptr()) && !PyIndex_Check(value.ptr())) {
    raise_type(std::string("argument '") + name + "': " + what + " must be an int, not '" +
               type_name_of(value) + "'");
  }
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(index);
}

// The sign of an int: -1, 0 or +1.
int sign_of(const py::object& index) {
  py::object zero = py::int_(0);
  int below = PyObject_RichCompareBool(index.ptr(), zero.ptr(), Py_LT);
  if (below < 0) throw py::error_already_set();
  if (below) return -1;
  return PyObject_IsTrue(index.ptr()) ? 1 : 0;
}

// The value of a non-negative int, or nothing when it is 2**64 or more.
std::optional<std::uint64_t> uint64_of(const py::object& index) {
  unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

[[noreturn]] void raise_negative_page_index(const py::object& index) {
  raise_overflow("argument 'page_numbers': a page index cannot be negative (the first page is 0), "
                 "got " + int_text(index));
}

// Python int arithmetic and order, for bounds of any size.
py::object checked(PyObject* result) {
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

bool less(const py::object& a, const py::object& b) {
  const int result = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LT);
  if (result < 0) throw py::error_already_set();
  return result == 1;
}

// The numbers a range selects, from its bounds: what reading its items gives (the same
// OverflowError for a negative item, naming the first one it would make), at a cost that does
// not depend on how many items it has.
PageNumbers page_numbers_of_range(py::handle range) {
  const py::object zero = py::int_(0);
  const py::object start = range.attr("start");
  const py::object stop = range.attr("stop");
  const py::object step = range.attr("step");
  const bool descending = less(step, zero);
  if (descending ? !less(stop, start) : !less(start, stop)) {
    return PageNumbers(std::vector<std::size_t>{});
  }
  // Its items in ascending order: first, first + stride, ..., last.
  const py::object end = checked(PyObject_GetItem(range.ptr(), py::int_(-1).ptr()));
  const py::object first = descending ? end : start;
  const py::object last = descending ? start : end;
  const py::object stride = descending ? checked(PyNumber_Negative(step.ptr())) : step;
  if (less(first, zero)) {
    if (!descending || less(start, zero)) raise_negative_page_index(start);
    // Down from a page index: the first negative item is the largest one.
    const py::object minus_one = py::int_(-1);
    const py::object below = checked(PyNumber_Subtract(minus_one.ptr(), first.ptr()));
    const py::object steps = checked(PyNumber_FloorDivide(below.ptr(), stride.ptr()));
    const py::object offset = checked(PyNumber_Multiply(steps.ptr(), stride.ptr()));
    raise_negative_page_index(checked(PyNumber_Add(first.ptr(), offset.ptr())));
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::size_t>::max();
  // Items past the size_t range are past the last page of any document: they select nothing.
  const std::optional<std::uint64_t> low = uint64_of(first);
  if (!low || *low > kMax) return PageNumbers(std::vector<std::size_t>{});
  const std::optional<std::uint64_t> gap = uint64_of(stride);
  if (!gap || *gap > kMax) return PageNumbers::every_step(*low, *low, 1);
  std::optional<std::uint64_t> high = uint64_of(last);
  if (!high || *high > kMax) high = *low + (kMax - *low) / *gap * *gap;
  return PageNumbers::every_step(*low, *high, *gap);
}

}  // namespace

std::optional<PageNumbers> page_numbers_arg(py::handle value) {
  if (value.is_none()) return std::nullopt;
  if (PyUnicode_Check(value.ptr())) {
    raise_type("argument 'page_numbers': a str cannot be taken as a list of page indices: "
               "pass a list of ints, such as [0, 2]");
  }
  if (PyRange_Check(value.ptr())) return page_numbers_of_range(value);
  if (!PySequence_Check(value.ptr())) {
    raise_type("argument 'page_numbers': expected a sequence of 0-based page indices (a list, "
               "a tuple or a range), not '" + type_name_of(value) + "'");
  }
  std::vector<std::size_t> pages;
  pages.reserve(reserve_hint(value.ptr(), sequence_length(value)));
  // Each item is held while it is converted: a sequence may make its items as they are asked
  // for.
  for_each_item(value, [&](py::handle item) {
    py::object index = index_for(item, "page_numbers", "a page index");
    if (sign_of(index) < 0) raise_negative_page_index(index);
    // An index past the size_t range is past the last page of any document: it selects
    // nothing, as every index past the last page does.
    std::optional<std::uint64_t> page = uint64_of(index);
    if (page && *page <= std::numeric_limits<std::size_t>::max()) {
      pages.push_back(static_cast<std::size_t>(*page));
    }
  });
  return PageNumbers(std::move(pages));
}

std::size_t maxpages_arg(py::handle value) {
  py::object index = index_for(value, "maxpages", "a page count");
  if (sign_of(index) < 0) {
    raise_overflow("argument 'maxpages': a page count cannot be negative (0 reads every page), "
                   "got " + int_text(index));
  }
  std::optional<std::uint64_t> count = uint64_of(index);
  if (!count || *count > std::numeric_limits<std::size_t>::max()) {
    raise_overflow("argument 'maxpages': a page count must be below 2**64, got " +
                   int_text(index));
  }
  return static_cast<std::size_t>(*count);
}

}  // namespace kordune::python
