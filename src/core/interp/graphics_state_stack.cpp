#include "core/interp/graphics_state_stack.h"

#include <algorithm>

namespace kordune {
namespace {

// A part that saved states may share: its identity and the heap bytes it holds.
struct SharedPart {
  const void* identity;
  std::size_t bytes;
};

template <class F>
void for_each_color_part(const Color& color, F&& visit) {
  if (const auto* p = color.get_if<Color::PatternColored>()) {
    visit(SharedPart{p->name.identity(), p->name->size()});
  } else if (const auto* p = color.get_if<Color::PatternUncolored>()) {
    visit(SharedPart{p->name.identity(), p->name->size()});
    if (p->base) {
      visit(SharedPart{p->base.get(), sizeof(Color)});
      for_each_color_part(*p->base, visit);
    }
  }
}

// Calls `visit` for every shared part of the state that holds heap bytes.
template <class F>
void for_each_shared_part(const SavedGraphicsState& state, F&& visit) {
  auto checked = [&visit](SharedPart part) {
    if (part.identity != nullptr && part.bytes > 0) visit(part);
  };
  const PDFGraphicState& gs = state.graphicstate;
  if (gs.dash) {
    checked({gs.dash->first.identity(), gs.dash->first->size() * sizeof(double)});
  }
  if (gs.intent) checked({gs.intent->identity(), gs.intent->get().size()});
  if (state.textstate.fontname) {
    checked({state.textstate.fontname->identity(), state.textstate.fontname->get().size()});
  }
  for_each_color_part(gs.scolor, checked);
  for_each_color_part(gs.ncolor, checked);
}

}  // namespace

std::size_t GraphicsStateStack::unshared_bytes(const SavedGraphicsState& state) {
  return state.graphicstate.scs.name.size() + state.graphicstate.ncs.name.size();
}

bool GraphicsStateStack::push(SavedGraphicsState state, const InterpreterLimits& limits) {
  if (ignored_ > 0 || entries_.size() >= limits.max_gstack_depth) {
    ++ignored_;
    return false;
  }
  // What this save adds: its own bytes and the shared parts no saved state held before.
  std::size_t bytes = unshared_bytes(state);
  for_each_shared_part(state, [&](SharedPart part) {
    if (++part_holders_[part.identity] == 1) bytes += part.bytes;
  });
  if (bytes > limits.max_gstack_bytes - std::min(heap_bytes_, limits.max_gstack_bytes)) {
    release_parts(state);
    ++ignored_;
    return false;
  }
  heap_bytes_ += bytes;
  entries_.push_back(std::move(state));
  return true;
}

std::size_t GraphicsStateStack::release_parts(const SavedGraphicsState& state) {
  std::size_t bytes = 0;
  for_each_shared_part(state, [&](SharedPart part) {
    auto it = part_holders_.find(part.identity);
    if (it != part_holders_.end() && --it->second == 0) {
      bytes += part.bytes;
      part_holders_.erase(it);
    }
  });
  return bytes;
}

std::optional<SavedGraphicsState> GraphicsStateStack::pop() {
  if (ignored_ > 0) {
    --ignored_;
    return std::nullopt;
  }
  if (entries_.empty()) return std::nullopt;
  SavedGraphicsState state = std::move(entries_.back());
  entries_.pop_back();
  const std::size_t bytes = unshared_bytes(state) + release_parts(state);
  heap_bytes_ -= std::min(heap_bytes_, bytes);
  return state;
}

void GraphicsStateStack::clear() {
  entries_.clear();
  part_holders_.clear();
  ignored_ = 0;
  heap_bytes_ = 0;
}

}  // namespace kordune
