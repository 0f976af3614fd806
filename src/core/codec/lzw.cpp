#include "core/codec/lzw.h"

#include <algorithm>
#include <array>
#include <memory>

namespace kordune {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
constexpr std::uint32_t kMinWidth = 9;
constexpr std::uint32_t kMaxWidth = 12;
constexpr std::uint32_t kTableSize = 1u << kMaxWidth;

// Reads codes of a given width, most significant bit first.
class CodeReader {
 public:
  explicit CodeReader(std::span<const std::uint8_t> data) : data_(data) {}

  // False at the end of the data (a partial last code counts as the end).
  bool read(std::uint32_t width, std::uint32_t& code) {
    while (bit_count_ < width) {
      if (pos_ >= data_.size()) return false;
      bits_ = (bits_ << 8) | data_[pos_++];
      bit_count_ += 8;
    }
    bit_count_ -= width;
    code = static_cast<std::uint32_t>(bits_ >> bit_count_) & ((1u << width) - 1);
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::uint64_t bits_ = 0;
  std::uint32_t bit_count_ = 0;
};

// Each entry is its prefix entry plus one byte; strings are written back to front.
struct Entry {
  std::uint16_t prefix;
  std::uint8_t last;
  std::uint8_t first;
  std::uint16_t length;
};

class LzwTable {
 public:
  LzwTable() {
    for (std::uint32_t c = 0; c < 256; ++c) {
      entries_[c] = {0, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c), 1};
    }
  }
  void reset() { next_ = kFirstFreeCode; }
  std::uint32_t next() const { return next_; }
  const Entry& operator[](std::uint32_t code) const { return entries_[code]; }

  void add(std::uint32_t prefix, std::uint8_t last) {
    if (next_ >= kTableSize) return;  // a full table is kept until the next clear code
    const Entry& p = entries_[prefix];
    entries_[next_++] = {static_cast<std::uint16_t>(prefix), last, p.first,
                         static_cast<std::uint16_t>(p.length + 1)};
  }

  // Appends the string of `code` (which must be a defined entry).
  void write(std::uint32_t code, std::vector<std::uint8_t>& out) const {
    std::size_t length = entries_[code].length;
    std::size_t end = out.size() + length;
    out.resize(end);
    // SAFETY: the chain of `length` entries ends at a single byte, filling exactly `length` slots.
    for (std::size_t i = end; i-- > end - length;) {
      out[i] = entries_[code].last;
      code = entries_[code].prefix;
    }
  }

 private:
  std::array<Entry, kTableSize> entries_;
  std::uint32_t next_ = kFirstFreeCode;
};

}  // namespace

Result<std::vector<std::uint8_t>> lzwdecode_with_earlychange(std::span<const std::uint8_t> data,
                                                             std::int32_t early_change,
                                                             std::size_t max_output) {
  const std::uint32_t early = early_change != 0 ? 1 : 0;
  auto table = std::make_unique<LzwTable>();
  CodeReader reader(data);
  std::vector<std::uint8_t> out;
  out.reserve(std::min(data.size() * 3, max_output));
  std::uint32_t width = kMinWidth;
  std::int64_t previous = -1;  // no previous code right after a clear
  std::uint32_t code = 0;
  while (out.size() < max_output && reader.read(width, code)) {
    if (code == kClearCode) {
      table->reset();
      width = kMinWidth;
      previous = -1;
      continue;
    }
    if (code == kEndCode) break;
    if (previous < 0) {
      if (code >= 256) break;  // only a literal can follow a clear
      table->write(code, out);
    } else if (code < table->next()) {
      table->write(code, out);
      table->add(static_cast<std::uint32_t>(previous), (*table)[code].first);
    } else if (code == table->next() && code < kTableSize) {
      // The entry being defined: the previous string plus its own first byte.
      table->add(static_cast<std::uint32_t>(previous), (*table)[static_cast<std::uint32_t>(previous)].first);
      table->write(code, out);
    } else {
      break;  // a code that is not defined yet
    }
    previous = code;
    if (table->next() + early >= (1u << width) && width < kMaxWidth) ++width;
  }
  if (out.size() > max_output) out.resize(max_output);
  return out;
}

Result<std::vector<std::uint8_t>> lzwdecode(std::span<const std::uint8_t> data,
                                            std::size_t max_output) {
  return lzwdecode_with_earlychange(data, 1, max_output);
}

}  // namespace kordune
