// WorkerBudget: how many worker threads the calls and streams of one process may have alive at
// once. Every pool takes its threads from it and gives each back when that thread ends, so
// that the threads of a stream still winding down count until they are gone. A pool is
// granted what is left, but always at least one thread, so that no call ever waits for
// another one (or for a stream that nobody reads any more).
//
// Without it, every call and stream started one thread per CPU: eight calls at once from eight
// Python threads ran 64 workers, whose stacks and allocator arenas filled the address space.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

namespace kordune {

class WorkerBudget {
 public:
  // `limit` is asked at every grant, so that the process's budget follows its CPU affinity.
  explicit WorkerBudget(std::function<std::size_t()> limit);
  WorkerBudget(const WorkerBudget&) = delete;
  WorkerBudget& operator=(const WorkerBudget&) = delete;

  // The process's budget: twice default_thread_count(). Never destroyed, since pool threads
  // may still give their share back while the process exits.
  static WorkerBudget& process();

  // Takes up to `wanted` threads: what the limit leaves, and at least one. Nothing when
  // `wanted` is 0.
  std::size_t take(std::size_t wanted);
  // Gives back `count` threads taken before.
  void give_back(std::size_t count);

  std::size_t limit() const { return limit_(); }
  // Threads taken and not given back yet.
  std::size_t in_use() const;
  // The most threads ever in use at once (for the tests).
  std::size_t peak() const;

 private:
  const std::function<std::size_t()> limit_;
  mutable std::mutex mutex_;
  std::size_t in_use_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace kordune
