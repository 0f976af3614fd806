// Test doubles of the page interpreter's devices. RecordingDevice logs every call as one short
// line, so expectations read like the calls they describe:
//   begin_page 7 [0 0 612 792] (1 0 0 1 0 0)
//   set_ctm (2 0 0 2 0 0)
//   paint_path stroke fill evenodd [m 1 2, l 3 4, c 1 2 3 4 5 6, h]
// ProbeDouble reacts only to set_ctm and paint_path, as the ruling-line probe does.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interp/page_interpreter.h"
#include "core/interp/pdf_device.h"
#include "core/interp/resource_manager.h"

namespace kordune::interp_test {

// Shortest form, with negative zero written as 0.
inline std::string num(double v) { return fmt::format("{}", v == 0.0 ? 0.0 : v); }

inline std::string matrix_text(const Matrix& m) {
  return fmt::format("({} {} {} {} {} {})", num(m.a), num(m.b), num(m.c), num(m.d), num(m.e),
                     num(m.f));
}

inline std::string segment_text(const PathSegment& s) {
  if (const auto* m = s.get_if<PathSegment::MoveTo>()) return "m " + num(m->x) + " " + num(m->y);
  if (const auto* l = s.get_if<PathSegment::LineTo>()) return "l " + num(l->x) + " " + num(l->y);
  if (const auto* c = s.get_if<PathSegment::CurveTo>()) {
    return fmt::format("c {} {} {} {} {} {}", num(c->x1), num(c->y1), num(c->x2), num(c->y2),
                       num(c->x3), num(c->y3));
  }
  return "h";
}

inline std::string path_text(std::span<const PathSegment> path) {
  std::string out = "[";
  for (const PathSegment& s : path) {
    if (out.size() > 1) out += ", ";
    out += segment_text(s);
  }
  return out + "]";
}

inline std::string props_text(const PDFStackValue::Dict* props) {
  return props ? " " + PDFStackValue::dict(*props).debug() : "";
}

// The dash pattern as plain values, for comparisons.
inline std::optional<std::pair<std::vector<double>, double>> dash_values(
    const PDFGraphicState& gs) {
  if (!gs.dash) return std::nullopt;
  return std::make_pair(gs.dash->first.get(), gs.dash->second);
}

class RecordingDevice : public PDFDevice {
 public:
  void set_ctm(const Matrix& ctm) { log.push_back("set_ctm " + matrix_text(ctm)); }
  void begin_page(std::uint32_t pageid, const Rect& box, const Matrix& ctm) {
    log.push_back(fmt::format("begin_page {} [{} {} {} {}] {}", pageid, num(box.x0), num(box.y0),
                              num(box.x1), num(box.y1), matrix_text(ctm)));
  }
  void end_page(std::uint32_t pageid) { log.push_back(fmt::format("end_page {}", pageid)); }
  void begin_figure(std::string_view name, const FigureBox& box, const Matrix& matrix) {
    log.push_back(fmt::format("begin_figure {} [{} {} {} {}] {}", name, num(box.x), num(box.y),
                              num(box.width), num(box.height), matrix_text(matrix)));
  }
  void end_figure(std::string_view name) { log.push_back(fmt::format("end_figure {}", name)); }
  void paint_path(const PDFGraphicState& gs, bool stroke, bool fill, bool evenodd,
                  std::span<const PathSegment> path) {
    std::string flags;
    if (stroke) flags += " stroke";
    if (fill) flags += " fill";
    if (evenodd) flags += " evenodd";
    log.push_back("paint_path" + flags + " " + path_text(path));
    painted_states.push_back(gs);
  }
  void render_image(std::string_view name, const PDFStream&) {
    log.push_back(fmt::format("render_image {}", name));
  }
  void render_string(PDFTextState&, std::span<const PDFTextSeqItem> seq, const PDFColorSpace& ncs,
                     const PDFGraphicState&) {
    std::string items;
    for (const PDFTextSeqItem& item : seq) {
      if (!items.empty()) items += ", ";
      items += item.number_if() ? num(*item.number_if()) : "(" + *item.bytes_if() + ")";
    }
    log.push_back(fmt::format("render_string [{}] {}", items, ncs.name));
  }
  void begin_tag(const PSLiteral& tag, const PDFStackValue::Dict* props) {
    log.push_back("begin_tag " + tag.name + props_text(props));
  }
  void end_tag() { log.push_back("end_tag"); }
  void do_tag(const PSLiteral& tag, const PDFStackValue::Dict* props) {
    log.push_back("do_tag " + tag.name + props_text(props));
  }

  std::vector<std::string> log;
  // The graphic state handed to each paint_path, in order.
  std::vector<PDFGraphicState> painted_states;
};

// Notes whether any painted path holds a line or a curve; every other call keeps the no-op.
class ProbeDouble : public PDFDevice {
 public:
  void set_ctm(const Matrix& ctm) {
    this->ctm = ctm;
    ++set_ctm_calls;
  }
  void paint_path(const PDFGraphicState&, bool, bool, bool, std::span<const PathSegment> path) {
    ++paint_path_calls;
    if (found) return;
    for (const PathSegment& s : path) {
      const auto kind = s.kind();
      if (kind == PathSegment::Kind::LineTo || kind == PathSegment::Kind::CurveTo) found = true;
    }
  }

  Matrix ctm;
  int set_ctm_calls = 0;
  int paint_path_calls = 0;
  bool found = false;
};

inline std::vector<std::vector<std::uint8_t>> streams_of(std::vector<std::string_view> parts) {
  std::vector<std::vector<std::uint8_t>> streams;
  for (std::string_view part : parts) streams.emplace_back(part.begin(), part.end());
  return streams;
}

// An interpreter over a RecordingDevice, set up as for a page with the identity matrix; the log
// starts empty (without the set_ctm of the set-up).
class Interp {
 public:
  explicit Interp(InterpreterLimits limits = {}) : interp(manager, device, limits) {
    interp.init_state(Matrix::identity());
    device.log.clear();
  }
  // Runs `content` and returns the calls it made.
  std::vector<std::string> run(std::string_view content) {
    device.log.clear();
    interp.execute(streams_of({content}));
    return device.log;
  }
  InterpreterState& state() { return interp.state; }

  PDFResourceManager manager{true};
  RecordingDevice device;
  PDFPageInterpreter<RecordingDevice> interp;
};

}  // namespace kordune::interp_test
