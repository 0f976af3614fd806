#include "core/interp/graphics_state_stack.h"

#include <algorithm>

namespace kordune {
namespace {

std::size_t color_heap_bytes(const Color& color) {
  if (const auto* p = color.get_if<Color::PatternColored>()) return p->name.size();
  if (const auto* p = color.get_if<Color::PatternUncolored>()) {
    return p->name.size() + sizeof(Color) + (p->base ? color_heap_bytes(*p->base) : 0);
  }
  return 0;
}

}  // namespace

std::size_t saved_state_heap_bytes(const SavedGraphicsState& state) {
  const PDFGraphicState& gs = state.graphicstate;
  std::size_t bytes = 0;
  if (gs.dash) bytes += gs.dash->first.size() * sizeof(double);
  if (gs.intent) bytes += gs.intent->size();
  bytes += gs.scs.name.size() + gs.ncs.name.size();
  bytes += color_heap_bytes(gs.scolor) + color_heap_bytes(gs.ncolor);
  if (state.textstate.fontname) bytes += state.textstate.fontname->size();
  return bytes;
}

bool GraphicsStateStack::push(SavedGraphicsState state, const InterpreterLimits& limits) {
  const std::size_t bytes = saved_state_heap_bytes(state);
  if (ignored_ > 0 || entries_.size() >= limits.max_gstack_depth ||
      bytes > limits.max_gstack_bytes - std::min(heap_bytes_, limits.max_gstack_bytes)) {
    ++ignored_;
    return false;
  }
  heap_bytes_ += bytes;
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
  heap_bytes_ -= std::min(heap_bytes_, saved_state_heap_bytes(state));
  return state;
}

void GraphicsStateStack::clear() {
  entries_.clear();
  ignored_ = 0;
  heap_bytes_ = 0;
}

}  // namespace kordune
