/*
 * Keeps saved graphics states in a stack whose heap use is accounted for entry by entry. A push
 * measures what the new state holds beyond the entry beneath it, refuses the save if depth or
 * bytes would pass the limits, and otherwise records that amount next to the state. A pop gives
 * back the newest state and subtracts the recorded amount, so nothing is measured twice. Refused
 * saves leave just a count, which later pops use up before they touch a real entry.
 */
#include "core/interp/graphics_state_stack.h"

#include <algorithm>
#include <string>

namespace kordune {
namespace {

// What a colour space's name holds on the heap: nothing for the short names of the predefined
// spaces, which strings keep inline.
std::size_t name_heap_bytes(const std::string& name) {
  // A name of 15 characters counts as 0 bytes, one of 16 as 16.
  constexpr std::size_t kInlineChars = 15;
  return name.size() > kInlineChars ? name.size() : 0;
}

template <class T>
bool same_block(const SharedValue<T>& value, const SharedValue<T>* below) {
  // Compares the identity of the shared block, not its contents: equal values held in separate
  // blocks take memory twice and are counted twice.
  return below != nullptr && value.identity() == below->identity();
}

// The bytes of a pattern's name and base that `below` (the same colour of the state saved just
// before) does not already hold.
std::size_t color_bytes(const Color& color, const Color* below) {
  if (const auto* p = color.get_if<Color::PatternColored>()) {
    const auto* q = below ? below->get_if<Color::PatternColored>() : nullptr;
    return same_block(p->name, q ? &q->name : nullptr) ? 0 : p->name->size();
  }
  std::size_t bytes = 0;
  const auto* p = color.get_if<Color::PatternUncolored>();
  const auto* q = below ? below->get_if<Color::PatternUncolored>() : nullptr;
  if (p == nullptr) return 0;
  if (!same_block(p->name, q ? &q->name : nullptr)) bytes += p->name->size();
  // The same base object below means its whole nested chain was already counted there.
  if (q != nullptr && p->base == q->base) return bytes;
  // A base of its own, with the names of any patterns nested in it.
  for (const Color* base = p->base.get(); base != nullptr;) {
    bytes += sizeof(Color);
    if (const auto* nested = base->get_if<Color::PatternColored>()) {
      bytes += nested->name->size();
      break;
    }
    const auto* nested = base->get_if<Color::PatternUncolored>();
    if (nested == nullptr) break;
    bytes += nested->name->size();
    base = nested->base.get();
  }
  return bytes;
}

}  // namespace

std::size_t GraphicsStateStack::added_bytes(const SavedGraphicsState& state,
                                            const SavedGraphicsState* below) {
  const PDFGraphicState& gs = state.graphicstate;
  const PDFGraphicState* under = below ? &below->graphicstate : nullptr;
  // Colour spaces are copied into every state.
  std::size_t bytes = name_heap_bytes(gs.scs.name) + name_heap_bytes(gs.ncs.name);
  if (gs.dash &&
      !same_block(gs.dash->first, under && under->dash ? &under->dash->first : nullptr)) {
    bytes += gs.dash->first->size() * sizeof(double);
  }
  if (gs.intent && !same_block(*gs.intent, under && under->intent ? &*under->intent : nullptr)) {
    bytes += gs.intent->get().size();
  }
  const auto& fontname = state.textstate.fontname;
  const auto* fontname_below =
      below && below->textstate.fontname ? &*below->textstate.fontname : nullptr;
  if (fontname && !same_block(*fontname, fontname_below)) bytes += fontname->get().size();
  bytes += color_bytes(gs.scolor, under ? &under->scolor : nullptr);
  bytes += color_bytes(gs.ncolor, under ? &under->ncolor : nullptr);
  return bytes;
}

bool GraphicsStateStack::push(SavedGraphicsState state, const InterpreterLimits& limits) {
  if (ignored_ > 0 || entries_.size() >= limits.max_gstack_depth) {
    ++ignored_;
    return false;
  }
  const std::size_t bytes = added_bytes(state, entries_.empty() ? nullptr : &entries_.back());
  // Written as a subtraction so that no sum can overflow; the min keeps the difference at zero if
  // the total already exceeds the limit passed in. With a limit of 100 and 90 bytes held, a save
  // adding 10 is kept and one adding 11 is ignored.
  if (bytes > limits.max_gstack_bytes - std::min(heap_bytes_, limits.max_gstack_bytes)) {
    ++ignored_;
    return false;
  }
  heap_bytes_ += bytes;
  added_.push_back(bytes);
  entries_.push_back(std::move(state));
  return true;
}

std::optional<SavedGraphicsState> GraphicsStateStack::pop() {
  if (ignored_ > 0) {
    --ignored_;
    return std::nullopt;
  }
  if (entries_.empty()) return std::nullopt;
  SavedGraphicsState state = std::move(entries_.back());
  entries_.pop_back();
  // added_ runs parallel to entries_, so its last element belongs to the state just removed and
  // must be read before it is popped.
  heap_bytes_ -= std::min(heap_bytes_, added_.back());
  added_.pop_back();
  return state;
}

void GraphicsStateStack::clear() {
  entries_.clear();
  added_.clear();
  ignored_ = 0;
  heap_bytes_ = 0;
}

}  // namespace kordune
