// Debug-only invariant checks and traces. In release builds (NDEBUG) both compile to nothing
// and do not evaluate their arguments, so code after a failed check must still recover on its
// own: a check documents an invariant, it never guards one.
#pragma once

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#endif

#ifndef NDEBUG
// Stops a debug build when `cond` is false, naming the broken invariant.
#define KD_DCHECK(cond, message)                                                         \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, message); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)
// One line on standard error in debug builds, for fallbacks worth knowing about.
#define KD_DTRACE(message) std::fprintf(stderr, "kordune: %s\n", message)
#else
#define KD_DCHECK(cond, message) \
  do {                           \
  } while (false)
#define KD_DTRACE(message) \
  do {                     \
  } while (false)
#endif
