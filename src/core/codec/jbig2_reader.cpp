// Reading JBIG2 segment headers. All numbers are big-endian.
#include "core/codec/jbig2.h"

namespace kordune {
namespace {

// A bounds-checked big-endian reader over the input.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> data, std::size_t& pos) : data_(data), pos_(pos) {}

  std::size_t remaining() const { return data_.size() - pos_; }

  bool read(std::size_t width, std::uint32_t& value) {
    if (remaining() < width) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | data_[pos_ + i];
    pos_ += width;
    return true;
  }

  std::span<const std::uint8_t> take(std::size_t n) {
    std::span<const std::uint8_t> out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t& pos_;
};

PdfError truncated() { return PdfError::unexpected_eof(); }

// Referred-to numbers take 1 byte in segments numbered up to 256, 2 up to 65536, else 4.
std::size_t ref_size(std::uint32_t number) {
  if (number <= 256) return 1;
  if (number <= 65536) return 2;
  return 4;
}

Result<Jbig2RetentionFlags> parse_retention_flags(Cursor& in, std::uint32_t number) {
  Jbig2RetentionFlags flags;
  std::uint32_t first = 0;
  if (!in.read(1, first)) return fail(truncated());
  if (first < 0xE0) {
    flags.ref_count = first >> 5;
    for (int bit = 0; bit < 5; ++bit) flags.retain_segments.push_back((first >> bit) & 1u);
  } else {
    std::uint32_t rest = 0;
    if (!in.read(3, rest)) return fail(truncated());
    flags.ref_count = (first << 24 | rest) & 0x1FFFFFFF;
    const std::size_t retention_bytes = (std::size_t{flags.ref_count} + 8) / 8;
    // The count comes from the data: check the bytes it announces exist before allocating.
    const std::size_t needed = retention_bytes + std::size_t{flags.ref_count} * ref_size(number);
    if (in.remaining() < needed) return fail(truncated());
    flags.retain_segments.reserve(retention_bytes * 8);
    for (std::uint8_t byte : in.take(retention_bytes)) {
      for (int bit = 0; bit < 8; ++bit) flags.retain_segments.push_back((byte >> bit) & 1u);
    }
  }
  const std::size_t width = ref_size(number);
  if (in.remaining() < std::size_t{flags.ref_count} * width) return fail(truncated());
  flags.ref_segments.resize(flags.ref_count);
  for (std::uint32_t& ref : flags.ref_segments) in.read(width, ref);
  return flags;
}

}  // namespace

Result<std::vector<Jbig2Segment>> Jbig2StreamReader::get_segments() {
  std::vector<Jbig2Segment> segments;
  while (pos_ < data_.size()) {
    Result<Jbig2Segment> segment = read_segment();
    if (!segment) break;  // an unreadable segment ends the list; the ones before it stand
    segments.push_back(std::move(*segment));
  }
  return segments;
}

Result<Jbig2Segment> Jbig2StreamReader::read_segment() {
  Cursor in(data_, pos_);
  Jbig2Segment segment;
  std::uint32_t flags = 0;
  if (!in.read(4, segment.number) || !in.read(1, flags)) return fail(truncated());
  segment.flags.deferred = (flags & 0x80) != 0;
  segment.flags.page_assoc_long = (flags & 0x40) != 0;
  segment.flags.seg_type = static_cast<std::uint8_t>(flags & 0x3F);
  segment.retention_flags = KD_TRY(parse_retention_flags(in, segment.number));
  if (!in.read(segment.flags.page_assoc_long ? 4 : 1, segment.page_assoc) ||
      !in.read(4, segment.data_length)) {
    return fail(truncated());
  }
  if (segment.data_length == kJbig2UnknownLength) {
    if (segment.flags.seg_type == kJbig2ImmediateGenericRegion) {
      return fail(PdfError::decode_error("Unknown segment length not implemented"));
    }
    return segment;  // no data; the next segment starts right after this header
  }
  if (in.remaining() < segment.data_length) return fail(truncated());
  std::span<const std::uint8_t> body = in.take(segment.data_length);
  segment.raw_data.assign(body.begin(), body.end());
  return segment;
}

Jbig2Segment Jbig2Segment::new_eop(std::uint32_t number, std::uint32_t page) {
  Jbig2Segment segment;
  segment.number = number;
  segment.flags.seg_type = kJbig2EndOfPage;
  segment.flags.page_assoc_long = page > 255;
  segment.page_assoc = page;
  return segment;
}

Jbig2Segment Jbig2Segment::new_eof(std::uint32_t number) {
  Jbig2Segment segment;
  segment.number = number;
  segment.flags.seg_type = kJbig2EndOfFile;
  return segment;
}

}  // namespace kordune
