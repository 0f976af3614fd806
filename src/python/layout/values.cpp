#include "python/layout/values.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "python/layout/objects.h"
#include "python/values/args.h"
#include "python/values/object_from_py.h"
#include "python/values/ordinary_errors.h"

namespace kordune::python {
namespace {

using PointPair = std::array<double, 2>;

// The float values of every item of a sequence that is not a str, or none when it is not
// such a sequence or an item does not convert. Python errors are dropped.
std::optional<std::vector<double>> floats_of_sequence(py::handle value) {
  if (PyUnicode_Check(value.ptr()) || !PySequence_Check(value.ptr())) return std::nullopt;
  try {
    return Converter<std::vector<double>>::from(value);
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
    return std::nullopt;
  }
}

Point point_from_py(py::handle value) {
  const PointPair xy = Converter<PointPair>::from(value);
  return Point{xy[0], xy[1]};
}

// The points of a segment of two items: its second item as a sequence of points, else as one
// point, whose error is the one raised.
std::vector<Point> points_of_pair_segment(py::handle second) {
  try {
    std::vector<Point> points;
    for (const PointPair& xy : Converter<std::vector<PointPair>>::from(second)) {
      points.push_back(Point{xy[0], xy[1]});
    }
    return points;
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
  }
  return {point_from_py(second)};
}

// What an original path and each of its segments take, for the messages.
constexpr const char* kSegmentForm = "a command and its points, such as ('l', (x, y))";

// Segment `index` of an original path. Its messages name the property and the place in it
// ("argument 'original_path': segment 1: the command: expected str, got 'int'"); those of the
// segment rules ("original_path command cannot be empty") are kept as they are.
OriginalPathSegment segment_from_py(py::handle value, Py_ssize_t index, LoopSignalCheck& check) {
  const auto place = [index](std::string_view part) {
    return [index, part] {
      return fmt::format("argument 'original_path': segment {}{}", index, part);
    };
  };
  within(place(""), [&] {
    check_sequence(value, [] { return std::string("a segment: ") + kSegmentForm; });
  });
  const Py_ssize_t size = PySequence_Size(value.ptr());
  if (size < 0) throw py::error_already_set();
  if (size == 0) raise_type("original_path segment must contain at least a command");
  const auto item = [&](Py_ssize_t i) {
    PyObject* got = PySequence_GetItem(value.ptr(), i);
    if (!got) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(got);
  };

  const py::object command = item(0);
  // A str, or the str conversion's TypeError.
  within(place(": the command"), [&] { Converter<std::string>::from(command); });
  const Py_ssize_t length = PyUnicode_GetLength(command.ptr());
  if (length < 0) throw py::error_already_set();
  if (length == 0) raise_type("original_path command cannot be empty");
  if (length > 1) raise_type("original_path command must be a single character");

  OriginalPathSegment segment;
  segment.cmd = static_cast<char32_t>(PyUnicode_ReadChar(command.ptr(), 0));
  const auto at = [&](Py_ssize_t i) {
    return [&place, i] { return place("")() + ": " + item_place(static_cast<std::size_t>(i)); };
  };
  if (size == 2) {
    segment.points = within(at(1), [&] { return points_of_pair_segment(item(1)); });
  } else {
    for (Py_ssize_t i = 1; i < size; ++i) {
      segment.points.push_back(within(at(i), [&] { return point_from_py(item(i)); }));
      check.item_read();
    }
  }
  return segment;
}

}  // namespace

std::optional<ColorComponents> parse_color(py::handle value) {
  if (!value || value.is_none()) return std::nullopt;
  if (PyUnicode_Check(value.ptr())) return std::nullopt;
  if (std::optional<std::vector<double>> items = floats_of_sequence(value)) {
    return ColorComponents(items->begin(), items->end());
  }
  try {
    return ColorComponents{Converter<double>::from(value)};
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
    return std::nullopt;
  }
}

std::optional<DashingStyle> parse_dashing(py::handle value) {
  if (!value || value.is_none()) return std::nullopt;
  if (!PyTuple_Check(value.ptr()) || PyTuple_GET_SIZE(value.ptr()) != 2) return std::nullopt;
  std::optional<std::vector<double>> pattern = floats_of_sequence(PyTuple_GET_ITEM(value.ptr(), 0));
  if (!pattern) return std::nullopt;
  try {
    const double phase = Converter<double>::from(PyTuple_GET_ITEM(value.ptr(), 1));
    return DashingStyle{std::move(*pattern), phase};
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
    return std::nullopt;
  }
}

std::optional<OriginalPath> parse_original_path(py::handle value) {
  if (!value || value.is_none()) return std::nullopt;
  within([] { return argument_place("original_path"); }, [&] {
    check_sequence(value,
                   [] { return std::string("a sequence of segments, each ") + kSegmentForm; });
  });
  const Py_ssize_t size = PySequence_Size(value.ptr());
  if (size < 0) throw py::error_already_set();
  OriginalPath path;
  LoopSignalCheck check;
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* segment = PySequence_GetItem(value.ptr(), i);
    if (!segment) throw py::error_already_set();
    path.push_back(segment_from_py(py::reinterpret_steal<py::object>(segment), i, check));
    check.item_read();
  }
  return path;
}

py::object original_path_to_py(const std::optional<OriginalPath>& path) {
  if (!path) return py::none();
  py::list out;
  for (const OriginalPathSegment& segment : *path) {
    py::tuple entry(segment.points.size() + 1);
    PyObject* command = PyUnicode_FromOrdinal(static_cast<int>(segment.cmd));
    if (!command) throw py::error_already_set();
    entry[0] = py::reinterpret_steal<py::object>(command);
    for (std::size_t i = 0; i < segment.points.size(); ++i) {
      entry[i + 1] = point_to_py(segment.points[i]);
    }
    out.append(std::move(entry));
  }
  return out;
}

PSLiteral tag_from_py(py::handle value) {
  if (std::optional<std::string> name = psliteral_name(value)) return PSLiteral(std::move(*name));
  if (!PyUnicode_Check(value.ptr())) raise_expected("str or PSLiteral", value);
  return PSLiteral(Converter<std::string>::from(value));
}

}  // namespace kordune::python
