/*
 * Turns operands into changes of the graphic state's two colour spaces and two colours. The
 * operators are thin wrappers that hand one pair of fields to a shared setter: scs with scolor for
 * stroking, ncs with ncolor for the rest. Space names go through lookup_colorspace, which tries
 * the predefined table and then the resources, where space_of reduces a definition to a family
 * name and a component count. Colours are built from numbers still on the operand stack, so a
 * setter must run before the operands are cleared. A setter that gets no usable result leaves its
 * fields as they were.
 */
#include "core/interp/ops/color_ops.h"

#include <utility>

#include "core/interp/detail/resolved_value.h"
#include "core/interp/operand_stack.h"

namespace kordune::ops {
namespace {

using interp_detail::ResolvedValue;

constexpr std::string_view kPattern = "Pattern";

// Dereferences the lookup unchecked, so pass only names the predefined table is sure to hold; the
// callers here pass the three device families.
PDFColorSpace predefined(std::string_view name) { return *lookup_predefined_colorspace(name); }

// The component count of a family the predefined table lacks, read from the space's array.
std::optional<std::size_t> components_of(std::string_view family, const PDFObject::Array& spec,
                                         const PDFDocument* doc) {
  // Both families handled below keep what they need in the second element, so a shorter array
  // gives no count.
  if (spec.size() < 2) return std::nullopt;
  const ResolvedValue operand(spec[1], doc);
  if (family == "ICCBased") {
    // The profile stream's N.
    const PDFStream* profile = operand.stream();
    const PDFObject* n = profile ? profile->get("N") : nullptr;
    const std::int64_t* count = n ? n->int_if() : nullptr;
    // Zero and negative values are refused before the cast to an unsigned size, where -1 would
    // become a huge count.
    if (count && *count > 0) return static_cast<std::size_t>(*count);
    return std::nullopt;
  }
  if (family == "DeviceN") {
    // One component per colorant name.
    const PDFObject::Array* names = operand.array();
    // A list of two colorant names gives 2; an empty list falls through to no count.
    if (names && !names->empty()) return names->size();
  }
  return std::nullopt;
}

// Accepts a bare name, which must be predefined, or an array headed by a family name. The result
// carries the family, not the name the resources use: an ICCBased array whose profile has N 3
// becomes {"ICCBased", 3}.
std::optional<PDFColorSpace> space_of(const PDFObject& definition, const PDFDocument* doc) {
  const ResolvedValue resolved(definition, doc);
  const PDFObject* value = resolved.get();
  if (value == nullptr) return std::nullopt;
  if (const std::string* name = value->name_if()) {
    if (const PDFColorSpace* space = lookup_predefined_colorspace(*name)) return *space;
    return std::nullopt;
  }
  const PDFObject::Array* spec = value->array_if();
  if (spec == nullptr || spec->empty()) return std::nullopt;
  const std::string* family = spec->front().name_if();
  if (family == nullptr) return std::nullopt;
  // For a family the table holds, the table's entry is used and the rest of the array is not read.
  if (const PDFColorSpace* space = lookup_predefined_colorspace(*family)) return *space;
  if (auto count = components_of(*family, *spec, doc)) return PDFColorSpace{*family, *count};
  return std::nullopt;
}

// The operand is consumed even when it is not a name or names no known space; in both cases
// `target` keeps its value.
void set_space(InterpreterContext& cx, PDFColorSpace& target) {
  const std::optional<std::string> name = cx.operands.pop_name();
  if (!name) return;
  if (auto space = lookup_colorspace(cx, *name)) target = std::move(*space);
}

// The colour rule of "SC", "SCN", "sc" and "scn" for the space `space` and its colour.
void set_color(InterpreterContext& cx, const PDFColorSpace& space, Color& color) {
  OperandStack& operands = cx.operands;
  if (space.name != kPattern) {
    // Parsing reads the stack without popping, so the numbers stay there for the caller to clear.
    // The component count of `space` is not consulted.
    if (auto parsed = parse_color_components(operands)) color = std::move(*parsed);
    return;
  }
  const PSToken* top = operands.peek();
  // Only a literal name counts as a pattern here; pop_name would also accept a keyword.
  if (top == nullptr || top->literal_if() == nullptr) return;
  // Copied before the pop, because the pointer from peek is borrowed only until the stack changes.
  std::string pattern = *top->literal_if();
  (void)operands.pop();
  // What lies below the name decides the kind: "/P1 scn" is a coloured pattern, "0.2 0.4 0.6 /P1
  // scn" an uncoloured one with an RGB base. Two numbers below it give no base, and the colour
  // stays.
  if (operands.empty()) {
    color = Color::pattern_colored(std::move(pattern));
  } else if (auto base = parse_color_components(operands)) {
    color = Color::pattern_uncolored(std::move(*base), std::move(pattern));
  }
}

void set_gray(InterpreterContext& cx, PDFColorSpace& space, Color& color) {
  // A non-number changes neither field, unlike the RGB and CMYK setters, which read it as 0.
  if (const auto gray = cx.operands.pop_number()) {
    space = predefined("DeviceGray");
    color = Color::gray(*gray);
  }
}

void set_rgb(InterpreterContext& cx, PDFColorSpace& space, Color& color) {
  OperandStack& operands = cx.operands;
  if (operands.size() < 3) return;
  // Operands come off last first, hence blue before red. Extra operands below are ignored: "9 0.1
  // 0.2 0.3 rg" uses only the last three.
  const double b = operands.pop_number_or_zero();
  const double g = operands.pop_number_or_zero();
  const double r = operands.pop_number_or_zero();
  space = predefined("DeviceRGB");
  color = Color::rgb(r, g, b);
}

void set_cmyk(InterpreterContext& cx, PDFColorSpace& space, Color& color) {
  OperandStack& operands = cx.operands;
  if (operands.size() < 4) return;
  const double k = operands.pop_number_or_zero();
  const double y = operands.pop_number_or_zero();
  const double m = operands.pop_number_or_zero();
  const double c = operands.pop_number_or_zero();
  space = predefined("DeviceCMYK");
  color = Color::cmyk(c, m, y, k);
}

}  // namespace

// The count covers every number on the stack while only the first four are kept, so five numbers
// reach the default case instead of passing as CMYK. Operands of other kinds are not counted.
std::optional<Color> parse_color_components(const OperandStack& operands) {
  const NumberRun numbers = operands.numbers();
  const auto& v = numbers.first;
  switch (numbers.count) {
    case 1:
      return Color::gray(v[0]);
    case 3:
      return Color::rgb(v[0], v[1], v[2]);
    case 4:
      return Color::cmyk(v[0], v[1], v[2], v[3]);
    default:
      return std::nullopt;
  }
}

std::optional<PDFColorSpace> lookup_colorspace(InterpreterContext& cx, std::string_view name) {
  // Predefined names win, so a resource entry with the same name is not reached.
  if (const PDFColorSpace* space = lookup_predefined_colorspace(name)) return *space;
  const PDFObject* table = cx.state.resources.get("ColorSpace");
  if (table == nullptr) return std::nullopt;
  const ResolvedValue spaces(*table, cx.doc);
  if (spaces.dict() == nullptr) return std::nullopt;
  const PDFObject* definition = spaces.dict()->get(name);
  // The name as written is tried first; only when the dictionary lacks it is resource_names asked
  // for a key to look up instead.
  if (definition == nullptr) {
    if (auto key =
            cx.state.resource_names.key_for("ColorSpace", name, cx.state.resources, cx.doc)) {
      definition = spaces.dict()->get(*key);
    }
  }
  if (definition == nullptr) return std::nullopt;
  return space_of(*definition, cx.doc);
}

void do_CS(InterpreterContext& cx) { set_space(cx, cx.state.graphicstate.scs); }
void do_cs(InterpreterContext& cx) { set_space(cx, cx.state.graphicstate.ncs); }

void do_SC(InterpreterContext& cx) {
  set_color(cx, cx.state.graphicstate.scs, cx.state.graphicstate.scolor);
}
void do_sc(InterpreterContext& cx) {
  set_color(cx, cx.state.graphicstate.ncs, cx.state.graphicstate.ncolor);
}

void do_G(InterpreterContext& cx) {
  set_gray(cx, cx.state.graphicstate.scs, cx.state.graphicstate.scolor);
}
void do_g(InterpreterContext& cx) {
  set_gray(cx, cx.state.graphicstate.ncs, cx.state.graphicstate.ncolor);
}
void do_RG(InterpreterContext& cx) {
  set_rgb(cx, cx.state.graphicstate.scs, cx.state.graphicstate.scolor);
}
void do_rg(InterpreterContext& cx) {
  set_rgb(cx, cx.state.graphicstate.ncs, cx.state.graphicstate.ncolor);
}
void do_K(InterpreterContext& cx) {
  set_cmyk(cx, cx.state.graphicstate.scs, cx.state.graphicstate.scolor);
}
void do_k(InterpreterContext& cx) {
  set_cmyk(cx, cx.state.graphicstate.ncs, cx.state.graphicstate.ncolor);
}

}  // namespace kordune::ops
