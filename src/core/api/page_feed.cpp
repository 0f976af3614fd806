/*
 * Pulls pages from a sequential iterator on demand and parks them by position until a worker takes
 * them. The calls that enumerate hold the mutex while they loop on advance(), which latches ended_
 * at the end, an error or an exception, so the iterator is not called again.
 */
#include "core/api/page_feed.h"

#include <utility>

namespace kordune {

PageFeed::PageFeed(SelectedPageIterator pages) : pages_(std::move(pages)) {}

bool PageFeed::advance() {
  if (ended_) return false;
  std::optional<Result<SelectedPage>> item;
  try {
    item = pages_.next();
  } catch (...) {
    // The iterator may have lost its place: no later page can be trusted to match its position.
    ended_ = true;
    throw;
  }
  if (!item) {
    ended_ = true;
    return false;
  }
  if (!*item) {
    ended_ = true;
    error_ = std::move(*item).error();
    return false;
  }
  waiting_.emplace(enumerated_++, std::move(**item));
  return true;
}

void PageFeed::prefetch(std::size_t count) {
  std::lock_guard lock(mutex_);
  while (waiting_.size() < count && advance()) {
  }
}

std::optional<SelectedPage> PageFeed::take(std::size_t position) {
  std::lock_guard lock(mutex_);
  // With 2 pages enumerated, take(4) advances three times and leaves pages 2 and 3 parked for
  // other callers.
  while (enumerated_ <= position && advance()) {
  }
  auto it = waiting_.find(position);
  // A second take of the same position ends here too, since the first erased its entry.
  if (it == waiting_.end()) return std::nullopt;
  SelectedPage page = std::move(it->second);
  waiting_.erase(it);
  return page;
}

void PageFeed::drain() {
  std::lock_guard lock(mutex_);
  while (advance()) waiting_.erase(enumerated_ - 1);
}

bool PageFeed::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::size_t PageFeed::enumerated() const {
  std::lock_guard lock(mutex_);
  return enumerated_;
}

std::optional<PdfError> PageFeed::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace kordune
