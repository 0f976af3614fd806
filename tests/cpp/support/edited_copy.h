// A copy of a file changed by edits that each record the bytes they touched, so that any byte
// of the original, or of the text an edit inserted, can be found in the copy, and a range of the
// original can be asked whether an edit touched it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kordune::testing {

struct Edit {
  std::size_t at = 0;     // where it was made, in the copy as it stood then
  std::string removed;
  std::string inserted;
  std::string what;       // the damage it belongs to, its kind first, for a failure message
  // The part of `inserted` that is a stream's data (an attached file), as [begin, end).
  std::size_t data_begin = 0;
  std::size_t data_end = 0;
};

class EditedCopy {
 public:
  // Where a byte comes from: the original (edit == kOriginal) or the text edit number `edit`
  // inserted; `pos` counts from the start of that.
  static constexpr std::size_t kOriginal = static_cast<std::size_t>(-1);

  EditedCopy() = default;
  explicit EditedCopy(std::string_view original);

  // Replaces `count` bytes at `at` by `text`; returns the edit's number.
  std::size_t replace(std::size_t at, std::size_t count, std::string_view text, std::string what);
  std::size_t insert(std::size_t at, std::string_view text, std::string what) {
    return replace(at, 0, text, std::move(what));
  }
  std::size_t erase(std::size_t at, std::size_t count, std::string what) {
    return replace(at, count, "", std::move(what));
  }

  const std::string& text() const { return text_; }
  const std::vector<Edit>& edits() const { return edits_; }
  // Marks [begin, end) of edit `edit`'s text as the data of a stream.
  void mark_data(std::size_t edit, std::size_t begin, std::size_t end) {
    edits_[edit].data_begin = begin;
    edits_[edit].data_end = end;
  }

  // Whether an edit removed a byte of [begin, end) of the original or put bytes between two of
  // its bytes (bytes put before `begin` or after `end - 1` leave it whole).
  bool touched(std::size_t begin, std::size_t end) const;
  // Where byte `pos` of the original (or of edit `edit`'s text) is in the copy; nothing when a
  // later edit removed it.
  std::optional<std::size_t> to_copy(std::size_t pos, std::size_t edit = kOriginal) const;
  // Where byte `pos` of the copy comes from: (edit or kOriginal, position there).
  std::pair<std::size_t, std::size_t> source_of(std::size_t pos) const;
  // The copy's range holding every byte of [begin, end) of the original that no edit removed,
  // with what edits put between them; nothing when every byte was removed.
  std::optional<std::pair<std::size_t, std::size_t>> span_in_copy(std::size_t begin,
                                                                  std::size_t end) const;

 private:
  struct Piece {
    std::size_t source = kOriginal;
    std::size_t begin = 0;  // in the source
    std::size_t size = 0;
  };
  // Splits the pieces so that one starts at copy position `at`; returns its index.
  std::size_t split_at(std::size_t at);

  std::string text_;
  std::vector<Piece> pieces_;  // in copy order
  std::vector<Edit> edits_;
};

}  // namespace kordune::testing
