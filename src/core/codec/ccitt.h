// CCITT Group 4 (ITU-T T.6) fax decoding, with T.4 uncompressed mode. The parser turns coded
// bytes into lines of pixel values (1 white, 0 black), one bit at a time, keeping its state
// across calls; the decoder packs the lines into bitmap rows. Lenient: codes that fit nowhere are
// dropped bit by bit, and decoding never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/detail/ccitt_codes.h"
#include "core/codec/output_limit.h"
#include "core/result.h"

namespace kordune {

using CcittPixel = std::int8_t;

struct CompletedLine {
  std::vector<CcittPixel> bits;
  std::size_t y = 0;
};

enum class ParseState : std::uint8_t { Mode, Horiz1, Horiz2, Uncompressed };
enum class ParseResult : std::uint8_t { Continue, Eofb, ByteSkip, InvalidData };

// Receives lines as they complete; the span is valid only during the call. Returning false stops
// decoding: the rest of the data of that call is ignored.
class CcittLineSink {
 public:
  virtual bool take_line(std::span<const CcittPixel> bits, std::size_t y) = 0;

 protected:
  ~CcittLineSink() = default;
};

class CCITTG4Parser {
 public:
  static constexpr CcittPixel kWhite = 1;
  static constexpr CcittPixel kBlack = 0;
  // Every code can complete a line, so the work per input bit grows with the width; wider lines
  // than any scanner makes are refused.
  static constexpr std::size_t kMaxWidth = std::size_t{1} << 20;
  // Completed lines that nobody takes are dropped, oldest first, beyond this many pixels or
  // lines.
  static constexpr std::size_t kMaxStoredPixels = std::size_t{64} << 20;
  static constexpr std::size_t kMaxStoredLines = std::size_t{1} << 16;

  // All-white lines of `width` pixels; a width above kMaxWidth is refused (InvalidArgument).
  // `bytealign` is kept as given; decoding does not consult it.
  static Result<CCITTG4Parser> create(std::size_t width, bool bytealign);

  void reset();
  void reset_line();

  // Decodes `data`, storing completed lines for take_completed_lines().
  void feedbytes(std::span<const std::uint8_t> data);
  // Decodes `data`, handing completed lines to `sink` instead of storing them.
  void feedbytes(std::span<const std::uint8_t> data, CcittLineSink& sink);

  // Completes the line when the position has reached the width.
  void flush_line();
  std::vector<CompletedLine> take_completed_lines();

  // The coding steps.
  void do_vertical(std::int32_t dx);
  void do_pass();
  void do_horizontal(std::size_t n1, std::size_t n2);
  void do_uncompressed(std::string_view digits);

  // The pixels of the current line before the position, one digit each ('?' for a value
  // outside 0 to 9, which only a line set through set_curline can hold).
  std::string get_bits() const;

  // Test hooks: the line, position and colour may be set to anything; every step stays within
  // the current and reference lines whatever they hold.
  void set_curline(std::vector<CcittPixel> line) { curline_ = std::move(line); }
  const std::vector<CcittPixel>& curline() const { return curline_; }
  std::int64_t curpos() const { return curpos_; }
  void set_curpos(std::int64_t pos) { curpos_ = pos; }
  CcittPixel color() const { return color_; }
  void set_color(CcittPixel color) { color_ = color; }

  std::size_t width() const { return width_; }
  bool bytealign() const { return bytealign_; }
  std::size_t y() const { return y_; }
  ParseState state() const { return state_; }

 private:
  CCITTG4Parser(std::size_t width, bool bytealign);

  // Walks one bit down the current tree; Eofb ends the call.
  ParseResult feed_bit(unsigned bit, CcittLineSink& sink, bool& keep_going);
  ParseResult step(const ccitt_detail::HuffValue& value, CcittLineSink& sink, bool& keep_going);
  ParseResult mode_step(const ccitt_detail::Mode& mode, CcittLineSink& sink, bool& keep_going);
  bool flush_line(CcittLineSink& sink);
  bool uncompressed_pixels(std::string_view digits, CcittLineSink& sink);
  void use_tree(const ccitt_detail::CodeTree& tree) {
    tree_ = &tree;
    node_ = 0;
  }
  const ccitt_detail::CodeTree& run_tree() const;
  std::size_t find_b1() const;
  std::size_t find_b2(std::size_t b1) const;
  // Sets the pixels [from, to) of the current line that exist to the colour.
  void fill(std::size_t from, std::size_t to, CcittPixel color);
  void store_line(std::span<const CcittPixel> bits, std::size_t y);

  class StoreSink;

  std::size_t width_;
  bool bytealign_;
  std::vector<CcittPixel> curline_;
  std::vector<CcittPixel> refline_;
  std::int64_t curpos_ = -1;
  CcittPixel color_ = kWhite;
  std::size_t y_ = 0;
  ParseState state_ = ParseState::Mode;
  const ccitt_detail::CodeTree* tree_;
  std::uint32_t node_ = 0;
  std::size_t n1_ = 0;
  std::size_t n2_ = 0;
  std::deque<CompletedLine> completed_lines_;
  std::size_t stored_pixels_ = 0;
};

class CCITTFaxDecoder {
 public:
  // Decoding stops once the packed rows would pass this many bytes.
  static constexpr std::size_t kMaxOutputBytes = kDefaultMaxDecodedBytes;

  static Result<CCITTFaxDecoder> create(std::size_t width, bool bytealign, bool reversed);

  // Decodes `data` and appends each completed line as a packed row.
  void feedbytes(std::span<const std::uint8_t> data);
  // Packs one line of pixel values (most significant bit first; a set bit for a non-zero value
  // after inverting the values when `reversed`) and appends it. `y` is not used.
  void output_line(std::size_t y, std::span<const CcittPixel> bits);
  // A copy of the rows so far; the decoder stays usable.
  std::vector<std::uint8_t> close() const { return buf_; }
  std::span<const std::uint8_t> output() const { return buf_; }

  CCITTG4Parser& parser() { return parser_; }
  bool reversed() const { return reversed_; }

 private:
  CCITTFaxDecoder(CCITTG4Parser parser, bool reversed)
      : parser_(std::move(parser)), reversed_(reversed) {}

  class RowSink;

  CCITTG4Parser parser_;
  bool reversed_;
  std::vector<std::uint8_t> buf_;
  bool full_ = false;
};

}  // namespace kordune
