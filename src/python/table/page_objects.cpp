#include "python/table/page_objects.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "python/table/sequence_reader.h"
#include "python/values/args.h"
#include "python/values/lenient_numbers.h"
#include "python/values/lossy_text.h"
#include "python/values/ordinary_errors.h"

namespace kordune::python {
namespace {

using table::EdgeObj;
using table::Orientation;

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// A numeric field: present only when the key exists and its value converts to a float.
std::optional<double> number_field(py::handle dict, const char* key) {
  py::object value = lenient_dict_lookup(dict, key);
  if (!value) return std::nullopt;
  return lenient_double(value);
}

struct Box {
  double x0, x1, top, bottom;
};

std::optional<Box> box_fields(py::handle dict) {
  const std::optional<double> x0 = number_field(dict, "x0");
  const std::optional<double> x1 = number_field(dict, "x1");
  const std::optional<double> top = number_field(dict, "top");
  const std::optional<double> bottom = number_field(dict, "bottom");
  if (!x0 || !x1 || !top || !bottom) return std::nullopt;
  return Box{*x0, *x1, *top, *bottom};
}

// The text of a "text" value: a str, or bytes decoded leniently; nothing for other values.
std::optional<std::string> char_text(py::handle value) {
  if (PyUnicode_Check(value.ptr())) return str_to_utf8_lossy(value);
  if (PyBytes_Check(value.ptr())) {
    return lossy_utf8(std::string_view(PyBytes_AS_STRING(value.ptr()),
                                       static_cast<std::size_t>(PyBytes_GET_SIZE(value.ptr()))));
  }
  return std::nullopt;
}

void add_char(py::handle dict, double initial_doctop, PageArena& arena, PageObjects& out) {
  py::object text_value = lenient_dict_lookup(dict, "text");
  if (!text_value) return;
  const std::optional<std::string> text = char_text(text_value);
  if (!text) return;
  const std::optional<Box> box = box_fields(dict);
  if (!box) return;
  Result<StringId> key = arena.intern(*text);
  if (!key) raise_value(key.error().message());
  table::CharObj c;
  c.text = *key;
  c.x0 = box->x0;
  c.x1 = box->x1;
  c.top = box->top;
  c.bottom = box->bottom;
  c.doctop = number_field(dict, "doctop").value_or(initial_doctop + box->top);
  c.width = number_field(dict, "width").value_or(std::fabs(box->x1 - box->x0));
  c.height = number_field(dict, "height").value_or(std::fabs(box->bottom - box->top));
  c.size = number_field(dict, "size").value_or(0.0);
  py::object upright = lenient_dict_lookup(dict, "upright");
  c.upright = upright && PyBool_Check(upright.ptr()) ? upright.ptr() == Py_True : true;
  out.chars.push_back(c);
}

void add_line(py::handle dict, std::vector<EdgeObj>& out) {
  const std::optional<Box> b = box_fields(dict);
  if (!b) return;
  EdgeObj edge;
  edge.x0 = b->x0;
  edge.x1 = b->x1;
  edge.top = b->top;
  edge.bottom = b->bottom;
  edge.width = number_field(dict, "width").value_or(std::fabs(b->x1 - b->x0));
  edge.height = number_field(dict, "height").value_or(std::fabs(b->bottom - b->top));
  // A NaN difference is not below epsilon: such a line counts as vertical.
  edge.orientation = std::fabs(b->top - b->bottom) < kEpsilon ? Orientation::Horizontal
                                                                : Orientation::Vertical;
  edge.object_type = table::kLineEdge;
  out.push_back(edge);
}

void add_rect(py::handle dict, std::vector<EdgeObj>& out) {
  const std::optional<Box> b = box_fields(dict);
  if (!b) return;
  const double w = std::fabs(b->x1 - b->x0);
  const double h = std::fabs(b->bottom - b->top);
  const std::string_view type = table::kRectEdge;
  out.push_back(EdgeObj{b->x0, b->x1, b->top, b->top, w, 0.0, Orientation::Horizontal, type});
  out.push_back(
      EdgeObj{b->x0, b->x1, b->bottom, b->bottom, w, 0.0, Orientation::Horizontal, type});
  out.push_back(EdgeObj{b->x0, b->x0, b->top, b->bottom, 0.0, h, Orientation::Vertical, type});
  out.push_back(EdgeObj{b->x1, b->x1, b->top, b->bottom, 0.0, h, Orientation::Vertical, type});
}

void add_curve(py::handle dict, std::vector<EdgeObj>& out, LoopSignalCheck& check) {
  std::vector<Point> points;
  if (py::object pts = lenient_dict_lookup(dict, "pts")) points = points_from_obj(pts, check);
  if (points.size() < 2) {
    py::object path = lenient_dict_lookup(dict, "path");
    points = path ? points_from_obj(path, check) : std::vector<Point>();
  }
  for (const EdgeObj& edge : table::curve_to_edges(points, table::kCurveEdge)) {
    out.push_back(edge);
  }
}

// A tuple of exactly two numbers.
std::optional<Point> point_of(py::handle value) {
  if (!PyTuple_Check(value.ptr()) || PyTuple_GET_SIZE(value.ptr()) != 2) return std::nullopt;
  const std::optional<double> x = lenient_double(PyTuple_GET_ITEM(value.ptr(), 0));
  if (!x) return std::nullopt;
  const std::optional<double> y = lenient_double(PyTuple_GET_ITEM(value.ptr(), 1));
  if (!y) return std::nullopt;
  return Point{*x, *y};
}

// Calls `visit` with each item of `value` that can be fetched; nothing when it is no sequence
// or has no length. An IndexError ends the walk, as it ends Python's own iteration, so that a
// sequence claiming a huge length cannot keep the walk going; other errors skip the item.
template <class Visit>
void for_each_readable_item(py::handle value, LoopSignalCheck& check, const Visit& visit) {
  bool sequence = false;
  try {
    sequence = is_sequence(value);
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
  }
  if (!sequence) return;
  const std::optional<Py_ssize_t> length = lenient_length(value);
  for (Py_ssize_t i = 0; length && i < *length; ++i) {
    try {
      visit(sequence_item(value, i));
    } catch (py::error_already_set& error) {
      rethrow_unless_ordinary(error);
      if (error.matches(PyExc_IndexError)) return;
    }
    check.item_read();
  }
}

// The objects of one list key; the element converter is called for every dict element.
template <class Convert>
void read_object_list(py::handle objects, const char* key, const char* not_a_list,
                      LoopSignalCheck& check, const Convert& convert) {
  py::object list = dict_lookup(objects, key);
  if (!list) return;
  if (!is_sequence(list)) raise_value(not_a_list);
  const Py_ssize_t length = lenient_length(list).value_or(0);
  for (Py_ssize_t i = 0; i < length; ++i) {
    py::object element = sequence_item(list, i);
    if (PyDict_Check(element.ptr())) convert(element);
    check.item_read();
  }
}

}  // namespace

std::vector<Point> points_from_obj(py::handle value, LoopSignalCheck& check) {
  // Every item that is a 2-tuple of numbers is a point, at the top level or inside a segment
  // (whose leading operator name is no such tuple); a sequence made only of points gives
  // those points.
  std::vector<Point> points;
  for_each_readable_item(value, check, [&](py::handle element) {
    if (std::optional<Point> p = point_of(element)) {
      points.push_back(*p);
      return;
    }
    for_each_readable_item(element, check, [&](py::handle item) {
      if (std::optional<Point> p = point_of(item)) points.push_back(*p);
    });
  });
  return points;
}

std::vector<Point> points_from_obj(py::handle value) {
  LoopSignalCheck check;
  return points_from_obj(value, check);
}

PageObjects page_objects_from_py(py::handle objects, double initial_doctop, PageArena& arena) {
  PageObjects out;
  std::vector<EdgeObj> lines;
  std::vector<EdgeObj> rects;
  std::vector<EdgeObj> curves;
  LoopSignalCheck check;
  read_object_list(objects, "char", "char objects must be a list/tuple", check,
                   [&](py::handle d) { add_char(d, initial_doctop, arena, out); });
  read_object_list(objects, "line", "line objects must be a list/tuple", check,
                   [&](py::handle d) { add_line(d, lines); });
  read_object_list(objects, "rect", "rect objects must be a list/tuple", check,
                   [&](py::handle d) { add_rect(d, rects); });
  read_object_list(objects, "curve", "curve objects must be a list/tuple", check,
                   [&](py::handle d) { add_curve(d, curves, check); });
  out.edges = std::move(lines);
  out.edges.insert(out.edges.end(), rects.begin(), rects.end());
  out.edges.insert(out.edges.end(), curves.begin(), curves.end());
  return out;
}

}  // namespace kordune::python
