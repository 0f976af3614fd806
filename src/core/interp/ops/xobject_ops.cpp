/*
 * Classifies XObject streams and gathers what running a form needs: its box, matrix, resources and
 * content. prepare_form asks the form stack for admission first, reads the box before decoding,
 * and charges the stack only once the content is there, so a form turned away early costs no
 * decoding. snapshot_state sets the interpreter's state aside and leaves a fresh one in its place.
 * Progress lines go to stderr when an environment variable asks for them.
 */
#include "core/interp/ops/xobject_ops.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/document/pdf_document.h"
#include "core/interp/xobject_loading.h"

namespace kordune::ops {
namespace {

constexpr const char* kTraceVariable = "KORDUNE_DEBUG_XOBJ";

// Read anew at each call, not cached; only the exact value "1" turns tracing on.
bool tracing() {
  const char* value = std::getenv(kTraceVariable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The first `count` elements of an array value, when they are all numbers.
template <std::size_t count>
std::optional<std::array<double, count>> leading_numbers(const PDFObject* value) {
  const PDFObject::Array* items = value ? value->array_if() : nullptr;
  // A longer array is accepted and its tail ignored, but one non-number among the first `count`
  // elements rejects the whole value.
  if (items == nullptr || items->size() < count) return std::nullopt;
  std::array<double, count> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<double> n = (*items)[i].number_if();
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  return numbers;
}

// The form's content: decoded through the document, or without one as the stream holds it.
std::optional<std::vector<std::uint8_t>> form_content(const PDFStream& stream,
                                                      const PDFDocument* doc) {
  if (doc != nullptr) {
    auto decoded = doc->decode_stream(stream);
    // A failed decode gives none; there is no fall back to the undecoded bytes.
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  // Data the stream already holds is preferred to its raw bytes.
  if (stream.data) return *stream.data;
  const std::span<const std::uint8_t> raw = stream.get_rawdata();
  return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

}  // namespace

std::string escape_trace_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    // Plain char may be signed, and then a byte such as 0xE9 would compare as negative and be
    // formatted wrongly.
    const auto byte = static_cast<unsigned char>(c);
    // Doubling the backslash keeps the output unambiguous: a newline byte becomes \x0a, while a
    // name that spells out those four characters gets two backslashes.
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += fmt::format("\\x{:02x}", byte);
    }
  }
  return out;
}

void trace_xobject(std::string_view message, std::string_view name, std::string_view tail) {
  // Skips escaping and formatting when tracing is off; a tail the caller formats is still built
  // before the call.
  if (!tracing()) return;
  const std::string line = fmt::format("{}{}{}\n", message, escape_trace_name(name), tail);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The four numbers are kept in the order given, without sorting the corners.
std::optional<Rect> parse_bbox(const PDFObject* value) {
  const auto n = leading_numbers<4>(value);
  if (!n) return std::nullopt;
  return Rect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

Matrix parse_matrix(const PDFObject* value) {
  const auto n = leading_numbers<6>(value);
  // Unlike the box, an absent or malformed matrix is no failure.
  if (!n) return Matrix::identity();
  return Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
}

// Tests only that the required entries are present. A form with a malformed BBox is still a Form
// here and is turned down later by prepare_form.
XObjectKind xobject_kind(const PDFStream& stream) {
  const PDFObject* subtype = stream.get("Subtype");
  if (subtype == nullptr) return XObjectKind::Other;
  if (subtype->is_name("Image") && stream.get("Width") && stream.get("Height")) {
    return XObjectKind::Image;
  }
  if (subtype->is_name("Form") && stream.get("BBox")) return XObjectKind::Form;
  return XObjectKind::Other;
}

std::optional<FormRun> prepare_form(InterpreterContext& cx, std::string_view name,
                                    const PDFStream& stream) {
  const FormIdentity identity = FormIdentity::of(stream);
  if (!cx.xobj_stack.admits(identity)) {
    trace_xobject("Skip recursive Form XObject: ", name);
    return std::nullopt;
  }
  trace_xobject("Do Form XObject: ", name);
  const std::optional<Rect> bbox = parse_bbox(stream.get("BBox"));
  if (!bbox) return std::nullopt;
  FormRun run{identity,
              FigureBox{bbox->x0, bbox->y0, bbox->x1 - bbox->x0, bbox->y1 - bbox->y0},
              parse_matrix(stream.get("Matrix")),
              {},
              {},
              {}};
  const PDFObject* resources = stream.get("Resources");
  // Without resources of its own the form keeps the empty values set above for both resource
  // fields.
  if (const std::optional<SharedDict> own = resolve_resources(resources, cx.doc)) {
    run.resources = *own;
    run.resources_objid = resources_objid(resources);
  }
  std::optional<std::vector<std::uint8_t>> content = form_content(stream, cx.doc);
  if (!content) {
    trace_xobject("Do Form XObject: ", name, " decode failed");
    return std::nullopt;
  }
  run.content = std::move(*content);
  trace_xobject("Do Form XObject: ", name, fmt::format(" data len {}", run.content.size()));
  // Charged by the size of the content obtained, and only on success, so a refused or undecodable
  // form adds nothing.
  cx.xobj_stack.charge(run.content.size());
  return run;
}

InterpreterState snapshot_state(InterpreterContext& cx) {
  // The old state is moved out, not copied: afterwards cx.state is a default one, and the returned
  // value is what a caller needs to restore the old.
  return std::exchange(cx.state, InterpreterState{});
}

}  // namespace kordune::ops
