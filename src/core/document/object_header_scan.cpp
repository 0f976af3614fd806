#include "core/document/object_header_scan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Steps back from `i` over white space: blanks, and a comment that ends a line the blanks crossed
// (from the first "%" of that line). A comment is looked for only where what stands before the
// blanks is no digit, so that a header written plainly reads as the pattern reads it: in
// "(100%) 1 0<newline>obj" the "%" is in a string.
std::size_t white_space_before(const std::uint8_t* base, std::size_t i) {
  for (;;) {
    bool crossed_line_end = false;
    while (i > 0 && is_blank_byte(base[i - 1])) {
      --i;
      crossed_line_end = crossed_line_end || is_line_end(base[i]);
    }
    if (!crossed_line_end || i == 0 || is_digit(base[i - 1])) return i;
    // Only the walk that crossed a line's end reads that line: each line is read once.
    std::size_t line = i;
    while (line > 0 && !is_line_end(base[line - 1])) --line;
    const void* percent = std::memchr(base + line, '%', i - line);
    if (percent == nullptr) return i;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(percent) - base);
  }
}

// Whether the header at a position lies in a comment: after a "%" on its line that no string holds,
// a blank right before it. A header glued to the comment ("%%EOF10 0 obj", "%%10 0 obj") is one
// whose line end was lost. Asked for ascending positions. A line is read byte by byte from its
// start only up to where a "%" shows on it, and each byte once, however many positions it holds:
// where no "%" stands, no comment starts whatever the strings.
class CommentedLines {
 public:
  explicit CommentedLines(const std::uint8_t* base) : base_(base) {}

  bool in_comment(std::size_t pos) {
    // A line end since the position last asked for starts a new line.
    if (const std::size_t line = line_start_after(asked_, pos); line > asked_ || asked_ == 0) {
      walked_ = searched_ = line;
      depth_ = 0;
      escaped_ = false;
      comment_ = false;
    }
    asked_ = pos;
    if (!comment_) {
      const std::size_t from = std::max(walked_, searched_);
      if (from >= pos || std::memchr(base_ + from, '%', pos - from) == nullptr) {
        searched_ = std::max(searched_, pos);
        return false;
      }
      walk(pos);
    }
    return comment_ && is_blank_byte(base_[pos - 1]);
  }

 private:
  // The start of the line holding `pos`, looking back no further than `floor`.
  std::size_t line_start_after(std::size_t floor, std::size_t pos) const {
    std::size_t line = floor;
    for (int c : {'\n', '\r'}) {
      if (const void* end = memrchr(base_ + line, c, pos - line); end != nullptr) {
        line = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - base_) + 1;
      }
    }
    return line;
  }

  // The strings and the comment of the line up to `pos`.
  void walk(std::size_t pos) {
    for (; walked_ < pos && !comment_; ++walked_) {
      const std::uint8_t c = base_[walked_];
      if (escaped_) {
        escaped_ = false;
      } else if (depth_ > 0 && c == '\\') {
        escaped_ = true;
      } else if (c == '(') {
        ++depth_;
      } else if (c == ')' && depth_ > 0) {
        --depth_;
      } else if (c == '%' && depth_ == 0) {
        comment_ = true;
      }
    }
  }

  const std::uint8_t* base_;
  std::size_t asked_ = 0;     // the position last asked for
  std::size_t walked_ = 0;    // the line was read byte by byte up to here
  std::size_t searched_ = 0;  // no "%" stands on the line between walked_ and here
  std::size_t depth_ = 0;     // the strings open at walked_
  bool escaped_ = false;
  bool comment_ = false;
};

}  // namespace

// Works backwards from each "obj", so that the header ending at an "obj" is the one a
// left-to-right scan finds. A match holds no letters before its "obj" outside comments: the only
// match that can hold an earlier one is one whose comment shows it ("1 0 %2 0 obj<newline>obj"),
// and then the earlier one is no header. The bytes each step walks back over lie between this
// "obj" and the one before it (or on the line a comment ends), so the scan reads the file a
// bounded number of times, however long the runs of blanks and comments.
void scan_object_headers(std::span<const std::uint8_t> data,
                         const std::function<void(const ObjectHeaderMatch&)>& visit) {
  const std::uint8_t* base = data.data();
  const char* text = reinterpret_cast<const char*>(base);
  const std::size_t n = data.size();
  std::vector<ObjectHeaderMatch> matches;
  std::size_t from = 0;
  while (from + 3 <= n) {
    const void* hit = memmem(base + from, n - from, "obj", 3);
    if (hit == nullptr) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    from = at + 3;
    if (at + 3 < n && is_regular_byte(base[at + 3])) continue;  // "obj" must end its token
    // SAFETY: every step below checks its index against 0 before reading base[i - 1].
    std::size_t i = white_space_before(base, at);
    if (i == at) continue;
    const std::size_t gen_end = i;
    while (i > 0 && is_digit(base[i - 1])) --i;
    if (i == gen_end) continue;
    const std::size_t gen_begin = i;
    i = white_space_before(base, gen_begin);
    if (i == gen_begin) continue;
    const std::size_t num_end = i;
    while (i > 0 && is_digit(base[i - 1])) --i;
    if (i == num_end) continue;
    while (!matches.empty() && matches.back().end > i) matches.pop_back();
    matches.push_back(ObjectHeaderMatch{std::string_view(text + i, num_end - i),
                                        std::string_view(text + gen_begin, gen_end - gen_begin),
                                        i, at + 3});
  }
  CommentedLines comments(base);
  for (const ObjectHeaderMatch& match : matches) {
    if (!comments.in_comment(match.start)) visit(match);
  }
}

std::optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (value > (max - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

const ObjectHeader* ObjectHeaderScan::find(std::uint32_t objid) const {
  if (auto it = last_.find(objid); it != last_.end()) return &headers_[it->second];
  if (auto it = in_data_last_.find(objid); it != in_data_last_.end()) return &in_data_[it->second];
  return nullptr;
}

std::optional<std::size_t> ObjectHeaderScan::header_at(std::size_t start) const {
  auto it = std::lower_bound(headers_.begin(), headers_.end(), start,
                             [](const ObjectHeader& h, std::size_t at) { return h.start < at; });
  if (it == headers_.end() || it->start != start) return std::nullopt;
  return static_cast<std::size_t>(it - headers_.begin());
}

std::size_t ObjectHeaderScan::next_start_after(std::size_t pos) const {
  auto it = std::upper_bound(headers_.begin(), headers_.end(), pos,
                             [](std::size_t at, const ObjectHeader& h) { return at < h.start; });
  return it == headers_.end() ? file_size_ : it->start;
}

bool ObjectHeaderScan::in_stream_data(std::size_t pos) const {
  auto it = std::upper_bound(stream_data_.begin(), stream_data_.end(), pos,
                             [](std::size_t at, const std::pair<std::size_t, std::size_t>& range) {
                               return at < range.first;
                             });
  return it != stream_data_.begin() && pos < std::prev(it)->second;
}

}  // namespace kordune
