// Probes of the table parsers for the test suite: what parse_table_settings, the geometry
// parser and the page-object conversion make of a Python value, as plain Python values; and a
// table stream over pages whose durations the test chooses.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/api/ordered_stream.h"
#include "core/api/table_stream.h"
#include "core/arena/page_arena.h"
#include "python/table/page_objects.h"
#include "python/table/params.h"
#include "python/table/stream.h"
#include "python/testing/testing.h"
#include "python/values/args.h"
#include "python/values/sequence_items.h"

namespace kordune::python::testing {
namespace {

// Shows what the table parsers make of Python values by running each one and spelling out the
// engine structs as dicts, tuples and lists. Small helpers render the shared parts, such as edges,
// boxes, directions and optionals, and the *_desc functions combine them into one result per
// parser. Separately, timed_table_stream starts a real ordered stream whose pages only wait, with
// a small guarded record through which the running pages learn that the stream was cancelled.
const char* dir_name(table::TextDir dir) {
  switch (dir) {
    case table::TextDir::Ttb:
      return "ttb";
    case table::TextDir::Btt:
      return "btt";
    case table::TextDir::Ltr:
      return "ltr";
    case table::TextDir::Rtl:
      return "rtl";
  }
  // Each listed direction returns above; this only covers a value outside them.
  return "?";
}

// An absent value becomes None, so a test can tell a setting that was left out from one set to 0.
template <class T>
py::object optional_of(const std::optional<T>& value) {
  return value ? py::cast(*value) : py::none();
}

// py::str and py::none are different types, so both sides are wrapped as py::object to give the
// conditional a single one.
py::object optional_dir(const std::optional<table::TextDir>& dir) {
  return dir ? py::object(py::str(dir_name(*dir))) : py::object(py::none());
}

py::dict edge_dict(const table::EdgeObj& e) {
  py::dict d;
  d["x0"] = e.x0;
  d["x1"] = e.x1;
  d["top"] = e.top;
  d["bottom"] = e.bottom;
  d["width"] = e.width;
  d["height"] = e.height;
  // There are three outcomes: None when the edge has no orientation, "v" for vertical and "h" for
  // whatever else is set.
  d["orientation"] = !e.orientation                                    ? py::object(py::none())
                     : *e.orientation == table::Orientation::Vertical ? py::object(py::str("v"))
                                                                      : py::object(py::str("h"));
  d["object_type"] = std::string(e.object_type);
  return d;
}

// Keeps the order it is given, so the meaning lies with the caller: table boxes are passed as x0,
// top, x1, bottom and media boxes as x0, y0, x1, y1.
py::tuple box_tuple(double a, double b, double c, double d) { return py::make_tuple(a, b, c, d); }

// The first entry of each tuple names the form the parser chose, which the numbers alone would not
// show: a coordinate of 50 gives ("coord", 50), while a box gives ("rect", (x0, top, x1, bottom)).
// The order of the lines is kept.
py::list lines_desc(const std::vector<table::ExplicitLine>& lines) {
  py::list out;
  for (const table::ExplicitLine& line : lines) {
    if (const auto* coord = std::get_if<table::ExplicitLine::Coord>(&line.line)) {
      out.append(py::make_tuple("coord", coord->value));
    } else if (const auto* edge = std::get_if<table::ExplicitLine::Edge>(&line.line)) {
      out.append(py::make_tuple("edge", edge_dict(edge->edge)));
    } else if (const auto* rect = std::get_if<table::ExplicitLine::Rect>(&line.line)) {
      const table::BBox& b = rect->box;
      out.append(py::make_tuple("rect", box_tuple(b.x0, b.top, b.x1, b.bottom)));
    } else if (const auto* curve = std::get_if<table::ExplicitLine::Curve>(&line.line)) {
      py::list points;
      for (const Point& p : curve->points) points.append(py::make_tuple(p.x, p.y));
      out.append(py::make_tuple("curve", points));
    }
  }
  return out;
}

py::dict text_desc(const table::TextSettings& t) {
  py::dict d;
  d["x_tolerance"] = t.x_tolerance;
  d["y_tolerance"] = t.y_tolerance;
  d["x_tolerance_ratio"] = optional_of(t.x_tolerance_ratio);
  d["y_tolerance_ratio"] = optional_of(t.y_tolerance_ratio);
  d["keep_blank_chars"] = t.keep_blank_chars;
  d["use_text_flow"] = t.use_text_flow;
  d["vertical_ttb"] = t.vertical_ttb;
  d["horizontal_ltr"] = t.horizontal_ltr;
  d["line_dir"] = dir_name(t.line_dir);
  d["char_dir"] = dir_name(t.char_dir);
  // The rotated directions are optional, unlike the two above, so None here means that none was
  // set and is not itself a direction.
  d["line_dir_rotated"] = optional_dir(t.line_dir_rotated);
  d["char_dir_rotated"] = optional_dir(t.char_dir_rotated);
  d["split_at_punctuation"] = t.split_at_punctuation;
  d["expand_ligatures"] = t.expand_ligatures;
  d["layout"] = t.layout;
  return d;
}

// Reports the settings after parsing, so values that the parser filled in appear next to those
// given. Calling the hook without an argument shows what the parser makes of None. An error raised
// by the parser passes through to the caller.
py::dict settings_desc(py::object value) {
  const table::TableSettings s = parse_table_settings(value);
  py::dict d;
  // Auto and Always are tested by name; any other policy is shown as "never".
  d["probe_policy"] = s.probe_policy == table::TableProbePolicy::Auto     ? "auto"
                      : s.probe_policy == table::TableProbePolicy::Always ? "always"
                                                                         : "never";
  d["vertical_strategy"] = s.vertical_strategy;
  d["horizontal_strategy"] = s.horizontal_strategy;
  d["explicit_vertical_lines"] = lines_desc(s.explicit_vertical_lines);
  d["explicit_horizontal_lines"] = lines_desc(s.explicit_horizontal_lines);
  d["snap_x_tolerance"] = s.snap_x_tolerance;
  d["snap_y_tolerance"] = s.snap_y_tolerance;
  d["join_x_tolerance"] = s.join_x_tolerance;
  d["join_y_tolerance"] = s.join_y_tolerance;
  d["edge_min_length"] = s.edge_min_length;
  d["edge_min_length_prefilter"] = s.edge_min_length_prefilter;
  d["min_words_vertical"] = s.min_words_vertical;
  d["min_words_horizontal"] = s.min_words_horizontal;
  d["intersection_x_tolerance"] = s.intersection_x_tolerance;
  d["intersection_y_tolerance"] = s.intersection_y_tolerance;
  d["text_settings"] = text_desc(s.text_settings);
  return d;
}

// Each geometry becomes (page box, media box, initial doctop, force crop). The two boxes use
// different vertical fields, top and bottom against y0 and y1, so their numbers cannot be compared
// directly.
py::list geometries_desc(py::object value) {
  py::list out;
  for (const table::PageGeometry& g : parse_page_geometries(value)) {
    const table::BBox& a = g.page_bbox;
    const Rect& m = g.mediabox;
    out.append(py::make_tuple(box_tuple(a.x0, a.top, a.x1, a.bottom),
                              box_tuple(m.x0, m.y0, m.x1, m.y1), g.initial_doctop, g.force_crop));
  }
  return out;
}

py::tuple page_objects_desc(py::object objects, double initial_doctop) {
  // The text of a char is only a handle into this arena, so the arena has to outlive the loop that
  // resolves the handles. The Python strings made there are copies and no longer depend on it.
  PageArena arena;
  const PageObjects page = page_objects_from_py(objects, initial_doctop, arena);
  py::list chars;
  for (const table::CharObj& c : page.chars) {
    py::dict d;
    d["text"] = py::str(std::string(arena.resolve(c.text)));
    d["x0"] = c.x0;
    d["x1"] = c.x1;
    d["top"] = c.top;
    d["bottom"] = c.bottom;
    d["doctop"] = c.doctop;
    d["width"] = c.width;
    d["height"] = c.height;
    d["size"] = c.size;
    d["upright"] = c.upright;
    chars.append(d);
  }
  py::list edges;
  for (const table::EdgeObj& e : page.edges) edges.append(edge_dict(e));
  return py::make_tuple(chars, edges);
}

py::list points_desc(py::object value) {
  py::list out;
  for (const Point& p : points_from_obj(value)) out.append(py::make_tuple(p.x, p.y));
  return out;
}

// A PyTableStream whose page i takes `seconds[i]` on one of `threads` workers and has no
// tables. A real page is not interrupted once begun; these stand for a run of pages still to
// come, so they end early when the stream is cancelled.
py::object timed_table_stream(py::handle seconds, std::size_t threads) {
  std::vector<double> listed;
  // The durations are copied into C++ values up front, so the workers never touch Python objects
  // while they run.
  for_each_item(seconds, [&](py::handle item) { listed.push_back(arg<double>(item, "seconds")); });
  // The stream's pipeline, known only once the workers have started: guarded, since they read
  // it while it is set.
  struct Pipeline {
    std::mutex mutex;
    // Held weakly, so that the job, which shares this record, does not keep the pipeline alive
    // through it.
    std::weak_ptr<ResultPipeline<PageTables>> stream;

    bool cancelled() {
      std::lock_guard lock(mutex);
      // lock() gives null both before the pipeline has been set and after it is gone; either way
      // the answer is not cancelled.
      std::shared_ptr<ResultPipeline<PageTables>> run = stream.lock();
      return run && run->cancelled();
    }
  };
  // Both are shared pointers because the job runs on worker threads and may still be running after
  // this function has returned.
  auto pipeline = std::make_shared<Pipeline>();
  auto durations = std::make_shared<const std::vector<double>>(std::move(listed));
  PositionJob<PageTables> job = [pipeline, durations](PageArena&,
                                                      std::size_t position) -> Result<PageTables> {
    // The time is counted from the moment a worker starts the page, not from the creation of the
    // stream. With one thread, durations of 0.1 and 0.2 therefore add up to about 0.3 seconds.
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>((*durations)[position]);
    // Waits in steps of 5 ms so that a cancel is noticed soon: a page of 0.02 seconds checks about
    // four times. A duration of 0 or less skips the loop.
    while (std::chrono::steady_clock::now() < end) {
      if (pipeline->cancelled()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A page cut short by a cancel also returns an empty result and not an error.
    return PageTables();
  };
  // Pages are taken in their natural order, 0 to n - 1, so a page's number and its position are
  // the same index into the durations.
  std::vector<std::size_t> order(durations->size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  Result<TableStream> stream = start_ordered_stream<PageTables>(std::move(order), threads, job);
  if (!stream) raise_value(stream.error().message());
  {
    // Workers may already be inside cancelled() at this point, hence the lock. The pipeline is set
    // before the stream is returned, so Python cannot cancel a stream whose pages do not know it
    // yet.
    std::lock_guard lock(pipeline->mutex);
    pipeline->stream = stream->pipeline();
  }
  // The unique_ptr hands ownership to the Python object, which then controls how long the stream
  // lives.
  return py::cast(std::make_unique<PyTableStream>(std::move(*stream)));
}

}  // namespace

void add_table_hooks(py::module_& hooks) {
  hooks.def("parse_table_settings", &settings_desc, py::arg("table_settings") = py::none());
  hooks.def("parse_page_geometries", &geometries_desc, py::arg("geometries"));
  // The label is taken by value, so the C string passed on stays valid for the whole call.
  hooks.def("parse_bbox", [](py::object v, std::string label) {
    const auto b = parse_bbox(v, label.c_str());
    return box_tuple(b[0], b[1], b[2], b[3]);
  });
  hooks.def("page_objects", &page_objects_desc, py::arg("objects"),
            py::arg("initial_doctop") = 0.0);
  hooks.def("points_from_obj", &points_desc, py::arg("value"));
  hooks.def("timed_table_stream", &timed_table_stream, py::arg("seconds"),
            py::arg("threads") = 1);
}

}  // namespace kordune::python::testing
