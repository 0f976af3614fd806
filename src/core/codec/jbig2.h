// JBIG2 segments (ITU-T T.88): PDF embeds a JBIG2 image as a bare sequence of segments, shared
// segments in a separate globals stream. The reader splits such a sequence into records; the
// writer puts records out as a stand-alone JBIG2 file (sequential organisation, one page). No
// image is decoded: segment data is copied unchanged.
//
// Both also work one segment at a time (next_segment, Jbig2FileWriter), with segment data
// borrowed from the input, so that a file of any size is written without a copy of its
// segments: a globals stream of zeros holds millions of empty segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kordune {

inline constexpr std::uint8_t kJbig2ImmediateGenericRegion = 38;
inline constexpr std::uint8_t kJbig2EndOfPage = 49;
inline constexpr std::uint8_t kJbig2EndOfFile = 51;
// The data length that stands for "unknown".
inline constexpr std::uint32_t kJbig2UnknownLength = 0xFFFFFFFF;

struct Jbig2SegmentFlags {
  bool deferred = false;         // header flag bit 7: deferred non-retain
  bool page_assoc_long = false;  // bit 6: a 4-byte page association
  std::uint8_t seg_type = 0;     // bits 0-5
};

struct Jbig2RetentionFlags {
  // The first for this segment, then one per referred-to segment, padded as read.
  std::vector<bool> retain_segments;
  std::vector<std::uint32_t> ref_segments;
  std::uint32_t ref_count = 0;
};

struct Jbig2Segment {
  std::uint32_t number = 0;
  Jbig2SegmentFlags flags;
  Jbig2RetentionFlags retention_flags;
  std::uint32_t page_assoc = 0;  // 0 for none
  std::uint32_t data_length = 0;  // as stored in the header
  std::vector<std::uint8_t> raw_data;

  static Jbig2Segment new_eop(std::uint32_t number, std::uint32_t page);
  static Jbig2Segment new_eof(std::uint32_t number);
};

// The data of one segment, borrowed from the reader's input. A segment read from two inputs
// taken as one sequence may begin in the first and end in the second: `head` then `tail`.
struct Jbig2Data {
  std::span<const std::uint8_t> head;
  std::span<const std::uint8_t> tail;
  std::size_t size() const { return head.size() + tail.size(); }
};

class Jbig2StreamReader {
 public:
  // `data` is borrowed and must outlive the reader.
  explicit Jbig2StreamReader(std::span<const std::uint8_t> data) : first_(data) {}
  // Reads `first` followed by `second` as one sequence without joining them (a globals stream
  // and the image's own segments); both are borrowed.
  Jbig2StreamReader(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second)
      : first_(first), second_(second) {}

  // The segments in order, up to the first one that cannot be read completely (a truncated
  // header or data, or an immediate generic region of unknown length), which ends the list.
  Result<std::vector<Jbig2Segment>> get_segments();

  // The next segment of that list: its header fields go into `segment` (whose raw_data is left
  // empty; its lists are refilled, keeping their storage) and its data into `data`. False once
  // the list has ended.
  bool next_segment(Jbig2Segment& segment, Jbig2Data& data);

 private:
  std::span<const std::uint8_t> first_;
  std::span<const std::uint8_t> second_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

// Writes a stand-alone file one segment at a time through `sink`, which receives the file's
// bytes in order and may fail (its error ends the writing).
class Jbig2FileWriter {
 public:
  using Sink = std::function<Result<void>(std::span<const std::uint8_t>)>;

  explicit Jbig2FileWriter(Sink sink) : sink_(std::move(sink)) {}

  // The 13-byte file header.
  Result<void> write_header();
  // The header of `segment` (with its data length as stored) followed by `data`.
  Result<void> write_segment(const Jbig2Segment& segment, const Jbig2Data& data);
  // An end-of-page segment when `fix_last_page` finds the last page still open, then the
  // end-of-file segment. Returns the number of bytes written in all.
  Result<std::size_t> finish(bool fix_last_page);

 private:
  Result<void> emit(std::span<const std::uint8_t> bytes);
  Result<void> emit_header(const Jbig2Segment& segment);

  Sink sink_;
  std::vector<std::uint8_t> header_;  // reused for each segment header
  std::size_t written_ = 0;
  bool page_open_ = false;
  std::uint32_t last_page_ = 0;
  std::uint32_t last_number_ = 0;
};

class Jbig2StreamWriter {
 public:
  // Appends to `out`, which must outlive the writer.
  explicit Jbig2StreamWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // File header, the segments, an end-of-page segment when `fix_last_page` finds the last page
  // still open, and an end-of-file segment. Returns the number of bytes written.
  Result<std::size_t> write_file(std::span<const Jbig2Segment> segments, bool fix_last_page);

  // Header and data of one segment.
  static std::vector<std::uint8_t> encode_segment(const Jbig2Segment& segment);

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace kordune
