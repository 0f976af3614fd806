// PDFPageInterpreter: runs a page's content streams against a device.
//
// The interpreter is a template over its device (see pdf_device.h): each device type gets its
// own compiled interpreter, device calls are direct, and operations a device leaves at their
// no-op default compile to nothing. The state every handler works on, and the handlers that
// need no device (ops/*.h), are device-independent and compiled once.
//
// One interpreter serves one page job on one thread: build it, call process_page, read the
// result from the device, drop it.
#pragma once

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/document/pdf_page.h"
#include "core/interp/content_parser.h"
#include "core/interp/interpreter_state.h"
#include "core/interp/ops/color_ops.h"
#include "core/interp/ops/graphics_state_ops.h"
#include "core/interp/ops/inline_image.h"
#include "core/interp/ops/marked_content.h"
#include "core/interp/ops/path_ops.h"
#include "core/interp/ops/text_ops.h"
#include "core/interp/ops/xobject_ops.h"
#include "core/interp/page_matrix.h"
#include "core/interp/page_out_of_memory.h"
#include "core/interp/pdf_device.h"
#include "core/interp/resource_loader.h"

namespace kordune {

template <PdfDeviceType Device>
class PDFPageInterpreter : public InterpreterContext {
 public:
  // Both are borrowed for the interpreter's life. Calls nothing on the device.
  PDFPageInterpreter(PDFResourceManager& rsrcmgr, Device& device, InterpreterLimits limits = {})
      : InterpreterContext(rsrcmgr, limits), device_(device) {}

  Device& device() { return device_; }

  // Runs one page: begin_page with the page matrix, the page's resources, a fresh state, its
  // content streams (the page's own, else decoded through `doc`, else none), end_page. `doc`
  // may be null; it is borrowed and stays in `doc` after the call. Bad content is absorbed;
  // the failures are running out of memory and being told to stop (DecodeError "the call was
  // stopped", with no end_page), after which the device is left mid-page and its result must
  // not be used.
  Result<void> process_page(const PDFPage& page, const PDFDocument* doc);

  // The resources in force for the content that runs next.
  void init_resources(const Dict& resources, const PDFDocument* document) {
    load_resources(*this, SharedDict(resources), std::nullopt, document);
  }

  // A fresh drawing state under `ctm` (sent to the device's set_ctm): no saved states, fresh
  // text and graphic states, no path, no current point.
  void init_state(const Matrix& ctm);

  // Interprets the streams as one content stream, in order. The state after the run stays as
  // the content left it (an unpainted path, unmatched saves). Reentrant: a handler may run a
  // nested content stream (a form) after taking its own operands, since a run starts by
  // emptying the operand stack and the caller's operands are emptied after its operator anyway.
  // Once the work on this thread is told to stop (stop_flag.h), every run ends early, and the
  // page must not be used.
  void execute(std::vector<std::vector<std::uint8_t>> streams);
  // The same over shared segments (a segment may appear several times).
  void execute_segments(std::vector<SharedBytes> segments);

  // Runs the handler of one operator on the operands collected before it.
  void dispatch_operator(const Keyword& keyword);

  SavedGraphicsState get_current_state() const { return ops::get_current_state(*this); }
  // Makes `saved` the current matrix, text state and graphic state, and tells the device.
  void set_current_state(SavedGraphicsState saved);
  // Hands the current path (possibly empty) to the device, then discards it.
  void paint_path(bool stroke, bool fill, bool evenodd);

  void do_q();
  void do_Q();
  void do_cm();

 private:
  Device& device_;
};

template <PdfDeviceType Device>
Result<void> PDFPageInterpreter<Device>::process_page(const PDFPage& page,
                                                      const PDFDocument* document) {
  doc = document;
  // The stop flag of the work this page is part of.
  stop_poll = StopPoll();
  // An allocation failure anywhere in the page (a huge path, a font, the device's records)
  // becomes this page's error instead of ending the process.
  try {
    const Rect mediabox = page_mediabox(page);
    const Matrix ctm = page_matrix(mediabox, page.rotate, page.user_unit);
    device_.begin_page(page.pageid, mediabox, ctm);
    load_resources(*this, page.resources, resources_objid(page.attrs.get("Resources")), doc);
    init_state(ctm);
    std::vector<SharedBytes> segments;
    if (!page.contents.empty()) {
      segments.reserve(page.contents.size());
      for (const auto& stream : page.contents) segments.push_back(SharedBytes::copy_of(stream));
    } else if (doc) {
      segments = PDFPage::load_content_segments(page.attrs, *doc);
    }
    execute_segments(std::move(segments));
    // A stopped page is not finished: the device gets no end of page to analyse.
    if (stop_poll.stopped()) return fail(page_stopped_error());
    device_.end_page(page.pageid);
  } catch (const std::bad_alloc&) {
    return fail(page_out_of_memory_error());
  }
  return {};
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::init_state(const Matrix& ctm) {
  state.gstack.clear();
  state.ctm = ctm;
  device_.set_ctm(state.ctm);
  state.textstate = PDFTextState();
  state.graphicstate = PDFGraphicState();
  state.curpath.clear();
  state.current_point.reset();
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::execute(std::vector<std::vector<std::uint8_t>> streams) {
  std::vector<SharedBytes> segments;
  segments.reserve(streams.size());
  for (auto& stream : streams) segments.push_back(SharedBytes::from_vector(std::move(stream)));
  execute_segments(std::move(segments));
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::execute_segments(std::vector<SharedBytes> segments) {
  if (segments.empty()) return;
  PDFContentParser parser(std::move(segments));
  operands.clear();
  while (!stop_poll.step()) {
    std::optional<ContentToken> token = parser.next();
    if (!token) break;
    if (PSToken* operand = token->operand_if()) {
      operands.push(std::move(*operand));
    } else if (const Keyword* keyword = token->keyword_if()) {
      dispatch_operator(*keyword);
      operands.clear();
    } else if (InlineImage* image = token->inline_image_if()) {
      // The operands before an inline image are dropped as after an operator.
      ops::do_inline_image(*this, device_, std::move(*image));
      operands.clear();
    }
  }
  operands.clear();
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::set_current_state(SavedGraphicsState saved) {
  state.ctm = saved.ctm;
  state.textstate = std::move(saved.textstate);
  state.graphicstate = std::move(saved.graphicstate);
  device_.set_ctm(state.ctm);
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::paint_path(bool stroke, bool fill, bool evenodd) {
  device_.paint_path(state.graphicstate, stroke, fill, evenodd, state.curpath);
  state.curpath.clear();
  state.current_point.reset();
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::do_q() {
  state.gstack.push(get_current_state(), limits);
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::do_Q() {
  if (auto saved = state.gstack.pop()) set_current_state(std::move(*saved));
}

template <PdfDeviceType Device>
void PDFPageInterpreter<Device>::do_cm() {
  if (const auto m = operands.pop_matrix()) {
    state.ctm = mult_matrix(*m, state.ctm);
    device_.set_ctm(state.ctm);
  }
}

}  // namespace kordune

#include "core/interp/page_interpreter_dispatch.inl"
