// The "Do" operator: an image XObject becomes a one-unit figure holding the image; a form XObject
// runs inside a figure, with its own resources, under its matrix, from a fresh drawing state,
// and leaves the caller's state exactly as it was.
//
// Forms are guarded by the interpreter's FormChain (a form already running further out, too deep
// a nesting, or exhausted budgets skip the form). With KORDUNE_DEBUG_XOBJ set to "1" the handler
// traces its steps on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interp/form_chain.h"
#include "core/interp/interpreter_state.h"
#include "core/interp/pdf_device.h"
#include "core/interp/resource_loader.h"
#include "core/interp/xobject_loading.h"
#include "core/model/object.h"
#include "core/model/shared_dict.h"
#include "core/utils/geometry.h"

namespace kordune::ops {

// Writes `message`, the name (bytes outside printable ASCII, and the backslash, escaped as \xNN
// and \\) and `tail` as one line on standard error, when KORDUNE_DEBUG_XOBJ is exactly "1" at
// this moment.
void trace_xobject(std::string_view message, std::string_view name, std::string_view tail = {});
// The name as the trace writes it.
std::string escape_trace_name(std::string_view name);

// A box array: at least four elements, the first four numbers; none otherwise.
std::optional<Rect> parse_bbox(const PDFObject* value);
// A matrix array: at least six elements, the first six numbers; the identity otherwise.
Matrix parse_matrix(const PDFObject* value);

enum class XObjectKind { Other, Image, Form };
// An Image with Width and Height entries, a Form with a BBox entry, or neither.
XObjectKind xobject_kind(const PDFStream& stream);

// Everything a form needs to run, gathered before the caller's state is put aside.
struct FormRun {
  FormIdentity identity;
  FigureBox box;
  Matrix matrix;
  // The form's own resources, and their object number when they are an indirect object; none
  // when it runs with the resources in force.
  std::optional<SharedDict> resources;
  std::optional<std::uint32_t> resources_objid;
  std::vector<std::uint8_t> content;
};

// Checks the form against the chain and reads its box, matrix, resources and content, tracing
// as it goes; none when the form is skipped.
std::optional<FormRun> prepare_form(InterpreterContext& cx, std::string_view name,
                                    const PDFStream& stream);

// Takes the whole state out of the interpreter, which is left with an empty one.
InterpreterState snapshot_state(InterpreterContext& cx);

// Puts a snapshot back and tells the device the restored matrix.
template <class Interp>
void restore_state(Interp& in, InterpreterState saved) {
  in.state = std::move(saved);
  in.device().set_ctm(in.state.ctm);
}

template <class Interp>
void run_form(Interp& in, std::string_view name, FormRun run) {
  InterpreterState saved = snapshot_state(in);
  in.xobj_stack.enter(run.identity);
  in.device().begin_figure(name, run.box, run.matrix);
  const Matrix ctm = mult_matrix(run.matrix, saved.ctm);
  const bool own_resources = run.resources.has_value();
  if (own_resources) {
    in.xobj_stack.charge(
        load_resources(in, std::move(*run.resources), run.resources_objid, in.doc));
  } else {
    // The resources in force would load into the very maps the caller has: lend them.
    in.state.resources = std::move(saved.resources);
    in.state.fontmap = std::move(saved.fontmap);
    in.state.xobjmap = std::move(saved.xobjmap);
    in.state.unusable_xobjects = std::move(saved.unusable_xobjects);
    in.state.xobject_dictionary = std::move(saved.xobject_dictionary);
  }
  in.init_state(ctm);
  std::vector<std::vector<std::uint8_t>> streams;
  streams.push_back(std::move(run.content));
  in.execute(std::move(streams));
  in.device().end_figure(name);
  if (!own_resources) {
    saved.resources = std::move(in.state.resources);
    saved.fontmap = std::move(in.state.fontmap);
    saved.xobjmap = std::move(in.state.xobjmap);
    saved.unusable_xobjects = std::move(in.state.unusable_xobjects);
    saved.xobject_dictionary = std::move(in.state.xobject_dictionary);
  }
  in.xobj_stack.leave();
  restore_state(in, std::move(saved));
}

// "Do".
template <class Interp>
void do_Do(Interp& in) {
  const std::optional<std::string> name = in.operands.pop_name();
  if (!name) return;
  trace_xobject("Do XObject: ", *name);
  const PDFStream* found = find_xobject(in.state, *name, in.doc);
  if (found == nullptr) {
    if (auto key = in.state.resource_names.key_for("XObject", *name, in.state.resources, in.doc)) {
      found = find_xobject(in.state, *key, in.doc);
    }
  }
  if (found == nullptr) return;
  const PDFStream& stream = *found;
  switch (xobject_kind(stream)) {
    case XObjectKind::Image:
      in.device().begin_figure(*name, FigureBox{0.0, 0.0, 1.0, 1.0}, Matrix::identity());
      in.device().render_image(*name, stream);
      in.device().end_figure(*name);
      break;
    case XObjectKind::Form:
      if (std::optional<FormRun> run = prepare_form(in, *name, stream)) {
        run_form(in, *name, std::move(*run));
      }
      break;
    case XObjectKind::Other:
      break;
  }
}

}  // namespace kordune::ops
