// Writing JBIG2 segments and stand-alone files. All numbers are big-endian.
#include "core/codec/jbig2.h"

namespace kordune {
namespace {

constexpr std::uint8_t kFileId[] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kSequentialKnownPages = 0x01;

// Emits the low `width` bytes of `value`, highest first: put(out, 258, 2) appends 1 and then 2.
// Bits above the width are dropped, and `width` must not exceed 4, since a 32-bit value cannot be
// shifted by 32 or more.
void put(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A position past the end of the list reads as a clear bit, so the header code can loop over whole
// bytes without checking the list's size.
bool retain_bit(const Jbig2RetentionFlags& flags, std::size_t i) {
  return i < flags.retain_segments.size() && flags.retain_segments[i];
}

// Appends the header of `segment` (everything before its data) to `out`.
void append_segment_header(std::vector<std::uint8_t>& out, const Jbig2Segment& segment) {
  put(out, segment.number, 4);
  // A page number of 256 or more does not fit in one byte, so it forces the long form even when
  // the flag is unset. The same result sets bit 0x40 and picks the field width below; the two must
  // agree or a reader loses its place.
  const bool long_page = segment.flags.page_assoc_long || segment.page_assoc >= 256;
  out.push_back(static_cast<std::uint8_t>((segment.flags.deferred ? 0x80 : 0) |
                                          (long_page ? 0x40 : 0) |
                                          (segment.flags.seg_type & 0x3F)));
  const Jbig2RetentionFlags& retention = segment.retention_flags;
  if (retention.ref_count <= 4) {
    // Short form: the count takes the top three bits and the retention bits the low five, so three
    // references with no bits set give 0x60.
    std::uint8_t byte = static_cast<std::uint8_t>(retention.ref_count << 5);
    for (std::size_t bit = 0; bit < 5; ++bit) {
      if (retain_bit(retention, bit)) byte |= static_cast<std::uint8_t>(1u << bit);
    }
    out.push_back(byte);
  } else {
    // Long form: the top three bits are all set to mark it, which leaves 29 bits for the count.
    put(out, retention.ref_count | 0xE0000000u, 4);
    // One bit per reference plus one for the segment itself, rounded up to bytes: 7 references
    // need 8 bits and 1 byte, 8 references need 9 bits and 2 bytes.
    const std::size_t retention_bytes = (std::size_t{retention.ref_count} + 8) / 8;
    for (std::size_t k = 0; k < retention_bytes; ++k) {
      std::uint8_t byte = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        if (retain_bit(retention, 8 * k + bit)) byte |= static_cast<std::uint8_t>(1u << bit);
      }
      out.push_back(byte);
    }
  }
  // The width follows from this segment's own number, because a segment refers only to
  // lower-numbered ones: segment 256 can refer to 255 at most, which still fits in one byte.
  const std::size_t ref_width = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
  for (std::uint32_t ref : retention.ref_segments) put(out, ref, ref_width);
  put(out, segment.page_assoc, long_page ? 4 : 1);
  // The length is taken from the field, not measured, so the caller must keep it in step with the
  // data that follows.
  put(out, segment.data_length, 4);
}

}  // namespace

std::vector<std::uint8_t> Jbig2StreamWriter::encode_segment(const Jbig2Segment& segment) {
  std::vector<std::uint8_t> out;
  out.reserve(segment.raw_data.size() + 16 + segment.retention_flags.ref_segments.size() * 4);
  append_segment_header(out, segment);
  out.insert(out.end(), segment.raw_data.begin(), segment.raw_data.end());
  return out;
}

Result<std::size_t> Jbig2StreamWriter::write_file(std::span<const Jbig2Segment> segments,
                                                  bool fix_last_page) {
  Jbig2FileWriter writer([this](std::span<const std::uint8_t> bytes) -> Result<void> {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return {};
  });
  KD_TRY_VOID(writer.write_header());
  for (const Jbig2Segment& segment : segments) {
    KD_TRY_VOID(writer.write_segment(segment, Jbig2Data{segment.raw_data, {}}));
  }
  return writer.finish(fix_last_page);
}

Result<void> Jbig2FileWriter::emit(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  KD_TRY_VOID(sink_(bytes));
  // Counted only after the sink has accepted the bytes, so a failed write does not enter the total
  // that finish() returns.
  written_ += bytes.size();
  return {};
}

Result<void> Jbig2FileWriter::write_header() {
  header_.assign(std::begin(kFileId), std::end(kFileId));
  header_.push_back(kSequentialKnownPages);
  put(header_, 1, 4);  // one page
  return emit(header_);
}

Result<void> Jbig2FileWriter::emit_header(const Jbig2Segment& segment) {
  header_.clear();
  append_segment_header(header_, segment);
  return emit(header_);
}

Result<void> Jbig2FileWriter::write_segment(const Jbig2Segment& segment, const Jbig2Data& data) {
  KD_TRY_VOID(emit_header(segment));
  KD_TRY_VOID(emit(data.head));
  KD_TRY_VOID(emit(data.tail));
  // Page association 0 means the segment belongs to no page, so it neither opens a page nor
  // changes the last one.
  if (segment.page_assoc != 0) {
    page_open_ = true;
    last_page_ = segment.page_assoc;
  }
  // Must come after the block above, which marks the page as open for the end-of-page segment too.
  if (segment.flags.seg_type == kJbig2EndOfPage) page_open_ = false;
  last_number_ = segment.number;
  return {};
}

// With last number 5 and an open page, the option gives end-of-page 6 and end-of-file 7; without
// the option, end-of-file is 6.
Result<std::size_t> Jbig2FileWriter::finish(bool fix_last_page) {
  if (fix_last_page && page_open_) {
    KD_TRY_VOID(emit_header(Jbig2Segment::new_eop(last_number_ + 1, last_page_)));
  }
  // The end-of-file number counts one more with the option, whether or not a page was closed.
  KD_TRY_VOID(emit_header(Jbig2Segment::new_eof(last_number_ + 1 + (fix_last_page ? 1 : 0))));
  return written_;
}

}  // namespace kordune
