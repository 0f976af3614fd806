// Reading JBIG2 segment headers. All numbers are big-endian.
#include "core/codec/jbig2.h"

#include <algorithm>

namespace kordune {
namespace {

// A bounds-checked big-endian reader over two inputs taken as one sequence.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
         std::size_t& pos)
      : first_(first), second_(second), pos_(pos) {}

  std::size_t size() const { return first_.size() + second_.size(); }
  std::size_t remaining() const { return size() - pos_; }

  bool read(std::size_t width, std::uint32_t& value) {
    if (remaining() < width) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | at(pos_ + i);
    pos_ += width;
    return true;
  }

  // The next `n` bytes (at most remaining()), in one or two pieces.
  Jbig2Data take(std::size_t n) {
    Jbig2Data out;
    if (pos_ < first_.size()) {
      out.head = first_.subspan(pos_, std::min(n, first_.size() - pos_));
      out.tail = second_.first(n - out.head.size());
    } else {
      out.head = second_.subspan(pos_ - first_.size(), n);
    }
    pos_ += n;
    return out;
  }

 private:
  // SAFETY: callers check i < size().
  std::uint8_t at(std::size_t i) const {
    return i < first_.size() ? first_[i] : second_[i - first_.size()];
  }

  std::span<const std::uint8_t> first_;
  std::span<const std::uint8_t> second_;
  std::size_t& pos_;
};

// Referred-to numbers take 1 byte in segments numbered up to 256, 2 up to 65536, else 4.
std::size_t ref_size(std::uint32_t number) {
  if (number <= 256) return 1;
  if (number <= 65536) return 2;
  return 4;
}

void push_bits(std::vector<bool>& bits, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) bits.push_back((byte >> bit) & 1u);
  }
}

// Fills `flags` (its lists emptied first); false when the field is cut short.
bool parse_retention_flags(Cursor& in, std::uint32_t number, Jbig2RetentionFlags& flags) {
  flags.retain_segments.clear();
  flags.ref_segments.clear();
  std::uint32_t first = 0;
  if (!in.read(1, first)) return false;
  if (first < 0xE0) {
    flags.ref_count = first >> 5;
    for (int bit = 0; bit < 5; ++bit) flags.retain_segments.push_back((first >> bit) & 1u);
  } else {
    std::uint32_t rest = 0;
    if (!in.read(3, rest)) return false;
    flags.ref_count = (first << 24 | rest) & 0x1FFFFFFF;
    const std::size_t retention_bytes = (std::size_t{flags.ref_count} + 8) / 8;
    // The count comes from the data: check the bytes it announces exist before allocating.
    const std::size_t needed = retention_bytes + std::size_t{flags.ref_count} * ref_size(number);
    if (in.remaining() < needed) return false;
    flags.retain_segments.reserve(retention_bytes * 8);
    const Jbig2Data bytes = in.take(retention_bytes);
    push_bits(flags.retain_segments, bytes.head);
    push_bits(flags.retain_segments, bytes.tail);
  }
  const std::size_t width = ref_size(number);
  if (in.remaining() < std::size_t{flags.ref_count} * width) return false;
  flags.ref_segments.resize(flags.ref_count);
  for (std::uint32_t& ref : flags.ref_segments) in.read(width, ref);
  return true;
}

}  // namespace

Result<std::vector<Jbig2Segment>> Jbig2StreamReader::get_segments() {
  std::vector<Jbig2Segment> segments;
  Jbig2Segment segment;
  Jbig2Data data;
  while (next_segment(segment, data)) {
    segment.raw_data.reserve(data.size());
    segment.raw_data.insert(segment.raw_data.end(), data.head.begin(), data.head.end());
    segment.raw_data.insert(segment.raw_data.end(), data.tail.begin(), data.tail.end());
    segments.push_back(std::move(segment));
    segment = Jbig2Segment();
  }
  return segments;
}

bool Jbig2StreamReader::next_segment(Jbig2Segment& segment, Jbig2Data& data) {
  Cursor in(first_, second_, pos_);
  // A segment that cannot be read completely ends the list: the ones before it stand.
  if (ended_ || in.remaining() == 0) {
    ended_ = true;
    return false;
  }
  ended_ = true;
  segment.raw_data.clear();
  data = Jbig2Data();
  std::uint32_t flags = 0;
  if (!in.read(4, segment.number) || !in.read(1, flags)) return false;
  segment.flags.deferred = (flags & 0x80) != 0;
  segment.flags.page_assoc_long = (flags & 0x40) != 0;
  segment.flags.seg_type = static_cast<std::uint8_t>(flags & 0x3F);
  if (!parse_retention_flags(in, segment.number, segment.retention_flags)) return false;
  if (!in.read(segment.flags.page_assoc_long ? 4 : 1, segment.page_assoc) ||
      !in.read(4, segment.data_length)) {
    return false;
  }
  if (segment.data_length == kJbig2UnknownLength) {
    // An immediate generic region of unknown length cannot be delimited without decoding it.
    if (segment.flags.seg_type == kJbig2ImmediateGenericRegion) return false;
  } else {
    if (in.remaining() < segment.data_length) return false;
    data = in.take(segment.data_length);
  }
  ended_ = false;
  return true;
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
