#include "core/document/white_space_runs.h"

#include <algorithm>
#include <iterator>

namespace kordune {

struct WhiteSpaceRuns::Memory {
  std::map<std::size_t, Run> blank_runs;         // start -> run
  std::map<std::size_t, Run> zero_runs;          // start -> run (no line ends)
  std::map<std::size_t, std::size_t> comments;   // start -> line end
  std::map<std::size_t, std::size_t> stretches;  // a line end -> where the walk ended
};

WhiteSpaceRuns::WhiteSpaceRuns() = default;
WhiteSpaceRuns::~WhiteSpaceRuns() = default;

WhiteSpaceRuns::Memory& WhiteSpaceRuns::memory() const {
  if (memory_ == nullptr) memory_ = std::make_unique<Memory>();
  return *memory_;
}

std::size_t WhiteSpaceRuns::skip_long(std::span<const std::uint8_t> file, std::size_t pos,
                                      std::size_t* walked) const {
  const std::size_t n = file.size();
  if (pos >= n) return pos;
  const std::size_t stop = n - pos > kDirectBytes ? pos + kDirectBytes : n;
  std::size_t p = pos;
  // Sound files' white space is a byte or two: it is walked here, without the lock. The walk
  // leaves this loop only where a fresh walk would stand: on a blank or on the "%" of a comment.
  while (p < stop) {
    if (is_blank_byte(file[p])) {
      ++p;
    } else if (file[p] == '%') {
      std::size_t e = p + 1;
      while (e < stop && !is_line_end(file[e])) ++e;
      if (e == stop && stop < n) break;
      p = e;
    } else {
      break;
    }
  }
  if (walked != nullptr) *walked += p - pos;
  if (p >= n || (!is_blank_byte(file[p]) && file[p] != '%')) return p;
  std::size_t count = 0;
  std::size_t end;
  {
    std::lock_guard lock(mutex_);
    end = skip_remembered(file, p, count);
  }
  if (walked != nullptr) *walked += count;
  return end;
}

template <typename IsMember>
std::size_t WhiteSpaceRuns::skip_run_long(std::map<std::size_t, Run> Memory::*runs,
                                          std::span<const std::uint8_t> file, std::size_t pos,
                                          IsMember is_member, std::size_t* walked) const {
  const std::size_t n = file.size();
  const std::size_t stop = pos < n && n - pos > kDirectBytes ? pos + kDirectBytes : n;
  std::size_t p = pos;
  while (p < stop && is_member(file[p])) ++p;
  if (walked != nullptr) *walked += p - pos;
  if (p < stop || p >= n || !is_member(file[p])) return p;
  std::size_t count = 0;
  std::size_t end;
  {
    std::lock_guard lock(mutex_);
    end = run_at(memory().*runs, file, p, is_member, count).end;
  }
  if (walked != nullptr) *walked += count;
  return end;
}

std::size_t WhiteSpaceRuns::skip_zeros_long(std::span<const std::uint8_t> file,
                                            std::size_t pos, std::size_t* walked) const {
  return skip_run_long(&Memory::zero_runs, file, pos, [](std::uint8_t c) { return c == '0'; },
                       walked);
}

std::size_t WhiteSpaceRuns::skip_blanks_long(std::span<const std::uint8_t> file,
                                             std::size_t pos, std::size_t* walked) const {
  return skip_run_long(&Memory::blank_runs, file, pos, is_blank_byte, walked);
}

template <typename IsMember>
WhiteSpaceRuns::Run WhiteSpaceRuns::run_at(std::map<std::size_t, Run>& runs,
                                           std::span<const std::uint8_t> file, std::size_t pos,
                                           IsMember is_member, std::size_t& walked) {
  auto next = runs.upper_bound(pos);
  if (next != runs.begin()) {
    const auto& [start, run] = *std::prev(next);
    if (pos < run.end) {
      return {run.end, run.last_line_end != kNone && run.last_line_end >= pos ? run.last_line_end
                                                                              : kNone};
    }
  }
  // Walked up to the next remembered run at most: bytes of a run are walked once.
  const std::size_t limit = next != runs.end() ? next->first : file.size();
  Run run{pos, kNone};
  while (run.end < limit && is_member(file[run.end])) {
    if (is_line_end(file[run.end])) run.last_line_end = run.end;
    ++run.end;
  }
  walked += run.end - pos;
  if (next != runs.end() && run.end == limit) {
    // The walk joined the next remembered run: one run from here.
    run.end = next->second.end;
    if (next->second.last_line_end != kNone) run.last_line_end = next->second.last_line_end;
    runs.erase(next);
    runs.emplace(pos, run);
  } else if (run.end - pos >= kRememberedBytes) {
    runs.emplace(pos, run);
  }
  return run;
}

std::size_t WhiteSpaceRuns::comment_end(std::span<const std::uint8_t> file, std::size_t pos,
                                        std::size_t& walked) const {
  std::map<std::size_t, std::size_t>& comments = memory().comments;
  auto next = comments.upper_bound(pos);
  if (next != comments.begin()) {
    const auto& [start, end] = *std::prev(next);
    if (pos < end) return end;
  }
  const std::size_t limit = next != comments.end() ? next->first : file.size();
  std::size_t end = pos + 1;
  while (end < limit && !is_line_end(file[end])) ++end;
  walked += end - pos;
  if (next != comments.end() && end == limit) {
    // No line end before a remembered comment: the same line, so the same end.
    end = next->second;
    comments.erase(next);
    comments.emplace(pos, end);
  } else if (end - pos >= kRememberedBytes) {
    comments.emplace(pos, end);
  }
  return end;
}

std::size_t WhiteSpaceRuns::skip_remembered(std::span<const std::uint8_t> file, std::size_t pos,
                                            std::size_t& walked) const {
  const std::map<std::size_t, std::size_t>& stretches = memory().stretches;
  std::size_t line_end = kNone;  // a line end this walk stood on
  std::size_t end = file.size();
  for (std::size_t cur = pos; cur < file.size();) {
    if (file[cur] == '%') {
      cur = comment_end(file, cur, walked);
      continue;
    }
    if (!is_blank_byte(file[cur])) {
      end = cur;
      break;
    }
    const Run run = run_at(memory().blank_runs, file, cur, is_blank_byte, walked);
    // A remembered stretch that starts in this run: the walk stands on its first line end.
    auto next = stretches.lower_bound(cur);
    if (next != stretches.end() && next->first < run.end) {
      end = next->second;
      break;
    }
    if (run.last_line_end != kNone) {
      // A stretch around this run holds its line ends too (the run lies within it).
      if (next != stretches.begin()) {
        const auto& [from, stretch_end] = *std::prev(next);
        if (cur < stretch_end) {
          end = stretch_end;
          break;
        }
      }
      if (line_end == kNone) line_end = run.last_line_end;
    }
    cur = run.end;
  }
  if (line_end != kNone && line_end < end) remember_stretch(line_end, end);
  return end;
}

void WhiteSpaceRuns::remember_stretch(std::size_t from, std::size_t end) const {
  // Stretches that meet share a line end, so they end alike: they become one.
  std::map<std::size_t, std::size_t>& stretches = memory().stretches;
  auto it = stretches.lower_bound(from);
  if (it != stretches.begin() && std::prev(it)->second > from) it = std::prev(it);
  while (it != stretches.end() && it->first < end) {
    from = std::min(from, it->first);
    it = stretches.erase(it);
  }
  stretches.emplace(from, end);
}

}  // namespace kordune
