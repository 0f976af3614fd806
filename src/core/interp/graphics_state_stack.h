// GraphicsStateStack: the states saved by "q" and restored by "Q", bounded in depth and in the
// heap bytes the saved states hold.
//
// Saved states share their immutable parts (dash arrays, names, pattern colours, fonts) with
// the live state and with each other, so a save costs the same whatever those parts hold, and a
// part that several saved states share counts once against the byte bound. A part is only ever
// shared by a run of adjacent saved states (the live state gets an older part back only by
// restoring the state that holds it), so a save counts just the parts the state saved before
// it does not hold.
//
// A save beyond either bound is ignored and counted; while ignored saves are outstanding every
// further save is ignored too, and each restore first matches an ignored save (doing nothing),
// so "q" and "Q" stay paired exactly as written.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/interp/interp_limits.h"
#include "core/model/graphic_state.h"
#include "core/model/text_state.h"
#include "core/utils/geometry.h"

namespace kordune {

// One saved state: the matrix, the text state (its font shared) and the graphic state.
struct SavedGraphicsState {
  Matrix ctm;
  PDFTextState textstate;
  PDFGraphicState graphicstate;
};

class GraphicsStateStack {
 public:
  // False when the save was ignored.
  bool push(SavedGraphicsState state, const InterpreterLimits& limits);
  // The state to restore, or none: on an empty stack, and for the restore that matches an
  // ignored save.
  std::optional<SavedGraphicsState> pop();
  void clear();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Saves ignored and not yet matched by a restore.
  std::size_t ignored_saves() const { return ignored_; }
  const std::vector<SavedGraphicsState>& entries() const { return entries_; }

 private:
  // The heap bytes `state` holds that `below` (the state saved before it, or null) does not.
  static std::size_t added_bytes(const SavedGraphicsState& state, const SavedGraphicsState* below);

  std::vector<SavedGraphicsState> entries_;
  // Per entry, the bytes its save added to heap_bytes_.
  std::vector<std::size_t> added_;
  std::size_t ignored_ = 0;
  // Bytes the saved states hold, each shared part counted once.
  std::size_t heap_bytes_ = 0;
};

}  // namespace kordune
