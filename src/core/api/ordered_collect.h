// collect_in_order: the results of positions 0 .. n-1, computed by a pool of workers and
// gathered on the calling thread in position order. The first error in position order ends the
// run (the workers are cancelled and joined) and is the call's error, whichever worker failed
// first, so a run with several failing pages always reports the same one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "core/api/ordered_stream.h"
#include "core/api/pipeline_worker.h"
#include "core/api/result_pipeline.h"
#include "core/api/worker_pool.h"
#include "core/result.h"

namespace kordune {

// `job(arena, position)` returns Result<R>; it runs on min(threads, positions) workers, each
// with its own arena, and only reads what it shares. Every worker has ended when this returns.
template <class R, class Job>
Result<std::vector<R>> collect_in_order(std::size_t positions, std::size_t threads,
                                        const Job& job) {
  std::vector<R> results;
  if (positions == 0) return results;
  const std::size_t workers = std::min(threads == 0 ? 1 : threads, positions);
  auto pipeline = std::make_shared<ResultPipeline<R>>(positions, kWindowPerWorker * workers);
  pipeline->add_senders(workers);
  // The workers borrow `job` and what it refers to: the pool joins them before those go, and
  // the stream (declared after the pool, so dropped first) releases any worker blocked on a
  // send when the run ends early.
  WorkerPool pool = KD_TRY(WorkerPool::start(
      workers, [&] { run_pipeline_worker(*pipeline, job); }, [&] { pipeline->cancel(); }));
  std::vector<std::size_t> order(positions);
  std::iota(order.begin(), order.end(), std::size_t{0});
  OrderedStream<R> stream(pipeline, std::move(order));
  results.reserve(positions);
  while (std::optional<typename OrderedStream<R>::Entry> entry = stream.next()) {
    if (!entry->result) return fail(std::move(entry->result).error());
    results.push_back(std::move(*entry->result));
  }
  return results;
}

}  // namespace kordune
