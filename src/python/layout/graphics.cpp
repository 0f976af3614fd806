// The graphics layout classes: LTLine, LTRect and LTCurve (built by Python code too), LTImage and
// LTFigure.
#include <fmt/format.h>

#include <algorithm>

#include "core/utils/debug_format.h"
#include "python/layout/class_conventions.h"
#include "python/layout/classes.h"
#include "python/layout/objects.h"
#include "python/layout/values.h"
#include "python/values/args.h"
#include "python/values/lossy_text.h"
#include "python/values/properties.h"

namespace kordune::python {
namespace {

// class_doc puts this straight after the class name, so the docstring opens as "LTRect(linewidth,
// pts, ...)" followed by the "--" line, the form from which CPython takes a class's text
// signature. The names and defaults repeat those in def_path_constructor and must change together
// with them.
constexpr const char* kPathSignature =
    "(linewidth, pts, stroke=False, fill=False, evenodd=False, stroking_color=None, "
    "non_stroking_color=None, dashing=None)";

// The constructor arguments of the three path classes, converted.
struct PathArgs {
  // These defaults are only a starting state: path_args sets each field, and the defaults a Python
  // caller sees are the ones in def_path_constructor.
  double linewidth = 0.0;
  std::vector<Point> pts;
  bool stroke = false;
  bool fill = false;
  bool evenodd = false;
  std::optional<ColorComponents> stroking_color;
  std::optional<ColorComponents> non_stroking_color;
  std::optional<DashingStyle> dashing;
};

// Converts in the order of the signature, so when several arguments are bad the error is about the
// first of the strict ones. The three make_ functions take the result by value and move the
// colours and the dash pattern out of it.
PathArgs path_args(py::handle linewidth, py::handle pts, py::handle stroke, py::handle fill,
                   py::handle evenodd, py::handle stroking_color, py::handle non_stroking_color,
                   py::handle dashing) {
  PathArgs out;
  out.linewidth = arg<double>(linewidth, "linewidth");
  // The whole sequence is converted before the first Point is stored, and each entry must give two
  // numbers: [(0, 0), (10, 5)] becomes Point{0, 0} and Point{10, 5}. An empty sequence is accepted
  // here; the make_ functions decide what it means.
  for (const auto& xy : arg<std::vector<std::array<double, 2>>>(pts, "pts")) {
    out.pts.push_back(Point{xy[0], xy[1]});
  }
  out.stroke = arg<bool>(stroke, "stroke");
  out.fill = arg<bool>(fill, "fill");
  out.evenodd = arg<bool>(evenodd, "evenodd");
  // Lenient: an unusable colour or dash pattern is dropped without an error.
  out.stroking_color = parse_color(stroking_color);
  // Both colours take the same lenient path, so a bad fill colour ends up absent, just like an
  // omitted one, and reads back as None.
  out.non_stroking_color = parse_color(non_stroking_color);
  out.dashing = parse_dashing(dashing);
  return out;
}

// The least box holding every point (NaN coordinates lose to numbers); all zero without points.
LTComponent box_of(std::span<const Point> pts) {
  // Needed before the next line, which reads pts[0] and would be undefined on an empty span.
  if (pts.empty()) return LTComponent(PlaneBox{0.0, 0.0, 0.0, 0.0});
  // Starts as a box of no size at the first point and grows from there. With (3, 8) and (1, 9) it
  // goes from (3, 8, 3, 8) to (1, 8, 3, 9). The first point may itself hold a NaN, which the first
  // later number replaces: (NaN, 2) and (4, 1) give (4, 1, 4, 2).
  PlaneBox box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Point& p : pts.subspan(1)) {
    box[0] = min_ignoring_nan(box[0], p.x);
    box[1] = min_ignoring_nan(box[1], p.y);
    box[2] = max_ignoring_nan(box[2], p.x);
    box[3] = max_ignoring_nan(box[3], p.y);
  }
  return LTComponent(box);
}

// Points after the second are ignored, for the box as well: (0, 0), (10, 5), (20, 0) makes a line
// from (0, 0) to (10, 5) with the box (0, 0, 10, 5).
PyLTLine make_line(PathArgs a) {
  // The first two points; one point serves as both ends; none gives two origins.
  const Point p0 = a.pts.empty() ? Point{} : a.pts[0];
  // Falls back to p0, not to the origin, so a single point (7, 7) gives a line of no length at (7,
  // 7) and not one running back to (0, 0).
  const Point p1 = a.pts.size() > 1 ? a.pts[1] : p0;
  LTLine line = LTLine::new_with_dashing(a.linewidth, p0, p1, a.stroke, a.fill, a.evenodd,
                                         std::move(a.stroking_color),
                                         std::move(a.non_stroking_color), std::nullopt,
                                         std::move(a.dashing));
  const std::array<Point, 2> ends{p0, p1};
  // Set after construction so that box_of decides the final box, with its rules for NaN, whichever
  // way round the ends were given.
  line.curve.component = box_of(ends);
  // The node is shared as const from here on, so the setters cannot write through this pointer and
  // go through edit_curve instead.
  return PyLTLine{std::make_shared<const LTLine>(std::move(line))};
}

// Only the box of the points survives; their number and order are lost. (10, 20) and (0, 5) give
// the same rectangle as all four corners would: (0, 5, 10, 20). Without points the box is all
// zero.
PyLTRect make_rect(PathArgs a) {
  const LTComponent box = box_of(a.pts);
  LTRect rect = LTRect::new_with_dashing(a.linewidth, box.bbox(), a.stroke, a.fill, a.evenodd,
                                         std::move(a.stroking_color),
                                         std::move(a.non_stroking_color), std::nullopt,
                                         std::move(a.dashing));
  // Stores the very box computed above, whatever the constructor made of the four numbers it was
  // passed.
  rect.curve.component = box;
  return PyLTRect{std::make_shared<const LTRect>(std::move(rect))};
}

PyLTCurve make_curve(PathArgs a) {
  // Must come before the next statement, which moves a.pts away; a box taken afterwards would be
  // computed from a moved-from vector.
  const LTComponent box = box_of(a.pts);
  LTCurve curve = LTCurve::new_with_dashing(a.linewidth, std::move(a.pts), a.stroke, a.fill,
                                            a.evenodd, std::move(a.stroking_color),
                                            std::move(a.non_stroking_color), std::nullopt,
                                            std::move(a.dashing));
  curve.component = box;
  return PyLTCurve{std::make_shared<const LTCurve>(std::move(curve))};
}

// Builds a new list and tuple on each read, so changing the returned pattern does not change the
// path; Python code has to assign a whole new value. A pattern of 3 and 1 with phase 0 reads as
// ([3.0, 1.0], 0.0).
py::object dashing_to_py(const std::optional<DashingStyle>& dashing) {
  if (!dashing) return py::none();
  py::list pattern;
  for (double value : dashing->pattern) pattern.append(py::float_(value));
  return py::make_tuple(pattern, dashing->phase);
}

// The strict form of a dashing_style value: a tuple (sequence of floats, float).
DashingStyle dashing_style_arg(py::handle value) {
  try {
    // Has to pass before PyTuple_GET_ITEM is used below, as that macro checks neither the type nor
    // the size.
    check_tuple(value, 2, [] { return std::string("a tuple (pattern, phase)"); });
    // The label passed to within tells which half of the tuple an error came from, and the catch
    // block then ties the error to the property name.
    std::vector<double> pattern = within([] { return std::string("the pattern"); }, [&] {
      return Converter<std::vector<double>>::from(PyTuple_GET_ITEM(value.ptr(), 0));
    });
    const double phase = within([] { return std::string("the phase"); }, [&] {
      return Converter<double>::from(PyTuple_GET_ITEM(value.ptr(), 1));
    });
    return DashingStyle{std::move(pattern), phase};
  } catch (py::error_already_set& error) {
    // This call must throw, since no value is returned after it.
    rethrow_for_argument(error, "dashing_style");
  }
}

// Value is the Python-side class and Make the matching make_ function, which takes PathArgs and
// returns a Value. The function pointer is captured by value, so it stays usable after this
// function has returned.
template <class Value, class Make>
void def_path_constructor(py::class_<Value>& cls, Make make) {
  // All parameters are plain handles, so pybind11 accepts any object for them and the conversion,
  // with its error messages, is left to path_args.
  cls.def(py::init([make](py::handle linewidth, py::handle pts, py::handle stroke,
                          py::handle fill, py::handle evenodd, py::handle stroking_color,
                          py::handle non_stroking_color, py::handle dashing) {
            return make(path_args(linewidth, pts, stroke, fill, evenodd, stroking_color,
                                  non_stroking_color, dashing));
          }),
          "__init__(self, linewidth, pts, stroke=False, fill=False, evenodd=False, "
          "stroking_color=None, non_stroking_color=None, dashing=None)\n--\n\n",
          py::arg("linewidth"), py::arg("pts"), py::arg("stroke") = false,
          py::arg("fill") = false, py::arg("evenodd") = false,
          py::arg("stroking_color") = py::none(), py::arg("non_stroking_color") = py::none(),
          py::arg("dashing") = py::none());
}

// The properties the three path classes share.
template <class Value>
void def_path_properties(py::class_<Value>& cls) {
  // Everything below reads through s.curve(), so it works for any class that offers curve() and
  // edit_curve(). The getters look at the node at the time of the read and so show the result of
  // an earlier set.
  def_box_properties(cls, kBBoxDoc);
  cls.def_property_readonly(
      "linewidth", [](const Value& s) { return s.curve().linewidth; }, "Line width");
  cls.def_property_readonly(
      "stroke", [](const Value& s) { return s.curve().stroke; }, "Whether the path is stroked");
  cls.def_property_readonly(
      "fill", [](const Value& s) { return s.curve().fill; }, "Whether the path is filled");
  // None when the path has no such colour; otherwise a new list on each read, so changing that
  // list leaves the path alone.
  cls.def_property_readonly(
      "non_stroking_color",
      [](const Value& s) { return color_to_py(s.curve().non_stroking_color); },
      "Non-stroking (fill) color");
  cls.def_property_readonly(
      "stroking_color", [](const Value& s) { return color_to_py(s.curve().stroking_color); },
      "Stroking color");
  cls.def_property_readonly(
      "mcid", [](const Value& s) { return optional_int_to_py(s.curve().mcid); },
      "Marked Content ID");
  cls.def_property_readonly(
      "tag", [](const Value& s) { return optional_text_to_py(s.curve().tag); },
      "Marked Content tag");
  // The new value is read completely before the object changes, so Python code run while
  // reading it sees the object as it was.
  def_settable(
      cls, "original_path",
      [](const Value& s) { return original_path_to_py(s.curve().original_path); },
      [](Value& s, py::handle value) {
        std::optional<OriginalPath> path = parse_original_path(value);
        // The lambda moves the parsed path out, so edit_curve may run it only once for a given
        // set.
        s.edit_curve([&](LTCurve& curve) { curve.original_path = std::move(path); });
      });
  def_settable(
      cls, "dashing_style", [](const Value& s) { return dashing_to_py(s.curve().dashing_style); },
      [](Value& s, py::handle value) {
        std::optional<DashingStyle> dashing;
        // None clears the style. Any other value is held to the strict form, unlike the
        // constructor's dashing argument: a malformed value raises here and leaves the old style
        // in place, while the constructor drops it.
        if (!value.is_none()) dashing = dashing_style_arg(value);
        s.edit_curve([&](LTCurve& curve) { curve.dashing_style = std::move(dashing); });
      },
      "Dashing style: (pattern, phase)");
}

// The class keeps a pointer to its docstring for the life of the process, so the text is never
// freed.
const char* class_doc(const char* name, const char* description) {
  // Joins the name, the signature, the "--" line that ends it and the description. The returned
  // pointer stays valid because the string is neither freed nor changed afterwards.
  const auto* text = new std::string(std::string(name) + kPathSignature + "\n--\n\n" + description);
  return text->c_str();
}

// The class is made first, then given its members, and handed over with std::move last; a member
// added after add_layout_class would be defined on a moved-from object.
void add_rect_class(ModuleBuilder& builder) {
  const char* doc = class_doc("LTRect", "Layout rectangle - a rectangle in the PDF.");
  auto cls = make_layout_class<PyLTRect>(builder, "LTRect", doc);
  def_path_constructor(cls, &make_rect);
  def_path_properties(cls);
  cls.def("__repr__",
          [](const PyLTRect& s) {
            // Shows the box and not points, because the node does not keep the points it was built
            // from; for the same reason this class has no pts property.
            return fmt::format("LTRect(bbox={}, linewidth={})", debug_real_tuple(s.box().bbox()),
                               plain_real(s.curve().linewidth));
          },
          "__repr__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

void add_line_class(ModuleBuilder& builder) {
  const char* doc = class_doc("LTLine", "Layout line - a straight line in the PDF.");
  auto cls = make_layout_class<PyLTLine>(builder, "LTLine", doc);
  def_path_constructor(cls, &make_line);
  def_path_properties(cls);
  cls.def_property_readonly(
      "p0", [](const PyLTLine& s) { return point_to_py(s.node->p0()); }, "Start point");
  cls.def_property_readonly(
      "p1", [](const PyLTLine& s) { return point_to_py(s.node->p1()); }, "End point");
  cls.def_property_readonly(
      "pts",
      [](const PyLTLine& s) {
        // Rebuilt from the two ends, so the list has two entries even for a line built from fewer
        // points: with pts=[] both are (0.0, 0.0).
        const std::array<Point, 2> ends{s.node->p0(), s.node->p1()};
        return points_to_py(ends);
      },
      "Points as a list [p0, p1]");
  cls.def("__repr__",
          [](const PyLTLine& s) {
            const Point p0 = s.node->p0();
            const Point p1 = s.node->p1();
            // The formatter is given arrays of doubles, so each Point is copied into one first.
            const std::array<double, 2> start{p0.x, p0.y};
            const std::array<double, 2> end{p1.x, p1.y};
            return fmt::format("LTLine(p0={}, p1={})", debug_real_tuple(start),
                               debug_real_tuple(end));
          },
          "__repr__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

void add_curve_class(ModuleBuilder& builder) {
  const char* doc = class_doc("LTCurve", "Python wrapper for LTCurve");
  auto cls = make_layout_class<PyLTCurve>(builder, "LTCurve", doc);
  def_path_constructor(cls, &make_curve);
  def_path_properties(cls);
  // Unlike LTLine, this keeps all the points it was given, in their order; each read makes a new
  // list.
  cls.def_property_readonly(
      "pts", [](const PyLTCurve& s) { return points_to_py(s.curve().pts); },
      "Points of the path: the end point of each segment (a curve's control points are not "
      "kept)");
  // Offered on this class alone, although the constructors of LTRect and LTLine accept evenodd
  // too.
  cls.def_property_readonly(
      "evenodd", [](const PyLTCurve& s) { return s.curve().evenodd; }, "Even-odd fill rule");
  // Prints the number of points and not the points, so the text stays short for long paths: three
  // points give "LTCurve(pts=3)".
  cls.def("__repr__",
          [](const PyLTCurve& s) { return fmt::format("LTCurve(pts={})", s.curve().pts.size()); },
          "__repr__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

}  // namespace

// In contrast to the path classes, no constructor and no setters are defined here, so the values
// shown are those of the node the object was made from.
void add_ltimage_class(ModuleBuilder& builder) {
  auto cls = make_layout_class<PyLTImage>(builder, "LTImage", "Layout image.");
  def_box_properties(cls, nullptr);
  cls.def_property_readonly("name", [](const PyLTImage& s) { return text_to_py(s.node->name); });
  cls.def_property_readonly("srcsize",
                            [](const PyLTImage& s) { return srcsize_to_py(s.node->srcsize); });
  cls.def_property_readonly("imagemask", [](const PyLTImage& s) { return s.node->imagemask; });
  cls.def_property_readonly("bits", [](const PyLTImage& s) { return s.node->bits; });
  // A new list of strings on each read; an image without colour space names gives an empty list,
  // not None.
  cls.def_property_readonly("colorspace",
                            [](const PyLTImage& s) { return texts_to_py(s.node->colorspace); });
  add_layout_class(builder, std::move(cls));
}

void add_ltfigure_class(ModuleBuilder& builder) {
  auto cls = make_layout_class<PyLTFigure>(builder, "LTFigure", "Layout figure (Form XObject).");
  def_box_properties(cls, nullptr);
  cls.def_property_readonly("name", [](const PyLTFigure& s) { return text_to_py(s.node->name); });
  cls.def_property_readonly("matrix",
                            [](const PyLTFigure& s) { return matrix_to_py(s.node->matrix); });
  // Counts direct children only: a nested figure counts as one, whatever it holds.
  cls.def("__len__", [](const PyLTFigure& s) { return s.node->container.items.size(); },
          "__len__(self)\n--\n\n");
  cls.def("__iter__",
          [](const PyLTFigure& s) {
            // Hands over the child list as a part of the figure's node, so the list's owner goes
            // along with the iterator. Each call starts a new iterator at the first child, so
            // nested loops over one figure do not disturb each other.
            return iterate_children(ChildList(node_within(s.node, s.node->container.items)));
          },
          "__iter__(self)\n--\n\n");
  add_layout_class(builder, std::move(cls));
}

// The order of the calls is the order in which the three classes are registered.
void add_path_classes(ModuleBuilder& builder) {
  add_rect_class(builder);
  add_line_class(builder);
  add_curve_class(builder);
}

}  // namespace kordune::python
