// Writing JBIG2 segments and stand-alone files. All numbers are big-endian.
#include "core/codec/jbig2.h"

namespace kordune {
namespace {

constexpr std::uint8_t kFileId[] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kSequentialKnownPages = 0x01;

void put(std::vector<std::uint8_t>& out, std::uint32_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool retain_bit(const Jbig2RetentionFlags& flags, std::size_t i) {
  return i < flags.retain_segments.size() && flags.retain_segments[i];
}

}  // namespace

std::vector<std::uint8_t> Jbig2StreamWriter::encode_segment(const Jbig2Segment& segment) {
  std::vector<std::uint8_t> out;
  out.reserve(segment.raw_data.size() + 16 + segment.retention_flags.ref_segments.size() * 4);
  put(out, segment.number, 4);
  const bool long_page = segment.flags.page_assoc_long || segment.page_assoc >= 256;
  out.push_back(static_cast<std::uint8_t>((segment.flags.deferred ? 0x80 : 0) |
                                          (long_page ? 0x40 : 0) |
                                          (segment.flags.seg_type & 0x3F)));
  const Jbig2RetentionFlags& retention = segment.retention_flags;
  if (retention.ref_count <= 4) {
    std::uint8_t byte = static_cast<std::uint8_t>(retention.ref_count << 5);
    for (std::size_t bit = 0; bit < 5; ++bit) {
      if (retain_bit(retention, bit)) byte |= static_cast<std::uint8_t>(1u << bit);
    }
    out.push_back(byte);
  } else {
    put(out, retention.ref_count | 0xE0000000u, 4);
    const std::size_t retention_bytes = (std::size_t{retention.ref_count} + 8) / 8;
    for (std::size_t k = 0; k < retention_bytes; ++k) {
      std::uint8_t byte = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        if (retain_bit(retention, 8 * k + bit)) byte |= static_cast<std::uint8_t>(1u << bit);
      }
      out.push_back(byte);
    }
  }
  const std::size_t ref_width = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
  for (std::uint32_t ref : retention.ref_segments) put(out, ref, ref_width);
  put(out, segment.page_assoc, long_page ? 4 : 1);
  put(out, segment.data_length, 4);
  out.insert(out.end(), segment.raw_data.begin(), segment.raw_data.end());
  return out;
}

Result<std::size_t> Jbig2StreamWriter::write_file(std::span<const Jbig2Segment> segments,
                                                  bool fix_last_page) {
  const std::size_t start = out_.size();
  out_.insert(out_.end(), std::begin(kFileId), std::end(kFileId));
  out_.push_back(kSequentialKnownPages);
  put(out_, 1, 4);  // one page
  bool page_open = false;
  std::uint32_t last_page = 0;
  std::uint32_t last_number = 0;
  for (const Jbig2Segment& segment : segments) {
    std::vector<std::uint8_t> bytes = encode_segment(segment);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    if (segment.page_assoc != 0) {
      page_open = true;
      last_page = segment.page_assoc;
    }
    if (segment.flags.seg_type == kJbig2EndOfPage) page_open = false;
    last_number = segment.number;
  }
  if (fix_last_page && page_open) {
    std::vector<std::uint8_t> eop =
        encode_segment(Jbig2Segment::new_eop(last_number + 1, last_page));
    out_.insert(out_.end(), eop.begin(), eop.end());
  }
  const std::uint32_t eof_number = last_number + 1 + (fix_last_page ? 1 : 0);
  std::vector<std::uint8_t> eof = encode_segment(Jbig2Segment::new_eof(eof_number));
  out_.insert(out_.end(), eof.begin(), eof.end());
  return out_.size() - start;
}

}  // namespace kordune
