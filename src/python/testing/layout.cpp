// Layout probes of the hidden testing submodule: engine layout pages built from descriptions,
// the page copy a converter renders, and the layout value parsers.
//
// A description is a dict with a "kind" and the fields of that kind; omitted fields take the
// defaults below. Kinds: "page" (pageid, bbox, rotate, items, groups), "char" (text, bbox,
// fontname, size, upright, adv, matrix, mcid, tag, ncs, scs, non_stroking_color,
// stroking_color), "anno" (text), "curve" (pts), "line" (p0, p1), "rect" (bbox) with the path
// fields (linewidth, stroke, fill, evenodd, stroking_color, non_stroking_color, original_path,
// dashing_style, mcid, tag), "image" (name, bbox, srcsize, imagemask, bits, colorspace),
// "textline" and "textbox" (vertical, items, bbox; a box also index), "figure" (name, rect as
// x, y, width, height, matrix, items) and "group" (vertical, items: boxes and groups).
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/layout/analysis/box_grouping.h"
#include "core/layout/analysis/line_grouping.h"
#include "python/layout/la_params.h"
#include "python/layout/page.h"
#include "python/layout/values.h"
#include "python/testing/testing.h"
#include "python/values/args.h"

namespace kordune::python::testing {
namespace {

// Builds engine layout values from Python dict descriptions by recursive descent and converts the
// finished page back to Python. Reads go through field(), where a missing key and an explicit None
// look the same, so the typed readers on top of it apply one default to both. Builders are
// layered: chars and annos make lines, lines make boxes, boxes make groups, while item_from and
// page_from call each other for nested content. The other probes time the engine's own grouping of
// characters, or run one value parser and spell out its result in plain Python values.
py::object field(py::handle desc, const char* key) {
  if (!PyDict_Check(desc.ptr())) raise_type("a layout description is a dict");
  PyObject* value = PyDict_GetItemString(desc.ptr(), key);
  return value ? py::reinterpret_borrow<py::object>(value) : py::object(py::none());
}

// The fallback stands in only for None. A value that is present goes to arg with the key as its
// label, whatever its type, so {"adv": None} reads as 0.0 under a fallback of 0.0 while {"adv": 3}
// is converted.
template <class T>
T get(py::handle desc, const char* key, T fallback) {
  py::object value = field(desc, key);
  return value.is_none() ? fallback : arg<T>(value, key);
}

// Unlike get, this has no fallback: None is handed to arg as an optional, so an omitted mcid or
// tag stays distinct from one given as 0 or as an empty string.
template <class T>
std::optional<T> get_optional(py::handle desc, const char* key) {
  return arg<std::optional<T>>(field(desc, key), key);
}

// The kind has no default: None goes to the string conversion instead of being replaced by one.
std::string kind_of(py::handle desc) { return arg<std::string>(field(desc, "kind"), "kind"); }

// The four numbers are passed on in the order given and are not interpreted. The same reader
// therefore serves corner boxes and a figure's "rect", whose last two numbers are a width and a
// height.
PlaneBox box_field(py::handle desc, const char* key, PlaneBox fallback) {
  return get<std::array<double, 4>>(desc, key, fallback);
}

// An omitted point is the origin, so a "line" given only p1 runs from (0, 0) to p1.
Point point_field(py::handle desc, const char* key) {
  const auto xy = get<std::array<double, 2>>(desc, key, {0.0, 0.0});
  return Point{xy[0], xy[1]};
}

// The default is the identity matrix, which leaves coordinates as they are.
Matrix matrix_field(py::handle desc) {
  const auto m = get<std::array<double, 6>>(desc, "matrix", {1, 0, 0, 1, 0, 0});
  return Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// A list of its own (holding the items), which the conversions of the items cannot change.
py::list items_field(py::handle desc) {
  py::object items = field(desc, "items");
  if (items.is_none()) return py::list();
  // PySequence_List accepts any iterable and returns a new reference, which is why the result is
  // stolen below and not borrowed. On failure it returns null with the Python error already set,
  // and that error is rethrown.
  PyObject* copy = PySequence_List(items.ptr());
  if (!copy) throw py::error_already_set();
  return py::reinterpret_steal<py::list>(copy);
}

// The box is read first because the default size is its height: a bbox of (0, 100, 6, 112) without
// "size" gives a char of size 12, and the default bbox gives 10.
LTChar char_from(py::handle desc) {
  const PlaneBox bbox = box_field(desc, "bbox", {0, 0, 10, 10});
  LTCharBuilder b(bbox, arg<std::string>(field(desc, "text"), "text"),
                  get<std::string>(desc, "fontname", "F1"),
                  get<double>(desc, "size", bbox[3] - bbox[1]));
  b.upright = get<bool>(desc, "upright", true);
  b.adv = get<double>(desc, "adv", 0.0);
  b.matrix = matrix_field(desc);
  b.mcid = get_optional<std::int32_t>(desc, "mcid");
  b.tag = get_optional<std::string>(desc, "tag");
  b.ncs = get_optional<std::string>(desc, "ncs");
  b.scs = get_optional<std::string>(desc, "scs");
  b.non_stroking_color = parse_color(field(desc, "non_stroking_color"));
  b.stroking_color = parse_color(field(desc, "stroking_color"));
  // build() is called on the builder as an rvalue, so it has to come after the last field is set.
  return std::move(b).build();
}

// The path fields beyond the points, set on an engine curve.
void set_path_fields(py::handle desc, LTCurve& curve) {
  // These assignments replace the neutral values that item_from passes to the constructors, so a
  // field's default is decided here. Lines and rects pass their inner curve and so share the same
  // defaults.
  curve.linewidth = get<double>(desc, "linewidth", 1.0);
  curve.stroke = get<bool>(desc, "stroke", false);
  curve.fill = get<bool>(desc, "fill", false);
  curve.evenodd = get<bool>(desc, "evenodd", false);
  curve.stroking_color = parse_color(field(desc, "stroking_color"));
  curve.non_stroking_color = parse_color(field(desc, "non_stroking_color"));
  curve.original_path = parse_original_path(field(desc, "original_path"));
  curve.dashing_style = parse_dashing(field(desc, "dashing_style"));
  // The marked content id and the tag are set in one call, so omitting either one clears it on the
  // curve.
  curve.set_marked_content(get_optional<std::int32_t>(desc, "mcid"),
                           get_optional<std::string>(desc, "tag"));
}

// Stricter than item_from: any kind but "char" and "anno" raises with the kind in the message,
// since a line's elements can be nothing else.
TextLineElement element_from(py::handle desc) {
  const std::string kind = kind_of(desc);
  if (kind == "char") return char_from(desc);
  if (kind == "anno") return LTAnno(arg<std::string>(field(desc, "text"), "text"));
  raise_value("a text line holds chars and annos, not " + kind);
}

// Shared by both line directions. It also reads "word_margin", 0.1 by default, which the engine
// line needs at construction, before any element is added.
template <class Line>
Line line_from(py::handle desc) {
  Line line(get<double>(desc, "word_margin", 0.1));
  for (py::handle item : items_field(desc)) {
    TextLineElement element = element_from(item);
    // The line's box grows by each char's box, and this must happen before the element is moved
    // into the line. Annos do not contribute to the box.
    if (const LTChar* c = element.get_if<LTChar>()) line.component.extend(c->bbox());
    line.add_element(std::move(element));
  }
  // An explicit bbox replaces the box gathered from the chars. It is applied after the loop
  // because later extends would otherwise enlarge it.
  if (!field(desc, "bbox").is_none()) line.component = LTComponent(box_field(desc, "bbox", {}));
  return line;
}

// Each item is read as a line of type Line without looking at its "kind" or its "vertical", so the
// direction of the box decides that of its lines. As with lines, an explicit bbox comes last and
// overrides what adding the lines produced.
template <class Box, class Line>
Box box_from(py::handle desc) {
  Box box;
  for (py::handle item : items_field(desc)) box.add(line_from<Line>(item));
  if (!field(desc, "bbox").is_none()) box.component = LTComponent(box_field(desc, "bbox", {}));
  box.index = get<std::int32_t>(desc, "index", -1);
  return box;
}

// One flag picks the box type and the line type together, so a box cannot end up with lines of the
// other direction.
TextBoxType textbox_from(py::handle desc) {
  if (get<bool>(desc, "vertical", false)) {
    return box_from<LTTextBoxVertical, LTTextLineVertical>(desc);
  }
  return box_from<LTTextBoxHorizontal, LTTextLineHorizontal>(desc);
}

LTTextGroup group_from(py::handle desc) {
  std::vector<TextGroupElement> elements;
  for (py::handle item : items_field(desc)) {
    // Only "group" is tested for; an item of any other kind is read as a text box. Groups nest to
    // any depth through the recursion.
    if (kind_of(item) == "group") {
      elements.emplace_back(group_from(item));
    } else {
      elements.emplace_back(textbox_from(item));
    }
  }
  return LTTextGroup(std::move(elements), get<bool>(desc, "vertical", false));
}

// Declared ahead because item_from builds nested pages with it, while page_from builds its items
// with item_from.
LTPage page_from(py::handle desc);

// The "kind" alone selects the builder. A "group" is not an item and raises here as unknown;
// groups are accepted only under a page's "groups".
LTItem item_from(py::handle desc) {
  const std::string kind = kind_of(desc);
  if (kind == "char") return char_from(desc);
  if (kind == "anno") return LTAnno(arg<std::string>(field(desc, "text"), "text"));
  if (kind == "curve") {
    std::vector<Point> pts;
    for (const auto& xy : get<std::vector<std::array<double, 2>>>(desc, "pts", {})) {
      pts.push_back(Point{xy[0], xy[1]});
    }
    // The width, flags and colors are placeholders that set_path_fields overwrites on the next
    // line. The line and rect branches do the same.
    LTCurve curve(1.0, std::move(pts), false, false, false, std::nullopt, std::nullopt);
    set_path_fields(desc, curve);
    return curve;
  }
  if (kind == "line") {
    LTLine line(1.0, point_field(desc, "p0"), point_field(desc, "p1"), false, false, false,
                std::nullopt, std::nullopt);
    set_path_fields(desc, line.curve);
    return line;
  }
  if (kind == "rect") {
    LTRect rect(1.0, box_field(desc, "bbox", {0, 0, 1, 1}), false, false, false, std::nullopt,
                std::nullopt);
    set_path_fields(desc, rect.curve);
    return rect;
  }
  if (kind == "image") {
    // The two sides are read as plain objects first so that each may be None independently: (100,
    // None) gives a known first side and an absent second one.
    const auto size = get<std::array<py::object, 2>>(desc, "srcsize", {py::none(), py::none()});
    ImageSourceSize srcsize{arg<std::optional<std::int32_t>>(size[0], "srcsize"),
                            arg<std::optional<std::int32_t>>(size[1], "srcsize")};
    return LTImage(get<std::string>(desc, "name", "Im1"), box_field(desc, "bbox", {0, 0, 1, 1}),
                   srcsize, get<bool>(desc, "imagemask", false), get<std::int32_t>(desc, "bits", 8),
                   get<std::vector<std::string>>(desc, "colorspace", {}));
  }
  if (kind == "textline") {
    if (get<bool>(desc, "vertical", false)) {
      return TextLineType(line_from<LTTextLineVertical>(desc));
    }
    return TextLineType(line_from<LTTextLineHorizontal>(desc));
  }
  if (kind == "textbox") return textbox_from(desc);
  if (kind == "figure") {
    LTFigure figure(get<std::string>(desc, "name", "Fm1"), box_field(desc, "rect", {0, 0, 1, 1}),
                    matrix_field(desc));
    for (py::handle item : items_field(desc)) figure.add(item_from(item));
    return figure;
  }
  if (kind == "page") return page_from(desc);
  raise_value("unknown layout kind " + kind);
}

LTPage page_from(py::handle desc) {
  LTPage page(get<std::int32_t>(desc, "pageid", 1), box_field(desc, "bbox", {0, 0, 612, 792}),
              get<double>(desc, "rotate", 0.0));
  for (py::handle item : items_field(desc)) page.add(item_from(item));
  py::object groups = field(desc, "groups");
  // An omitted "groups" leaves the page without groups, while an empty list gives it an empty set
  // of them. describe_groups tells these apart as None and []. The boxes inside groups are built
  // afresh from their own descriptions and are not linked to the page's items.
  if (!groups.is_none()) {
    std::vector<LTTextGroup> made;
    for (py::handle group : groups) made.push_back(group_from(group));
    page.container.groups = std::move(made);
  }
  return page;
}

// The text groups of an engine page as nested lists: a box stands as its text, a group as the
// list of its elements; None when the page has none.
py::object describe_groups(const LTPage& page) {
  if (!page.container.groups) return py::none();
  // A lambda cannot name itself, so it receives itself as the first argument, and the spelled-out
  // return type is what lets it recurse. A group of box "A" and a nested group of "B" and "C"
  // comes out as ["A", ["B", "C"]].
  const auto describe = [](const auto& self, const LTTextGroup& group) -> py::list {
    py::list out;
    for (const TextGroupElement& element : group.elements) {
      if (const LTTextGroup* nested = element.group()) {
        out.append(self(self, *nested));
      } else {
        // An element that is not a group is taken to be a text box, so the pointer is used without
        // a check.
        out.append(py::str(element.get_if<TextBoxType>()->get_text()));
      }
    }
    return out;
  };
  py::list out;
  for (const LTTextGroup& group : *page.container.groups) out.append(describe(describe, group));
  return out;
}

// The engine's own grouping of characters into lines and boxes on one page, and how long the
// engine took (seconds), for the iteration benchmark.
py::tuple grouped_page(py::handle chars, py::handle laparams) {
  const std::optional<LAParams> given = laparams_arg(laparams, "laparams");
  // None for laparams means the engine's default parameters.
  const LAParams params = given.value_or(LAParams{});
  std::vector<LTChar> made;
  for (py::handle item : chars) {
    // Each entry is a tuple of the text and then the box; the char's size is the height of that
    // box.
    py::tuple entry = py::reinterpret_borrow<py::tuple>(item);
    const auto box = arg<std::array<double, 4>>(entry[1], "bbox");
    made.push_back(LTCharBuilder(box, arg<std::string>(entry[0], "text"), "F1", box[3] - box[1])
                       .build());
  }
  // The clock starts after the Python values are converted and stops before the page is turned
  // back into one, so the time covers only engine work.
  const auto start = std::chrono::steady_clock::now();
  LayoutArena arena;
  for (LTChar& c : made) arena.push_char(std::move(c));
  const std::vector<LineId> lines = group_objects_arena(params, arena);
  // Lines without content are dropped before boxes are formed. Lines and boxes are only ids into
  // the arena at this stage, so the arena has to live until materialize_boxes has run.
  std::vector<LineId> kept;
  for (LineId id : lines) {
    if (!arena.line_is_empty(id)) kept.push_back(id);
  }
  const std::vector<BoxId> boxes = group_textlines_arena(params, arena, kept);
  LTPage page(1, {0, 0, 612, 792}, 0.0);
  for (TextBoxType& box : arena.materialize_boxes(boxes)) {
    // Each box is analyzed before it is moved into the page, as it is no longer usable here
    // afterwards.
    box.analyze();
    page.add(std::move(box));
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return py::make_tuple(ltpage_to_py(std::move(page)), took.count());
}

}  // namespace

void add_layout_hooks(py::module_& hooks) {
  hooks.def("layout_page", [](py::handle desc) { return ltpage_to_py(page_from(desc)); },
            py::arg("desc"));
  // Sends a Python page to the engine form and back, so the result shows what survives that copy.
  hooks.def(
      "layout_page_copy",
      [](py::handle page) { return ltpage_to_py(py_ltpage_to_core(value_of<PyLTPage>(page))); },
      py::arg("page"));
  hooks.def(
      "layout_text_groups",
      [](py::handle page) { return describe_groups(core_ref(value_of<PyLTPage>(page))); },
      py::arg("page"));
  hooks.def("grouped_layout_page", &grouped_page, py::arg("chars"),
            py::arg("laparams") = py::none());
  hooks.def("parse_color", [](py::object value) {
    std::optional<ColorComponents> color = parse_color(value);
    // Both returns are wrapped as py::object because a lambda with a deduced return type needs the
    // same type on each path.
    if (!color) return py::object(py::none());
    py::list out;
    for (double v : *color) out.append(v);
    return py::object(out);
  });
  hooks.def("parse_dashing", [](py::object value) {
    std::optional<DashingStyle> dashing = parse_dashing(value);
    if (!dashing) return py::object(py::none());
    py::list pattern;
    for (double v : dashing->pattern) pattern.append(v);
    return py::object(py::make_tuple(pattern, dashing->phase));
  });
  hooks.def("parse_original_path",
            [](py::object value) { return original_path_to_py(parse_original_path(value)); });
  hooks.def("tag_name", [](py::object value) { return py::str(tag_from_py(value).name); });
  // None means no parameters at all, which differs from a tuple whose fifth entry is None: that is
  // a set of parameters with boxes_flow switched off. Callers depend on the order of the tuple's
  // entries.
  hooks.def("core_laparams", [](py::handle value) {
    const std::optional<LAParams> given = laparams_arg(value, "laparams");
    if (!given) return py::object(py::none());
    const LAParams& p = *given;
    py::object flow = p.boxes_flow ? py::object(py::float_(*p.boxes_flow)) : py::none();
    return py::object(py::make_tuple(p.line_overlap, p.char_margin, p.line_margin, p.word_margin,
                                     flow, p.detect_vertical, p.all_texts));
  });
}

}  // namespace kordune::python::testing
