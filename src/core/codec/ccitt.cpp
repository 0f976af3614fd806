/*
 * Decodes fax data as a walk down code trees, one bit at a time. A leaf's value goes to step(),
 * which acts on it according to state_: it paints pixels of curline_, for some codes by looking at
 * refline_, or prepares for the codes that follow, and then picks the next tree. Once the position
 * reaches the width, flush_line hands the line to a sink and makes it the reference for the next
 * one. One sink stores lines in the parser, the other packs them into the decoder's buffer.
 */
#include "core/codec/ccitt.h"

#include <algorithm>
#include <limits>
#include <variant>

#include <fmt/format.h>

namespace kordune {

using ccitt_detail::CodeTree;
using ccitt_detail::HuffNode;
using ccitt_detail::HuffValue;
using ccitt_detail::Mode;

namespace {

CcittPixel flipped(CcittPixel color) { return static_cast<CcittPixel>(1 - int{color}); }

// Positions are signed so that -1 can stand for the place before the first pixel; the clamp keeps
// a huge index from turning negative.
std::int64_t to_position(std::size_t x) {
  return static_cast<std::int64_t>(
      std::min<std::size_t>(x, static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())));
}

// max(0, position) as an index.
std::size_t start_of(std::int64_t position) {
  return position < 0 ? 0 : static_cast<std::size_t>(position);
}

}  // namespace

// Used when the caller gives no sink. It has the parser keep a copy of the line, because the span
// views curline_, which is reused once the call returns.
class CCITTG4Parser::StoreSink final : public CcittLineSink {
 public:
  explicit StoreSink(CCITTG4Parser& parser) : parser_(parser) {}
  bool take_line(std::span<const CcittPixel> bits, std::size_t y) override {
    parser_.store_line(bits, y);
    return true;
  }

 private:
  CCITTG4Parser& parser_;
};

CCITTG4Parser::CCITTG4Parser(std::size_t width, bool bytealign)
    : width_(width),
      bytealign_(bytealign),
      curline_(width, kWhite),
      refline_(width, kWhite),
      tree_(&ccitt_detail::mode_tree()) {
  reset();
}

Result<CCITTG4Parser> CCITTG4Parser::create(std::size_t width, bool bytealign) {
  if (width > kMaxWidth) {
    return fail(PdfError::invalid_argument(
        fmt::format("fax line width {} exceeds the limit of {} pixels", width, kMaxWidth)));
  }
  return CCITTG4Parser(width, bytealign);
}

void CCITTG4Parser::reset() {
  y_ = 0;
  curline_.assign(width_, kWhite);
  // The white current line is swapped into refline_ here and a new white one made, so decoding
  // starts from an all-white reference line. n1_ and n2_ need no reset, as each is zeroed when its
  // run begins.
  reset_line();
  state_ = ParseState::Mode;
  use_tree(ccitt_detail::mode_tree());
  completed_lines_.clear();
  stored_pixels_ = 0;
}

void CCITTG4Parser::reset_line() {
  // The finished line becomes the reference, and its predecessor's storage is reused for the next
  // line. Position -1 rather than 0 lets find_b1 see a change at pixel 0.
  std::swap(refline_, curline_);
  curline_.assign(width_, kWhite);
  curpos_ = -1;
  color_ = kWhite;
}

void CCITTG4Parser::feedbytes(std::span<const std::uint8_t> data) {
  StoreSink sink(*this);
  feedbytes(data, sink);
}

void CCITTG4Parser::feedbytes(std::span<const std::uint8_t> data, CcittLineSink& sink) {
  bool keep_going = true;
  for (std::uint8_t byte : data) {
    // Bits are taken from the most significant down. tree_, node_ and state_ outlive the call, so
    // a code may begin in one chunk and end in the next.
    for (int shift = 7; shift >= 0; --shift) {
      if (feed_bit((byte >> shift) & 1u, sink, keep_going) == ParseResult::Eofb) return;
      if (!keep_going) return;
    }
  }
}

ParseResult CCITTG4Parser::feed_bit(unsigned bit, CcittLineSink& sink, bool& keep_going) {
  const std::uint32_t child = tree_->node(node_).child[bit];
  const HuffNode& next = tree_->node(child);
  switch (next.kind) {
    case HuffNode::Kind::Branch:
      node_ = child;
      return ParseResult::Continue;
    case HuffNode::Kind::Empty:
      return ParseResult::InvalidData;  // no code goes this way: the bit is dropped
    case HuffNode::Kind::Leaf:
      break;
  }
  return step(next.value, sink, keep_going);
}

const CodeTree& CCITTG4Parser::run_tree() const {
  return color_ == kWhite ? ccitt_detail::white_tree() : ccitt_detail::black_tree();
}

// A value the state does not take is dropped and the walk stays where it was.
ParseResult CCITTG4Parser::step(const HuffValue& value, CcittLineSink& sink, bool& keep_going) {
  switch (state_) {
    case ParseState::Mode:
      if (const Mode* mode = std::get_if<Mode>(&value)) return mode_step(*mode, sink, keep_going);
      return ParseResult::InvalidData;
    case ParseState::Horiz1: {
      const std::int32_t* run = std::get_if<std::int32_t>(&value);
      if (run == nullptr) return ParseResult::InvalidData;
      // Values of 64 and more are only partial and add up until one below 64 ends the run: 100
      // arrives as 64, then 36. A run of exactly 64 needs a closing 0.
      n1_ += static_cast<std::size_t>(*run);
      if (*run < 64) {
        n2_ = 0;
        // The flip makes run_tree() pick the other colour's codes for the second run.
        color_ = flipped(color_);
        state_ = ParseState::Horiz2;
      }
      use_tree(run_tree());
      return ParseResult::Continue;
    }
    case ParseState::Horiz2: {
      const std::int32_t* run = std::get_if<std::int32_t>(&value);
      if (run == nullptr) return ParseResult::InvalidData;
      n2_ += static_cast<std::size_t>(*run);
      if (*run >= 64) {
        use_tree(run_tree());
        return ParseResult::Continue;
      }
      // Back to the first run's colour, which do_horizontal takes from color_. flush_line must
      // come after the painting, and may set the colour to white for the next line.
      color_ = flipped(color_);
      state_ = ParseState::Mode;
      do_horizontal(n1_, n2_);
      keep_going = flush_line(sink);
      use_tree(ccitt_detail::mode_tree());
      return ParseResult::Continue;
    }
    case ParseState::Uncompressed: {
      const std::string_view* pixels = std::get_if<std::string_view>(&value);
      if (pixels == nullptr) return ParseResult::InvalidData;
      std::string_view digits = *pixels;
      if (digits.size() >= 2 && digits[0] == 'T') {
        // Leaves uncompressed mode; the second character is the colour that follows.
        state_ = ParseState::Mode;
        color_ = static_cast<CcittPixel>(digits[1] - '0');
        digits.remove_prefix(2);
      }
      keep_going = uncompressed_pixels(digits, sink);
      use_tree(state_ == ParseState::Mode ? ccitt_detail::mode_tree()
                                          : ccitt_detail::uncompressed_tree());
      return ParseResult::Continue;
    }
  }
  return ParseResult::InvalidData;
}

ParseResult CCITTG4Parser::mode_step(const Mode& mode, CcittLineSink& sink, bool& keep_going) {
  switch (mode.kind) {
    case Mode::Kind::Vertical:
      do_vertical(mode.value);
      keep_going = flush_line(sink);
      use_tree(ccitt_detail::mode_tree());
      return ParseResult::Continue;
    case Mode::Kind::Pass:
      do_pass();
      keep_going = flush_line(sink);
      use_tree(ccitt_detail::mode_tree());
      return ParseResult::Continue;
    case Mode::Kind::Horizontal:
      n1_ = 0;
      state_ = ParseState::Horiz1;
      use_tree(run_tree());
      return ParseResult::Continue;
    case Mode::Kind::Uncompressed:
      state_ = ParseState::Uncompressed;
      use_tree(ccitt_detail::uncompressed_tree());
      return ParseResult::Continue;
    case Mode::Kind::Extension:
      return ParseResult::InvalidData;  // extensions are not supported
    case Mode::Kind::Eofb:
      return ParseResult::Eofb;
  }
  return ParseResult::InvalidData;
}

void CCITTG4Parser::flush_line() {
  StoreSink sink(*this);
  flush_line(sink);
}

bool CCITTG4Parser::flush_line(CcittLineSink& sink) {
  if (curpos_ < 0 || static_cast<std::size_t>(curpos_) < width_) return true;
  // The sink must see the line before reset_line swaps it away. Even when the sink returns false,
  // the line counts as done and y_ moves on.
  const bool keep_going = sink.take_line(curline_, y_);
  ++y_;
  reset_line();
  return keep_going;
}

void CCITTG4Parser::store_line(std::span<const CcittPixel> bits, std::size_t y) {
  completed_lines_.push_back(CompletedLine{{bits.begin(), bits.end()}, y});
  stored_pixels_ += bits.size();
  // Both caps meet at a width of 1024: 65536 lines of 1024 pixels are 64 << 20. The newest line is
  // kept in any case.
  while ((stored_pixels_ > kMaxStoredPixels || completed_lines_.size() > kMaxStoredLines) &&
         completed_lines_.size() > 1) {
    stored_pixels_ -= completed_lines_.front().bits.size();
    completed_lines_.pop_front();
  }
}

std::vector<CompletedLine> CCITTG4Parser::take_completed_lines() {
  std::vector<CompletedLine> lines(std::make_move_iterator(completed_lines_.begin()),
                                   std::make_move_iterator(completed_lines_.end()));
  // y_ is left alone, so line numbers run on across calls.
  completed_lines_.clear();
  stored_pixels_ = 0;
  return lines;
}

// b1: the first changing element of the reference line right of a0 whose colour is opposite to
// the current colour; a black first pixel counts as a change from an imaginary white one.
std::size_t CCITTG4Parser::find_b1() const {
  const std::size_t len = refline_.size();
  std::size_t x = 0;
  if (curpos_ >= 0) {
    const std::size_t a0 = start_of(curpos_);
    if (a0 >= len) return len;
    x = a0 + 1;
  }
  // SAFETY: x < len inside the loop and refline_[x - 1] is read only for x > 0.
  for (; x < len; ++x) {
    if (x == 0) {
      if (color_ == kWhite && refline_[0] != kWhite) return 0;
    } else if (refline_[x - 1] == color_ && refline_[x] != color_) {
      return x;
    }
  }
  return len;
}

// b2: the next changing element after b1, back to the current colour.
std::size_t CCITTG4Parser::find_b2(std::size_t b1) const {
  const std::size_t len = refline_.size();
  // SAFETY: x < len inside the loop and refline_[x - 1] is read only for x > 0.
  for (std::size_t x = b1; x < len; ++x) {
    if (x == 0) {
      if (color_ == kBlack && refline_[0] == kBlack) return 0;
    } else if (refline_[x - 1] != color_ && refline_[x] == color_) {
      return x;
    }
  }
  return len;
}

void CCITTG4Parser::fill(std::size_t from, std::size_t to, CcittPixel color) {
  to = std::min(to, curline_.size());
  if (from < to) {
    std::fill(curline_.begin() + static_cast<std::ptrdiff_t>(from),
              curline_.begin() + static_cast<std::ptrdiff_t>(to), color);
  }
}

void CCITTG4Parser::do_vertical(std::int32_t dx) {
  const std::size_t b1 = find_b1();
  // Only invalid data aims before the line start; the target is kept within [0, width].
  const std::int64_t target = to_position(b1) + dx;
  // With b1 = 2 and dx = 1, starting from -1, pixels 0 to 2 take the current colour, the position
  // becomes 3 and the colour flips. A negative dx can put x1 left of x0; fill ignores reversed
  // ranges, hence the min and max.
  const std::size_t x1 =
      target < 0 ? 0 : std::min(static_cast<std::size_t>(target), width_);
  const std::size_t x0 = start_of(curpos_);
  fill(std::min(x0, x1), std::max(x0, x1), color_);
  curpos_ = to_position(x1);
  color_ = flipped(color_);
}

void CCITTG4Parser::do_pass() {
  const std::size_t b2 = find_b2(find_b1());
  fill(start_of(curpos_), b2, color_);
  curpos_ = to_position(b2);
}

void CCITTG4Parser::do_horizontal(std::size_t n1, std::size_t n2) {
  const std::size_t len = curline_.size();
  std::size_t x = start_of(curpos_);
  if (x < len) {
    // Each run is cut to the pixels left: with length 8 and x = 2, runs of 3 and 10 paint 3 and 3
    // pixels and stop at 8.
    const std::size_t first = std::min(n1, len - x);
    fill(x, x + first, color_);
    x += first;
    const std::size_t second = std::min(n2, len - x);
    fill(x, x + second, flipped(color_));
    x += second;
  }
  curpos_ = to_position(x);
}

void CCITTG4Parser::do_uncompressed(std::string_view digits) {
  StoreSink sink(*this);
  uncompressed_pixels(digits, sink);
}

// Each pixel may complete the line, so the next pixels start the next one.
bool CCITTG4Parser::uncompressed_pixels(std::string_view digits, CcittLineSink& sink) {
  for (char digit : digits) {
    // Read again for each digit, since flush_line may have moved the position back to -1.
    const std::size_t x = start_of(curpos_);
    if (x < curline_.size()) {
      curline_[x] = static_cast<CcittPixel>(digit - '0');
      curpos_ = to_position(x + 1);
    }
    if (!flush_line(sink)) return false;
  }
  return true;
}

std::string CCITTG4Parser::get_bits() const {
  if (curpos_ <= 0) return {};
  const std::size_t n = std::min(start_of(curpos_), curline_.size());
  std::string out(n, '?');
  for (std::size_t i = 0; i < n; ++i) {
    if (curline_[i] >= 0 && curline_[i] <= 9) out[i] = static_cast<char>('0' + curline_[i]);
  }
  return out;
}

class CCITTFaxDecoder::RowSink final : public CcittLineSink {
 public:
  explicit RowSink(CCITTFaxDecoder& decoder) : decoder_(decoder) {}
  bool take_line(std::span<const CcittPixel> bits, std::size_t y) override {
    // Tested before the row is added, so the output ends on a whole row. full_ then makes later
    // feedbytes calls return at once.
    if (decoder_.buf_.size() + (bits.size() + 7) / 8 > kMaxOutputBytes) {
      decoder_.full_ = true;
      return false;
    }
    decoder_.output_line(y, bits);
    return true;
  }

 private:
  CCITTFaxDecoder& decoder_;
};

Result<CCITTFaxDecoder> CCITTFaxDecoder::create(std::size_t width, bool bytealign,
                                                bool reversed) {
  CCITTG4Parser parser = KD_TRY(CCITTG4Parser::create(width, bytealign));
  return CCITTFaxDecoder(std::move(parser), reversed);
}

void CCITTFaxDecoder::feedbytes(std::span<const std::uint8_t> data) {
  if (full_) return;
  RowSink sink(*this);
  parser_.feedbytes(data, sink);
}

void CCITTFaxDecoder::output_line(std::size_t, std::span<const CcittPixel> bits) {
  const std::size_t start = buf_.size();
  // Rows start on a byte boundary: 10 pixels take 2 bytes, pixel 9 is bit 0x40 of the second, and
  // the zeroes from resize leave the 6 spare bits clear.
  buf_.resize(start + (bits.size() + 7) / 8, 0);
  // SAFETY: byte start + i / 8 lies within the row just added for every i < bits.size().
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const int value = reversed_ ? 1 - int{bits[i]} : int{bits[i]};
    if (value != 0) buf_[start + i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
  }
}

}  // namespace kordune
