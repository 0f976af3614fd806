// release_in_background: lets go of a value on a registered background task, so that a call
// stopped from outside (Ctrl-C, exit) returns without first freeing what it had computed: the
// pages laid out in a second of a large document take a good part of another second to free.
// The task is stream work of the StreamRegistry, which the process's exit waits for.
#pragma once

#include <memory>
#include <utility>

#include "core/api/stream_registry.h"

namespace kordune {

// Frees `value` on a thread of its own, or here when no thread can be had.
template <class T>
void release_in_background(T value) {
  auto held = std::make_shared<T>(std::move(value));
  StreamRegistry::instance().try_spawn([] {}, [held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace kordune
