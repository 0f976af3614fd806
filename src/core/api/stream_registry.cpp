#include "core/api/stream_registry.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/api/worker_threads.h"
#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"

namespace kordune {

StreamRegistry& StreamRegistry::instance() {
  // Never destroyed: tasks may still unregister while static objects are destroyed.
  static constinit BuiltOnce<StreamRegistry> registry("stream registry");
  return registry.get([] {
    auto* made = new StreamRegistry();
    // A forked child has none of the parent's tasks: there is nothing to wait for at its exit.
    reset_across_fork(made->mutex_, [made] {
      new (&made->finished_) std::condition_variable();
      new (&made->entries_) std::vector<Entry>();  // the old ones leak
    });
    return made;
  });
}

std::optional<std::string> StreamRegistry::try_spawn(std::function<void()> cancel,
                                                     std::function<void()> body) {
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    entries_.push_back(Entry{id, std::move(cancel)});
  }
  std::optional<std::string> failure =
      WorkerThreads::process().run([this, id, body = std::move(body)]() mutable {
        {
          // Whatever the body holds is released before the task counts as finished.
          std::function<void()> run = std::move(body);
          run();
        }
        mark_finished(id);
      });
  if (failure) mark_finished(id);
  return failure;
}

Result<void> StreamRegistry::spawn(std::function<void()> cancel, std::function<void()> body) {
  if (try_spawn(std::move(cancel), std::move(body))) {
    return fail(PdfError::decode_error("failed to spawn thread"));
  }
  return {};
}

std::size_t StreamRegistry::cancel_and_join_all() {
  std::unique_lock lock(mutex_);
  std::vector<std::uint64_t> waited;
  for (Entry& entry : entries_) {
    if (entry.cancel) entry.cancel();
    waited.push_back(entry.id);
  }
  finished_.wait(lock, [&] {
    return std::none_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return std::find(waited.begin(), waited.end(), entry.id) != waited.end();
    });
  });
  return waited.size();
}

std::size_t StreamRegistry::live_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void StreamRegistry::mark_finished(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
  finished_.notify_all();
}

std::size_t cancel_and_join_all_streams() {
  return StreamRegistry::instance().cancel_and_join_all();
}

}  // namespace kordune
