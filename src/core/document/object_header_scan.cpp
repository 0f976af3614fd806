#include "core/document/object_header_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/document/document_limits.h"
#include "core/parser/blank_bytes.h"

namespace kordune {
namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_word(std::uint8_t c) {
  return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Works backwards from each "obj": matches cannot overlap (a match ends in "obj" and holds no
// letters before it), so the header ending at an "obj" is the one a left-to-right scan finds.
void scan_object_headers(std::span<const std::uint8_t> data,
                         const std::function<void(const ObjectHeaderMatch&)>& visit) {
  const std::uint8_t* base = data.data();
  const std::size_t n = data.size();
  std::size_t from = 0;
  while (from + 3 <= n) {
    const void* hit = memmem(base + from, n - from, "obj", 3);
    if (hit == nullptr) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
    from = at + 3;
    if (at + 3 < n && is_word(base[at + 3])) continue;  // "obj" must end a word
    // SAFETY: every step below checks its index against 0 before reading base[i - 1].
    std::size_t i = at;
    std::size_t blanks = i;
    while (i > 0 && is_blank_byte(base[i - 1])) --i;
    if (i == blanks) continue;
    std::size_t gen_end = i;
    while (i > 0 && is_digit(base[i - 1])) --i;
    if (i == gen_end) continue;
    std::size_t gen_begin = i;
    while (i > 0 && is_blank_byte(base[i - 1])) --i;
    if (i == gen_begin) continue;
    std::size_t num_end = i;
    while (i > 0 && is_digit(base[i - 1])) --i;
    if (i == num_end) continue;
    const char* text = reinterpret_cast<const char*>(base);
    visit(ObjectHeaderMatch{std::string_view(text + i, num_end - i),
                            std::string_view(text + gen_begin, gen_end - gen_begin), i, at + 3});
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

ObjectHeaderScan::ObjectHeaderScan(std::span<const std::uint8_t> data) {
  constexpr std::string_view kPdfHeader = "%PDF-";
  const void* at = data.size() < kPdfHeader.size()
                       ? nullptr
                       : memmem(data.data(), data.size(), kPdfHeader.data(), kPdfHeader.size());
  if (at != nullptr) {
    pdf_header_offset_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data.data());
  }
  scan_object_headers(data, [&](const ObjectHeaderMatch& m) {
    auto objid = parse_decimal(m.number, std::numeric_limits<std::uint32_t>::max());
    auto genno = parse_decimal(m.generation, std::numeric_limits<std::uint32_t>::max());
    if (!objid || !genno) return;
    headers_.push_back({m.start, m.end, static_cast<std::uint32_t>(*objid),
                        static_cast<std::uint32_t>(*genno)});
    last_[headers_.back().objid] = headers_.size() - 1;
  });
}

const ObjectHeader* ObjectHeaderScan::find(std::uint32_t objid) const {
  auto it = last_.find(objid);
  return it == last_.end() ? nullptr : &headers_[it->second];
}

std::span<const std::uint8_t> ObjectHeaderScan::text_of(std::span<const std::uint8_t> data,
                                                        std::size_t index) const {
  const std::size_t begin = std::min(headers_[index].end, data.size());
  const std::size_t end =
      index + 1 < headers_.size() ? headers_[index + 1].start : data.size();
  return data.subspan(begin, std::max(begin, std::min(end, data.size())) - begin);
}

std::optional<std::size_t> ObjectHeaderScan::header_at(std::size_t start) const {
  auto it = std::lower_bound(headers_.begin(), headers_.end(), start,
                             [](const ObjectHeader& h, std::size_t at) { return h.start < at; });
  if (it == headers_.end() || it->start != start) return std::nullopt;
  return static_cast<std::size_t>(it - headers_.begin());
}

std::span<const std::uint8_t> ObjectHeaderScan::candidate_bytes(
    std::span<const std::uint8_t> data, std::size_t from) const {
  constexpr std::string_view kTrailer = "trailer";
  from = std::min(from, data.size());
  std::size_t end = from + std::min(data.size() - from, kMaxRecoveryCandidateBytes);
  auto next = std::lower_bound(headers_.begin(), headers_.end(), from,
                               [](const ObjectHeader& h, std::size_t at) { return h.start < at; });
  if (next != headers_.end()) end = std::min(end, std::max(from, next->start));
  const void* hit = end - from < kTrailer.size()
                        ? nullptr
                        : memmem(data.data() + from, end - from, kTrailer.data(), kTrailer.size());
  if (hit != nullptr) {
    end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
  }
  return data.subspan(from, end - from);
}

}  // namespace kordune
