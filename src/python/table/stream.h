// PyTableStream, the Python class of the blocking table stream: an iterator over (page_index,
// tables) in page order, each step waiting for the core stream with the interpreter lock
// released (a signal handler that raises meanwhile ends the step and closes the stream); and
// extract_tables_stream_from_document, which starts one.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/api/table_stream.h"
#include "core/utils/fork_reset.h"
#include "python/values/bound_class.h"
#include "python/values/module_builder.h"

namespace kordune::python {

// RuntimeError's text for a step of a stream in a process forked from the one that made it.
inline constexpr const char* kTableStreamOfParentProcess =
    "this table stream belongs to the process that made it, whose threads a forked child does "
    "not have: make a new stream in the child";

struct PyTableStream {
  using bound_value_tag = BoundValueTag;

  explicit PyTableStream(TableStream core) : stream(std::move(core)) {}
  PyTableStream(const PyTableStream&) = delete;
  PyTableStream& operator=(const PyTableStream&) = delete;
  // In a forked child the core stream is left as it is (see foreign()).
  ~PyTableStream();

  // The process the stream was made in, as fork_generation(). Its workers, and the lock and
  // queue they share with it, stay in that process: a forked child must neither wait for them
  // nor take a lock one of them may have held at the fork, so it never touches the stream.
  const std::uint64_t generation = fork_generation();
  bool foreign() const { return generation != fork_generation(); }

  // The core stream; empty while a step has taken it out, and for good after a step that a
  // signal handler interrupted. Dropping it cancels the stream's workers.
  std::mutex mutex;
  std::optional<TableStream> stream;
  // Set for the whole of a step: a second thread's step meanwhile is refused.
  std::atomic<bool> borrowed{false};
};

// Adds the class PyTableStream, then the function extract_tables_stream_from_document.
void add_table_stream(ModuleBuilder& builder);

}  // namespace kordune::python
