/*
 * Keeps a changed text together with a list of pieces that says where each run of its bytes comes
 * from. A replacement cuts that list at both ends of its range, swaps what lies between for one
 * piece of new text and changes the text alike, so the piece sizes add up to the text's length.
 * The queries walk the pieces in copy order and sum their sizes to turn source positions into copy
 * positions and back.
 */
#include "support/edited_copy.h"

#include <algorithm>

namespace kordune::testing {

EditedCopy::EditedCopy(std::string_view original) : text_(original) {
  if (!original.empty()) pieces_.push_back({kOriginal, 0, original.size()});
}

std::size_t EditedCopy::split_at(std::size_t at) {
  std::size_t start = 0;
  for (std::size_t k = 0; k < pieces_.size(); ++k) {
    // A cut that already exists adds no piece, so no empty one arises. One piece of 10 bytes cut
    // at 4 becomes 4 and 6 bytes, and the result is 1.
    if (start == at) return k;
    if (at < start + pieces_[k].size) {
      Piece tail = pieces_[k];
      const std::size_t head = at - start;
      pieces_[k].size = head;
      tail.begin += head;
      tail.size -= head;
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(k) + 1, tail);
      return k + 1;
    }
    start += pieces_[k].size;
  }
  return pieces_.size();
}

std::size_t EditedCopy::replace(std::size_t at, std::size_t count, std::string_view text,
                                std::string what) {
  at = std::min(at, text_.size());
  count = std::min(count, text_.size() - at);
  const std::size_t number = edits_.size();
  edits_.push_back({at, text_.substr(at, count), std::string(text), std::move(what)});
  const std::size_t first = split_at(at);
  // This cut must come second: it may add a piece, but only behind `first`, which stays valid.
  const std::size_t last = split_at(at + count);
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                pieces_.begin() + static_cast<std::ptrdiff_t>(last));
  if (!text.empty()) {
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                   Piece{number, 0, text.size()});
  }
  text_.replace(at, count, text);
  return number;
}

bool EditedCopy::touched(std::size_t begin, std::size_t end) const {
  if (begin >= end) return false;
  // Erasing [4, 6) of 10 bytes leaves [0, 4) and [6, 10): [2, 8) fits in neither and is touched,
  // [0, 4) is not.
  return std::none_of(pieces_.begin(), pieces_.end(), [&](const Piece& p) {
    return p.source == kOriginal && p.begin <= begin && end <= p.begin + p.size;
  });
}

std::optional<std::size_t> EditedCopy::to_copy(std::size_t pos, std::size_t edit) const {
  std::size_t start = 0;
  for (const Piece& p : pieces_) {
    if (p.source == edit && p.begin <= pos && pos < p.begin + p.size) return start + pos - p.begin;
    start += p.size;
  }
  return std::nullopt;
}

std::pair<std::size_t, std::size_t> EditedCopy::source_of(std::size_t pos) const {
  std::size_t start = 0;
  for (const Piece& p : pieces_) {
    if (pos < start + p.size) return {p.source, p.begin + pos - start};
    start += p.size;
  }
  return {kOriginal, text_.size()};
}

std::optional<std::pair<std::size_t, std::size_t>> EditedCopy::span_in_copy(
    std::size_t begin, std::size_t end) const {
  std::optional<std::size_t> first;
  std::size_t last = 0;
  std::size_t start = 0;
  for (const Piece& p : pieces_) {
    if (p.source == kOriginal) {
      const std::size_t from = std::max(begin, p.begin);
      const std::size_t to = std::min(end, p.begin + p.size);
      if (from < to) {
        // Set once, while `last` moves on with each surviving piece. With 3 bytes inserted at 4,
        // [2, 6) becomes [2, 9).
        if (!first) first = start + from - p.begin;
        last = start + to - p.begin;
      }
    }
    start += p.size;
  }
  if (!first) return std::nullopt;
  return std::make_pair(*first, last);
}

}  // namespace kordune::testing
