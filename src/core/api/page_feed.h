// PageFeed: the selected pages of a run, handed to its workers as they are enumerated, in
// document order. A page is built when a worker is about to lay it out (or shortly before, when
// workers take their positions out of turn) and is dropped with that worker's job, so a run
// holds only the pages in progress, however many the document has. The enumeration itself
// stays sequential: the feed runs the page iterator under its lock.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

#include "core/api/selected_pages.h"
#include "core/error.h"

namespace kordune {

class PageFeed {
 public:
  explicit PageFeed(SelectedPageIterator pages);

  // Enumerates ahead until `count` pages wait or the enumeration has ended.
  void prefetch(std::size_t count);

  // The page of `position` (the position-th selected page, from 0), enumerating up to it;
  // nothing when the enumeration ended before it, at its end or at an error. Each position is
  // handed out once. An exception of the page iterator (no memory) propagates and ends the
  // enumeration: no later position gets a page.
  std::optional<SelectedPage> take(std::size_t position);

  // Enumerates what is left, dropping the pages, so that error() knows whether the enumeration
  // would have failed further on.
  void drain();

  bool ended() const;
  // How many pages the enumeration has yielded so far (all of them once it has ended).
  std::size_t enumerated() const;
  // The error that ended the enumeration, if it ended at one.
  std::optional<PdfError> error() const;

 private:
  // Enumerates one more page into waiting_; false once the enumeration has ended. The caller
  // holds the lock.
  bool advance();

  mutable std::mutex mutex_;
  SelectedPageIterator pages_;
  std::map<std::size_t, SelectedPage> waiting_;  // by position; not yet taken
  std::size_t enumerated_ = 0;
  bool ended_ = false;
  std::optional<PdfError> error_;
};

}  // namespace kordune
