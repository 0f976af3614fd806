// Result<T>: a value or a PdfError. Every fallible engine operation returns one.
#pragma once

#include <version>

#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L
#include <expected>
#else
#include "core/detail/expected_fallback.h"
#endif

#include "core/error.h"

namespace kordune {

#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L
template <class T>
using Result = std::expected<T, PdfError>;
using Failure = std::unexpected<PdfError>;
#else
// clang (used for the fuzz builds) cannot compile libstdc++ 12's <expected>.
template <class T>
using Result = detail::Expected<T, PdfError>;
using Failure = detail::Unexpected<PdfError>;
#endif

// `return fail(PdfError::unexpected_eof());`
inline Failure fail(PdfError error) { return Failure(std::move(error)); }

}  // namespace kordune

// Evaluates a Result expression; on failure returns its error from the enclosing function,
// otherwise yields the value. Uses a GNU statement expression (g++ and clang both have them).
#define KD_TRY(expr)                                        \
  ({                                                        \
    auto kd_try_result_ = (expr);                           \
    if (!kd_try_result_) {                                  \
      return ::kordune::fail(std::move(kd_try_result_).error()); \
    }                                                       \
    std::move(*kd_try_result_);                             \
  })

// As KD_TRY for Result<void>.
#define KD_TRY_VOID(expr)                                   \
  do {                                                      \
    auto kd_try_result_ = (expr);                           \
    if (!kd_try_result_) {                                  \
      return ::kordune::fail(std::move(kd_try_result_).error()); \
    }                                                       \
  } while (0)
