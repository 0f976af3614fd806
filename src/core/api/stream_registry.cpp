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

Result<void> StreamRegistry::spawn(std::function<void()> cancel, std::function<void()> body) {
  std::vector<std::thread> finished;
  bool spawned = false;
  {
    std::lock_guard lock(mutex_);
    finished = take_finished_locked();
    const std::uint64_t id = next_id_++;
    try {
      entries_.push_back(Entry{id, std::move(cancel), std::thread(), false});
      // The thread cannot unregister before it is stored: mark_finished waits for this lock.
      entries_.back().thread = std::thread([this, id, body = std::move(body)]() mutable {
        {
          // Whatever the body holds is released before the thread counts as finished.
          std::function<void()> run = std::move(body);
          run();
        }
        mark_finished(id);
      });
      spawned = true;
    } catch (const std::exception&) {
      if (!entries_.empty() && entries_.back().id == id) entries_.pop_back();
    }
  }
  for (std::thread& t : finished) t.join();
  if (!spawned) return fail(PdfError::decode_error("failed to spawn thread"));
  return {};
}

std::size_t StreamRegistry::cancel_and_join_all() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_) {
      if (!entry.finished && entry.cancel) entry.cancel();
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
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.finished; }));
}

void StreamRegistry::mark_finished(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.id == id) {
      entry.finished = true;
      entry.cancel = nullptr;  // releases what the cancel function holds
      return;
    }
  }
}

std::vector<std::thread> StreamRegistry::take_finished_locked() {
  std::vector<std::thread> finished;
  auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                    [](const Entry& e) { return !e.finished; });
  for (auto it = keep; it != entries_.end(); ++it) finished.push_back(std::move(it->thread));
  entries_.erase(keep, entries_.end());
  return finished;
}

std::size_t cancel_and_join_all_streams() { return StreamRegistry::instance().cancel_and_join_all(); }

}  // namespace kordune
