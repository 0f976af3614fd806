// The values behind the Python layout classes, and the making of their Python objects.
//
// Every value holds a node of an engine layout tree: a shared pointer that owns the whole tree
// (the engine page, or the one node a Python constructor made) and points at its node. Engine
// trees are never changed once shared, so iterating a page shares its nodes instead of copying
// them; each step makes a fresh Python object with its own instance dictionary. The setters of
// the path classes replace their node with a changed copy, so a change never reaches the page
// or another object made from the same node.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/layout/types/item.h"
#include "python/values/bound_class.h"

namespace kordune::python {

namespace py = pybind11;

template <class T>
using Node = std::shared_ptr<const T>;

// `member`, kept alive by (and keeping alive) whatever owns `owner`.
template <class T, class Owner>
Node<T> node_within(const std::shared_ptr<Owner>& owner, const T& member) {
  return Node<T>(owner, &member);
}

struct PyLTChar {
  using bound_value_tag = BoundValueTag;
  Node<LTChar> node;
  const LTComponent& box() const { return node->box(); }
};

struct PyLTAnno {
  using bound_value_tag = BoundValueTag;
  Node<LTAnno> node;
};

struct PyLTTextLineHorizontal {
  using bound_value_tag = BoundValueTag;
  Node<LTTextLineHorizontal> node;
  const LTComponent& box() const { return node->box(); }
};

struct PyLTTextLineVertical {
  using bound_value_tag = BoundValueTag;
  Node<LTTextLineVertical> node;
  const LTComponent& box() const { return node->box(); }
};

struct PyLTTextBoxHorizontal {
  using bound_value_tag = BoundValueTag;
  Node<LTTextBoxHorizontal> node;
  const LTComponent& box() const { return node->box(); }
};

struct PyLTTextBoxVertical {
  using bound_value_tag = BoundValueTag;
  Node<LTTextBoxVertical> node;
  const LTComponent& box() const { return node->box(); }
};

inline const LTCurve& curve_of(const LTCurve& curve) { return curve; }
inline const LTCurve& curve_of(const LTLine& line) { return line.curve; }
inline const LTCurve& curve_of(const LTRect& rect) { return rect.curve; }
inline LTCurve& curve_of(LTCurve& curve) { return curve; }
inline LTCurve& curve_of(LTLine& line) { return line.curve; }
inline LTCurve& curve_of(LTRect& rect) { return rect.curve; }

// LTLine, LTRect and LTCurve: a painted path whose original path and dash pattern Python code
// may replace.
template <class Engine>
struct PyPath {
  using bound_value_tag = BoundValueTag;
  Node<Engine> node;
  const LTComponent& box() const { return node->box(); }
  const LTCurve& curve() const { return curve_of(*node); }
  // Applies `change` to a copy of the curve that then replaces the node (copy on write).
  template <class Change>
  void edit_curve(Change&& change) {
    auto copy = std::make_shared<Engine>(*node);
    std::forward<Change>(change)(curve_of(*copy));
    node = std::move(copy);
  }
};
using PyLTLine = PyPath<LTLine>;
using PyLTRect = PyPath<LTRect>;
using PyLTCurve = PyPath<LTCurve>;

struct PyLTImage {
  using bound_value_tag = BoundValueTag;
  Node<LTImage> node;
  const LTComponent& box() const { return node->box(); }
};

struct PyLTFigure {
  using bound_value_tag = BoundValueTag;
  Node<LTFigure> node;
  const LTComponent& box() const { return node->box(); }
};

struct PyLTPage {
  using bound_value_tag = BoundValueTag;
  Node<LTPage> core;  // the whole engine page, text groups included
  const LTComponent& box() const { return core->box(); }
};

// The direct children of a page, figure, text box or text line, shared with it.
using ChildList = std::variant<Node<std::vector<LTItem>>, Node<std::vector<TextLineElement>>,
                               Node<std::vector<LTTextLineHorizontal>>,
                               Node<std::vector<LTTextLineVertical>>>;

std::size_t child_count(const ChildList& children);

// A new Python object for child `index` (below child_count) of `children`, of the layout class
// of its kind, with its entries written into its instance dictionary. Raises the Python error of
// making the object.
py::object object_of_child(const ChildList& children, std::size_t index);

// PyLTPageIter: hands out the children of one container, a new object at each step.
struct PyLTPageIter {
  using bound_value_tag = BoundValueTag;
  ChildList children;
  std::size_t index = 0;
};

// A new PyLTPageIter over `children`, starting at the first.
py::object iterate_children(ChildList children);

// Python values of engine fields, shared by the object making and the properties.
py::tuple box_to_py(const LTComponent& box);
py::tuple point_to_py(const Point& point);
py::list points_to_py(std::span<const Point> points);
py::tuple matrix_to_py(const Matrix& matrix);
py::object color_to_py(const std::optional<ColorComponents>& color);
py::object optional_int_to_py(const std::optional<std::int32_t>& value);
py::object optional_text_to_py(const std::optional<std::string>& text);
py::tuple srcsize_to_py(const ImageSourceSize& size);
py::list texts_to_py(const std::vector<std::string>& texts);

}  // namespace kordune::python
