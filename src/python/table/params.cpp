/*
 * Converts the Python forms of table settings, explicit lines, boxes and page geometries into the
 * table finder's C++ values. parse_table_settings sends each entry either to the table fields or
 * to a text-settings accumulator, and line lists go on to parse_explicit_lines. Conversions run
 * inside nested `within` scopes, each adding its argument, key or item to a type error, so the
 * message spells out the path to the bad value. Unknown str keys are ignored, while a wrong type
 * under a known key generally raises. The sequence loops take the length once, then fetch by index
 * and let a signal check run after each item.
 */
#include "python/table/params.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "python/table/sequence_reader.h"
#include "python/values/args.h"
#include "python/values/lenient_numbers.h"
#include "python/values/lossy_text.h"
#include "python/values/ordinary_errors.h"

namespace kordune::python {
namespace {

using table::ExplicitLine;
using table::TableSettings;
using table::TextSettings;

// A str value as UTF-8 (lone surrogates as U+FFFD, so such a text is just another name); the
// conversion's TypeError for a value that is no str.
std::string text_of(py::handle value) {
  if (!PyUnicode_Check(value.ptr())) return Converter<std::string>::from(value);
  return str_to_utf8_lossy(value);
}

// A key that is no str raises, whereas an unknown str key passes here and is later ignored.
std::string key_text(py::handle key) {
  if (!PyUnicode_Check(key.ptr())) raise_type("keys must be str, got '" + type_name_of(key) + "'");
  return str_to_utf8_lossy(key);
}

// Applies one entry of a settings dict; a TypeError or OverflowError of its value names the key.
template <class Apply>
void apply_entry(py::handle key, Apply&& apply) {
  within([&] { return key_place(key); }, apply);
}

table::TextDir direction(py::handle value) { return parse_text_dir(text_of(value)); }

// What one application of text settings remembers between its entries: the combined
// tolerance waits for the end, and yields to the axes that the same entries set.
struct TextEntries {
  // Empty when no combined tolerance was given; finish then changes nothing.
  std::optional<double> tolerance;
  // Records that the axis key appeared, whatever its value, so an axis set to its default still
  // wins over the combined tolerance.
  bool x_set = false;
  bool y_set = false;

  // Writes to the target at once, except for "tolerance". If a conversion throws, the entries
  // applied before it stay in the target.
  void apply(TextSettings& target, const std::string& key, py::handle value) {
    if (key == "x_tolerance") {
      target.x_tolerance = Converter<double>::from(value);
      x_set = true;
    } else if (key == "y_tolerance") {
      target.y_tolerance = Converter<double>::from(value);
      y_set = true;
    } else if (key == "tolerance") {
      // Held back because the axis keys may come before or after it.
      tolerance = Converter<double>::from(value);
    } else if (key == "x_tolerance_ratio") {
      target.x_tolerance_ratio = Converter<double>::from(value);
    } else if (key == "y_tolerance_ratio") {
      target.y_tolerance_ratio = Converter<double>::from(value);
    } else if (key == "keep_blank_chars") {
      target.keep_blank_chars = Converter<bool>::from(value);
    } else if (key == "use_text_flow") {
      target.use_text_flow = Converter<bool>::from(value);
    } else if (key == "vertical_ttb") {
      target.vertical_ttb = Converter<bool>::from(value);
    } else if (key == "horizontal_ltr") {
      target.horizontal_ltr = Converter<bool>::from(value);
    } else if (key == "expand_ligatures") {
      target.expand_ligatures = Converter<bool>::from(value);
    } else if (key == "layout") {
      target.layout = Converter<bool>::from(value);
    } else if (key == "split_at_punctuation") {
      // Takes text only: a bool here raises the string conversion's TypeError.
      target.split_at_punctuation = text_of(value);
    } else if (key == "line_dir") {
      target.line_dir = direction(value);
    } else if (key == "char_dir") {
      target.char_dir = direction(value);
    } else if (key == "line_dir_rotated") {
      target.line_dir_rotated = direction(value);
    } else if (key == "char_dir_rotated") {
      target.char_dir_rotated = direction(value);
    }
  }

  // Call once, after the last entry. With x_tolerance 1 and tolerance 5 the result is x = 1 and y
  // = 5, whichever key came first.
  void finish(TextSettings& target) const {
    if (!tolerance) return;
    if (!x_set) target.x_tolerance = *tolerance;
    if (!y_set) target.y_tolerance = *tolerance;
  }
};

// Sets the table-settings field(s) of `key`; any other key is ignored.
void apply_table_key(TableSettings& s, const std::string& key, py::handle value) {
  // Called only in the branches that need a float, so the value of an unknown key is never
  // converted and cannot raise.
  const auto number = [&] { return Converter<double>::from(value); };
  if (key == "vertical_strategy") {
    s.vertical_strategy = text_of(value);
  } else if (key == "horizontal_strategy") {
    s.horizontal_strategy = text_of(value);
  } else if (key == "snap_tolerance") {
    // Combined keys write both axes at once, unlike the text tolerance, so the entry applied last
    // wins. snap_x_tolerance 1 followed by snap_tolerance 5 leaves both axes at 5; the other way
    // round leaves x at 1 and y at 5.
    s.snap_x_tolerance = s.snap_y_tolerance = number();
  } else if (key == "snap_x_tolerance") {
    s.snap_x_tolerance = number();
  } else if (key == "snap_y_tolerance") {
    s.snap_y_tolerance = number();
  } else if (key == "join_tolerance") {
    s.join_x_tolerance = s.join_y_tolerance = number();
  } else if (key == "join_x_tolerance") {
    s.join_x_tolerance = number();
  } else if (key == "join_y_tolerance") {
    s.join_y_tolerance = number();
  } else if (key == "edge_min_length") {
    s.edge_min_length = number();
  } else if (key == "edge_min_length_prefilter") {
    s.edge_min_length_prefilter = number();
  } else if (key == "min_words_vertical") {
    s.min_words_vertical = Converter<std::size_t>::from(value);
  } else if (key == "min_words_horizontal") {
    s.min_words_horizontal = Converter<std::size_t>::from(value);
  } else if (key == "intersection_tolerance") {
    s.intersection_x_tolerance = s.intersection_y_tolerance = number();
  } else if (key == "intersection_x_tolerance") {
    s.intersection_x_tolerance = number();
  } else if (key == "intersection_y_tolerance") {
    s.intersection_y_tolerance = number();
  } else if (key == "explicit_vertical_lines") {
    // None clears the list. An error inside it names this key and then the item.
    s.explicit_vertical_lines = parse_explicit_lines(value);
  } else if (key == "explicit_horizontal_lines") {
    s.explicit_horizontal_lines = parse_explicit_lines(value);
  }
}

// The points of a "pts" value: a non-str sequence of 2-tuples of numbers, else TypeError.
std::vector<Point> curve_points(py::handle value, LoopSignalCheck& check) {
  const auto place = [] { return key_place(py::str("pts")); };
  within(place, [&] {
    check_sequence(value, [] { return std::string("a sequence of (x, y) tuples"); });
  });
  std::vector<Point> points;
  // Read strictly, unlike the lengths of the outer lists: a failing length raises instead of
  // counting as zero.
  const Py_ssize_t length = PyObject_Length(value.ptr());
  if (length < 0) raise_current_error();
  points.reserve(reserve_hint(value.ptr(), length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    // Holds a reference while the tuple's items, which are only borrowed, are converted; a
    // conversion may run Python code.
    py::object item = sequence_item(value, i);
    // The key is joined to the item by hand because this scope is not nested in the one above.
    within([&] { return place() + ": " + item_place(static_cast<std::size_t>(i)); }, [&] {
      // The unchecked tuple macros below rely on this test. A two-item list is refused too.
      if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 2) {
        raise_expected("an (x, y) tuple", item);
      }
      points.push_back(Point{Converter<double>::from(PyTuple_GET_ITEM(item.ptr(), 0)),
                             Converter<double>::from(PyTuple_GET_ITEM(item.ptr(), 1))});
    });
    check.item_read();
  }
  return points;
}

// A null object, standing for an absent key, and a value that is no number both give nothing.
std::optional<double> number_of(const py::object& value) {
  if (!value) return std::nullopt;
  return lenient_double(value);
}

// One element of an explicit-line list, or nothing when it fits no form.
std::optional<ExplicitLine> explicit_line(py::handle item, LoopSignalCheck& check) {
  // A plain number comes first: 72.5 becomes a coordinate, with no extent of its own.
  if (std::optional<double> coord = lenient_double(item)) {
    return ExplicitLine{ExplicitLine::Coord{*coord}};
  }
  if (!PyDict_Check(item.ptr())) return std::nullopt;
  // "pts" takes precedence over the box keys and is strict: one malformed point raises, whereas an
  // incomplete box below only drops the element.
  if (py::object pts = dict_lookup(item, "pts")) {
    return ExplicitLine{ExplicitLine::Curve{curve_points(pts, check)}};
  }
  py::object object_type = dict_lookup(item, "object_type");
  const std::optional<double> x0 = number_of(dict_lookup(item, "x0"));
  const std::optional<double> x1 = number_of(dict_lookup(item, "x1"));
  const std::optional<double> top = number_of(dict_lookup(item, "top"));
  const std::optional<double> bottom = number_of(dict_lookup(item, "bottom"));
  if (!x0 || !x1 || !top || !bottom) return std::nullopt;
  const bool is_rect = object_type && PyUnicode_Check(object_type.ptr()) &&
                       PyUnicode_CompareWithASCIIString(object_type.ptr(), "rect") == 0;
  // BBox takes top before x1, not the order in which the fields are read above.
  if (is_rect) return ExplicitLine{ExplicitLine::Rect{table::BBox{*x0, *top, *x1, *bottom}}};

  table::EdgeObj edge;
  edge.x0 = *x0;
  edge.x1 = *x1;
  edge.top = *top;
  edge.bottom = *bottom;
  // The default is a signed difference: x0 = 10 and x1 = 4 give a width of -6.
  edge.width = number_of(dict_lookup(item, "width")).value_or(*x1 - *x0);
  edge.height = number_of(dict_lookup(item, "height")).value_or(*bottom - *top);
  py::object orientation = dict_lookup(item, "orientation");
  // An orientation that is absent, no str, or a str other than exactly "v" or "h" falls through to
  // the geometry. x0 = x1 = 100 with top 50 and bottom 200 is vertical. The vertical test comes
  // first, so an edge with no extent either way is vertical, and a slanted one keeps EdgeObj's
  // initial orientation.
  const bool named = orientation && PyUnicode_Check(orientation.ptr());
  if (named && PyUnicode_CompareWithASCIIString(orientation.ptr(), "v") == 0) {
    edge.orientation = table::Orientation::Vertical;
  } else if (named && PyUnicode_CompareWithASCIIString(orientation.ptr(), "h") == 0) {
    edge.orientation = table::Orientation::Horizontal;
  } else if (std::fabs(*x0 - *x1) < 1e-9) {
    edge.orientation = table::Orientation::Vertical;
  } else if (std::fabs(*top - *bottom) < 1e-9) {
    edge.orientation = table::Orientation::Horizontal;
  }
  edge.object_type = table::kExplicitEdge;
  return ExplicitLine{ExplicitLine::Edge{edge}};
}

// Whether `value` has the shape of a box: a tuple, or another sequence but str, of four items.
bool four_items(py::handle value) {
  // Checking may run a caller's own length method; an ordinary error there means "not a box", and
  // any other goes through.
  try {
    const bool tuple = PyTuple_Check(value.ptr());
    // Without the str test, a text of four characters would pass as a box.
    if (!tuple && (PyUnicode_Check(value.ptr()) || !is_sequence(value))) return false;
    // A length that cannot be read is an empty optional, which does not equal 4.
    return lenient_length(value) == 4;
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
    return false;
  }
}

}  // namespace

// Matching is exact and case-sensitive: "TTB" raises the ValueError.
table::TextDir parse_text_dir(std::string_view text) {
  if (text == "ttb") return table::TextDir::Ttb;
  if (text == "btt") return table::TextDir::Btt;
  if (text == "ltr") return table::TextDir::Ltr;
  if (text == "rtl") return table::TextDir::Rtl;
  raise_value("Invalid text direction: " + std::string(text));
}

// The settings must already be known to be a dict. Fields they don't name keep the target's
// values, and one accumulator spans all entries so that finish sees every axis key.
void apply_text_settings_from_dict(TextSettings& target, py::handle settings) {
  TextEntries entries;
  // The dict's entries taken at once: applying them may run Python code, which must not meet a
  // dict being walked.
  for_each_dict_entry(settings, [&](py::handle key, py::handle value) {
    const std::string text = key_text(key);
    apply_entry(key, [&] { entries.apply(target, text, value); });
  });
  entries.finish(target);
}

TableSettings parse_table_settings(py::handle table_settings) {
  TableSettings settings;
  // A null handle and None both mean the defaults.
  if (!table_settings || table_settings.is_none()) return settings;
  if (!PyDict_Check(table_settings.ptr())) {
    raise_value("table_settings must be a dict when provided");
  }
  // A value of the wrong type is named by its key, in the argument's name ("argument
  // 'table_settings': key 'snap_tolerance': ..."); the ValueErrors keep their own words.
  within([] { return argument_place("table_settings"); }, [&] {
    // Text entries gather in this copy, which replaces the original after the loop;
    // apply_table_key does not touch the text settings.
    TextSettings text = settings.text_settings;
    for_each_dict_entry(table_settings, [&](py::handle key_object, py::handle value) {
      const std::string key = key_text(key_object);
      apply_entry(key_object, [&] {
        if (key == "text_settings") {
          // Leaves only this entry's lambda; the walk goes on with the next key.
          if (value.is_none()) return;
          if (!PyDict_Check(value.ptr())) {
            raise_value("text_settings must be a dict when provided");
          }
          // Applied over whatever prefixed keys have set so far: text_x_tolerance 1 followed by a
          // nested tolerance of 5 ends with x at 5, since the nested dict has its own accumulator.
          apply_text_settings_from_dict(text, value);
        } else if (key == "text_layout") {
          // Tested before the "text_" prefix, which this key also has, so that None keeps the
          // current layout instead of going to the bool conversion.
          if (!value.is_none()) text.layout = Converter<bool>::from(value);
        } else if (key.size() >= 5 && key.starts_with("text_")) {
          // Each prefixed key is a dict of its own: a prefixed "tolerance" sets both axes.
          TextEntries one;
          // Dropping five characters turns "text_line_dir" into "line_dir", the name used inside
          // text_settings.
          one.apply(text, key.substr(5), value);
          // Finishing after one key makes order matter: text_x_tolerance 1 followed by
          // text_tolerance 5 gives x = 5, while the reverse order gives x = 1.
          one.finish(text);
        } else {
          apply_table_key(settings, key, value);
        }
      });
    });
    settings.text_settings = std::move(text);
  });
  return settings;
}

// Elements that fit no form are skipped, so the result can be shorter than the input and its
// positions need not match.
std::vector<ExplicitLine> parse_explicit_lines(py::handle lines) {
  std::vector<ExplicitLine> out;
  if (lines.is_none()) return out;
  if (!is_sequence(lines)) raise_value("explicit lines must be a list/tuple");
  // An unreadable length counts as zero and gives an empty list.
  const Py_ssize_t length = lenient_length(lines).value_or(0);
  out.reserve(reserve_hint(lines.ptr(), length));
  LoopSignalCheck check;
  for (Py_ssize_t i = 0; i < length; ++i) {
    // The item is fetched inside the scope, so a type error from the fetch names the index too.
    // The temporary keeps the item alive until explicit_line returns.
    std::optional<ExplicitLine> line =
        within([i] { return item_place(static_cast<std::size_t>(i)); },
               [&] { return explicit_line(sequence_item(lines, i), check); });
    if (line) out.push_back(std::move(*line));
    check.item_read();
  }
  return out;
}

// A wrong shape is a ValueError carrying the label; a wrong item is a type error naming its index.
// The numbers keep the order given, with no sorting of corners.
std::array<double, 4> parse_bbox(py::handle value, const char* label) {
  if (!four_items(value)) raise_value(std::string(label) + " must be a 4-tuple/list of floats");
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = within([i] { return item_place(i); }, [&] {
      return Converter<double>::from(sequence_item(value, static_cast<Py_ssize_t>(i)));
    });
  }
  return out;
}

// The page box is read as x0, top, x1, bottom, the same BBox order that explicit_line uses.
table::PageGeometry make_page_geometry(const std::array<double, 4>& page_bbox,
                                       const std::array<double, 4>& mediabox,
                                       double initial_doctop, bool force_crop) {
  return table::PageGeometry{table::BBox{page_bbox[0], page_bbox[1], page_bbox[2], page_bbox[3]},
                             Rect{mediabox[0], mediabox[1], mediabox[2], mediabox[3]},
                             initial_doctop, force_crop};
}

namespace {

// One geometry: a dict, or a sequence page_bbox, mediabox, initial_doctop, force_crop. A value
// of the wrong type is named by its part ("force_crop: expected bool, got 'float'").
table::PageGeometry page_geometry(py::handle item) {
  // The returned callable keeps the pointer, not a copy, so the name must outlive it; the calls
  // below pass literals.
  const auto part = [](const char* name) { return [name] { return std::string(name); }; };
  py::object page_bbox;
  py::object mediabox;
  // These defaults serve dicts that leave the keys out; a sequence has to give all four items.
  double initial_doctop = 0.0;
  bool force_crop = false;
  if (PyDict_Check(item.ptr())) {
    page_bbox = dict_lookup(item, "page_bbox");
    if (!page_bbox) raise_value("geometry missing page_bbox");
    mediabox = dict_lookup(item, "mediabox");
    if (!mediabox) raise_value("geometry missing mediabox");
    // Tests whether the key is there, not whether its value is true, so an explicit 0 is converted
    // like any other value.
    if (py::object doctop = dict_lookup(item, "initial_doctop")) {
      initial_doctop =
          within(part("initial_doctop"), [&] { return Converter<double>::from(doctop); });
    }
    if (py::object crop = dict_lookup(item, "force_crop")) {
      force_crop = within(part("force_crop"), [&] { return Converter<bool>::from(crop); });
    }
  } else {
    if (!is_sequence(item)) raise_value("geometry must be a dict or 4-item sequence");
    // Also refuses a sequence whose length cannot be read.
    if (lenient_length(item) != 4) raise_value("geometry must be a 4-item sequence");
    page_bbox = sequence_item(item, 0);
    mediabox = sequence_item(item, 1);
    initial_doctop = within(part("initial_doctop"),
                            [&] { return Converter<double>::from(sequence_item(item, 2)); });
    force_crop =
        within(part("force_crop"), [&] { return Converter<bool>::from(sequence_item(item, 3)); });
  }
  // Both forms convert the boxes last, so a bad initial_doctop or force_crop is reported ahead of
  // a bad box.
  const std::array<double, 4> area =
      within(part("page_bbox"), [&] { return parse_bbox(page_bbox, "page_bbox"); });
  const std::array<double, 4> media =
      within(part("mediabox"), [&] { return parse_bbox(mediabox, "mediabox"); });
  return make_page_geometry(area, media, initial_doctop, force_crop);
}

}  // namespace

// Nothing is skipped here, unlike in parse_explicit_lines: entry i of the result comes from item
// i, and the first bad item ends the conversion.
std::vector<table::PageGeometry> parse_page_geometries(py::handle geometries) {
  if (!is_sequence(geometries)) raise_value("geometries must be a list/tuple");
  const Py_ssize_t length = lenient_length(geometries).value_or(0);
  std::vector<table::PageGeometry> out;
  out.reserve(reserve_hint(geometries.ptr(), length));
  LoopSignalCheck check;
  for (Py_ssize_t i = 0; i < length; ++i) {
    // Covers the fetch as well as the parsing, so either error carries the item's index.
    try {
      out.push_back(page_geometry(sequence_item(geometries, i)));
    } catch (py::error_already_set& error) {
      // A list of boxes is the likely mistake here: the message says what the list holds.
      rethrow_in_context(error, fmt::format("argument 'geometries': item {}", i),
                         "geometries is a list of (page_bbox, mediabox, initial_doctop, "
                         "force_crop) tuples or of dicts with those keys");
    }
    check.item_read();
  }
  return out;
}

}  // namespace kordune::python
