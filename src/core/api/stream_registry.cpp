#include "core/api/stream_registry.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kordune {

StreamRegistry& StreamRegistry::instance() {
  // Deliberately leaked: threads may still unregister while static objects are destroyed.
  static StreamRegistry* const registry = new StreamRegistry();
  return *registry;
}

std::optional<std::string> StreamRegistry::try_spawn(std::function<void()> cancel,
                                                     std::function<void()> body) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  try {
    entries_.push_back(Entry{id, std::move(cancel), std::thread()});
    // The thread cannot unregister before it is stored: mark_finished waits for this lock.
    entries_.back().thread = std::thread([this, id, body = std::move(body)]() mutable {
      {
        // Whatever the body holds is released before the thread counts as finished.
        std::function<void()> run = std::move(body);
        run();
      }
      mark_finished(id);
    });
  } catch (const std::exception& error) {  // std::system_error, or no memory for the thread
    if (!entries_.empty() && entries_.back().id == id) entries_.pop_back();
    return error.what();
  }
  return std::nullopt;
}

Result<void> StreamRegistry::spawn(std::function<void()> cancel, std::function<void()> body) {
  if (try_spawn(std::move(cancel), std::move(body))) {
    return fail(PdfError::decode_error("failed to spawn thread"));
  }
  return {};
}

std::size_t StreamRegistry::cancel_and_join_all() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
      if (entry.cancel) entry.cancel();
      threads.push_back(std::move(entry.thread));
    }
    entries_.clear();
  }
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
  return threads.size();
}

std::size_t StreamRegistry::live_count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void StreamRegistry::mark_finished(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [id](const Entry& e) { return e.id == id; });
  // Absent when cancel_and_join_all took the thread to join it.
  if (it == entries_.end()) return;
  // The body has returned and nothing it used is held any more: the thread only has to end,
  // so nobody needs to wait for it.
  it->thread.detach();
  entries_.erase(it);
}

std::size_t cancel_and_join_all_streams() {
  return StreamRegistry::instance().cancel_and_join_all();
}

}  // namespace kordune
