// WhiteSpaceRuns: where the white space (blanks and comments) that starts at a position of a
// file ends, and where a run of blanks alone or of leading zeros ends, remembered by position.
// Reads of object headers skip any amount of white space, and the checks for "endstream" after a
// stream's data any amount of blanks; however many of them start in one long run, its bytes are
// walked once.
//
// What is remembered:
// - runs of blanks and of zeros, and comments, each of at least kRememberedBytes: from any
//   position in one, it ends at the same place, whatever came before;
// - for the white space a walk crossed line ends in, the stretch from such a line end to where
//   it ended: every walk that reaches a line end stands there (a comment ends at the line end),
//   so from any line end in the stretch, white space ends where that walk's did.
// A short run is walked again; a walk reads at most a few short runs before it reaches a line
// end, which leads into a remembered stretch or into bytes no walk has read.
//
// Shared by the threads that read one document: what is remembered is guarded by a lock, which
// only walks longer than kDirectBytes take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "core/parser/blank_bytes.h"

namespace kordune {

class WhiteSpaceRuns {
 public:
  WhiteSpaceRuns();
  ~WhiteSpaceRuns();
  WhiteSpaceRuns(const WhiteSpaceRuns&) = delete;
  WhiteSpaceRuns& operator=(const WhiteSpaceRuns&) = delete;

  // Walks this short are made without the lock, and remember nothing.
  static constexpr std::size_t kDirectBytes = 64;
  // Runs and comments this long are remembered.
  static constexpr std::size_t kRememberedBytes = 64;

  // skip_white_space(file, pos): the first position at or after `pos` that is neither a blank
  // byte nor in a comment starting at or after `pos`. `walked`, when given, gets the bytes read
  // added to it.
  [[gnu::always_inline]] std::size_t skip(std::span<const std::uint8_t> file, std::size_t pos,
                                          std::size_t* walked = nullptr) const {
    // Sound files put a blank or two between tokens: no call for them.
    std::size_t p = pos;
    while (p < file.size() && p - pos < kInlineBytes && is_blank_byte(file[p])) ++p;
    if (p == file.size() || (!is_blank_byte(file[p]) && file[p] != '%')) {
      if (walked != nullptr) *walked += p - pos;
      return p;
    }
    return skip_long(file, pos, walked);
  }
  // The first position at or after `pos` that holds no blank byte (comments are not skipped).
  std::size_t skip_blanks(std::span<const std::uint8_t> file, std::size_t pos,
                          std::size_t* walked = nullptr) const {
    std::size_t p = pos;
    while (p < file.size() && p - pos < kInlineBytes && is_blank_byte(file[p])) ++p;
    if (p == file.size() || !is_blank_byte(file[p])) {
      if (walked != nullptr) *walked += p - pos;
      return p;
    }
    return skip_blanks_long(file, pos, walked);
  }
  // The first position at or after `pos` that does not hold the digit 0.
  std::size_t skip_zeros(std::span<const std::uint8_t> file, std::size_t pos,
                         std::size_t* walked = nullptr) const {
    std::size_t p = pos;
    while (p < file.size() && p - pos < kInlineBytes && file[p] == '0') ++p;
    if (p == file.size() || file[p] != '0') {
      if (walked != nullptr) *walked += p - pos;
      return p;
    }
    return skip_zeros_long(file, pos, walked);
  }

 private:
  static constexpr std::size_t kInlineBytes = 4;
  // What long walks showed, made by the first one: sound files never need it.
  struct Memory;

  std::size_t skip_long(std::span<const std::uint8_t> file, std::size_t pos,
                        std::size_t* walked) const;
  std::size_t skip_zeros_long(std::span<const std::uint8_t> file, std::size_t pos,
                              std::size_t* walked) const;
  std::size_t skip_blanks_long(std::span<const std::uint8_t> file, std::size_t pos,
                               std::size_t* walked) const;
  struct Run {
    std::size_t end;
    std::size_t last_line_end;  // the last line end in the run, kNone when it holds none
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // skip_zeros_long and skip_blanks_long: a run of `is_member` bytes, remembered in `runs`.
  template <typename IsMember>
  std::size_t skip_run_long(std::map<std::size_t, Run> Memory::*runs,
                            std::span<const std::uint8_t> file, std::size_t pos,
                            IsMember is_member, std::size_t* walked) const;

  // The rest of the walk of skip, from a blank or a "%" at `pos`; the lock is held.
  std::size_t skip_remembered(std::span<const std::uint8_t> file, std::size_t pos,
                              std::size_t& walked) const;
  // The run of `is_member` bytes at `pos` in `runs` (walked and remembered when long).
  template <typename IsMember>
  static Run run_at(std::map<std::size_t, Run>& runs, std::span<const std::uint8_t> file,
                    std::size_t pos, IsMember is_member, std::size_t& walked);
  // Where the comment whose "%" (or a later byte of it) is at `pos` ends: its line end.
  std::size_t comment_end(std::span<const std::uint8_t> file, std::size_t pos,
                          std::size_t& walked) const;
  // Remembers that from every line end in [from, end) white space ends at `end`.
  void remember_stretch(std::size_t from, std::size_t end) const;

  Memory& memory() const;

  mutable std::mutex mutex_;
  mutable std::unique_ptr<Memory> memory_;  // guarded by mutex_
};

}  // namespace kordune
