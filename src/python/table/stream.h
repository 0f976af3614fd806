// PyTableStream, the Python class of the blocking table stream: an iterator over (page_index,
// tables) in page order, each step waiting for the core stream with the interpreter lock
// released (a signal handler that raises meanwhile ends the step and closes the stream); and
// extract_tables_stream_from_document, which starts one.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "core/api/table_stream.h"
#include "python/values/bound_class.h"
#include "python/values/module_builder.h"

namespace kordune::python {

struct PyTableStream {
  using bound_value_tag = BoundValueTag;

  explicit PyTableStream(TableStream core) : stream(std::move(core)) {}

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
