// JBIG2 segments (ITU-T T.88): PDF embeds a JBIG2 image as a bare sequence of segments, shared
// segments in a separate globals stream. The reader splits such a sequence into records; the
// writer puts records out as a stand-alone JBIG2 file (sequential organisation, one page). No
// image is decoded: segment data is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

class Jbig2StreamReader {
 public:
  // `data` is borrowed and must outlive the reader.
  explicit Jbig2StreamReader(std::span<const std::uint8_t> data) : data_(data) {}

  // The segments in order, up to the first one that cannot be read completely (a truncated
  // header or data, or an immediate generic region of unknown length), which ends the list.
  Result<std::vector<Jbig2Segment>> get_segments();

 private:
  Result<Jbig2Segment> read_segment();

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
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
