// The worker loop of an ordered run: take a position, run the page job for it, send the result;
// until the positions run out, the run is cancelled or the consumer has gone.
//
// Every page job is guarded: an exception escaping it (no memory, a fault in a library) becomes
// an error result for its page, so the consumer always learns about the page, and a worker never
// ends without having answered for every position it took.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "core/api/result_pipeline.h"
#include "core/arena/page_arena.h"
#include "core/interp/page_out_of_memory.h"
#include "core/result.h"
#include "core/utils/stop_flag.h"

namespace kordune {

namespace detail {

// The error of a page job that threw: running out of memory reads as it does when the
// interpreter meets it. The fallback texts fit std::string's inline buffer, so making them
// allocates nothing even when memory has run out.
inline PdfError page_job_exception_error(const std::exception* error) noexcept {
  const bool no_memory =
      error != nullptr && dynamic_cast<const std::bad_alloc*>(error) != nullptr;
  try {
    if (no_memory) return page_out_of_memory_error();
    if (error != nullptr) {
      return PdfError::decode_error(std::string("page job failed: ") + error->what());
    }
  } catch (...) {
  }
  return PdfError::decode_error(error != nullptr ? "out of memory" : "page job failed");
}

}  // namespace detail

// `job(arena, position)` returns the position's std::optional<Result<R>>: nothing for a
// position past the end of a run whose end is found while it goes (kOpenEndedPositions), where
// the worker stops without sending. The arena belongs to this worker for all the positions it
// takes (created with its first page, reset by the job as it needs).
template <class R, class Job>
void run_open_ended_worker(ResultPipeline<R>& pipeline, const Job& job) noexcept {
  // A cancelled run ends its pages early; they are then never sent.
  StopFlagScope stop_flag(&pipeline.cancel_flag());
  std::optional<PageArena> arena;
  while (std::optional<std::size_t> position = pipeline.take_position()) {
    std::optional<Result<R>> result;
    try {
      if (!arena) arena.emplace();
      result = job(*arena, *position);
      if (!result) break;
    } catch (const std::exception& error) {
      result.emplace(fail(detail::page_job_exception_error(&error)));
    } catch (...) {
      result.emplace(fail(detail::page_job_exception_error(nullptr)));
    }
    if (pipeline.cancelled()) break;
    if (!pipeline.send({*position, std::move(*result)})) {
      pipeline.cancel();
      break;
    }
  }
  pipeline.remove_sender();
}

// As run_open_ended_worker when every position has its page: `job(arena, position)` returns the
// position's Result<R>.
template <class R, class Job>
void run_pipeline_worker(ResultPipeline<R>& pipeline, const Job& job) noexcept {
  run_open_ended_worker(pipeline, [&job](PageArena& arena, std::size_t position) {
    return std::optional<Result<R>>(job(arena, position));
  });
}

}  // namespace kordune
