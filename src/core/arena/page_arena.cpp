/*
 * Interns one page's strings, colours and dash arrays and turns their keys back into values.
 * Colours and dashes are matched by the bit patterns of their doubles: interning searches an index
 * with the caller's span and builds an owned key only for a list not seen before. Their ids are
 * positions in the value tables, so lookups by id bypass the index. resolve and color use the same
 * checked lookups as the error-reporting calls, but turn a failure into an empty value.
 */
#include "core/arena/page_arena.h"

#include <bit>
#include <limits>

#include "core/detail/dcheck.h"

namespace kordune {
namespace {

constexpr std::size_t kHashSeed = 0x9E3779B97F4A7C15ull;

std::size_t mix(std::size_t h, std::uint64_t bits) {
  h ^= bits + kHashSeed + (h << 6) + (h >> 2);
  return h;
}

PdfError key_out_of_range(const char* what) {
  return PdfError::invalid_argument(std::string(what) + " key not issued by this page arena");
}

}  // namespace

// Must hash like the BitsKey overload for equal bits, because searches hash a span while stored
// entries were hashed as keys. By this identity 0.0 and -0.0 differ, and a NaN matches one with
// the same bits.
std::size_t PageArena::BitsHash::operator()(std::span<const double> values) const {
  std::size_t h = values.size();
  for (double v : values) h = mix(h, std::bit_cast<std::uint64_t>(v));
  return h;
}

std::size_t PageArena::BitsHash::operator()(const BitsKey& key) const {
  std::size_t h = key.size();
  for (std::uint64_t bits : key) h = mix(h, bits);
  return h;
}

bool PageArena::BitsEqual::operator()(std::span<const double> a, const BitsKey& b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != b[i]) return false;
  }
  return true;
}

PageArena::BitsKey PageArena::key_of(std::span<const double> values) {
  BitsKey key;
  key.reserve(values.size());
  for (double v : values) key.push_back(std::bit_cast<std::uint64_t>(v));
  return key;
}

void PageArena::reset() {
  bump_.reset();
  interner_ = StringInterner();
  color_values_.clear();
  // The leading 0 has to stay: intern_color counts colours as the size less one, which would wrap
  // on an empty list.
  color_starts_.assign(1, 0);
  color_index_.clear();
  dashes_.clear();
  dash_index_.clear();
}

Result<StringId> PageArena::intern(std::string_view text) { return interner_.intern(text); }

Result<ColorId> PageArena::intern_color(std::span<const double> components) {
  if (!color_index_.empty()) {
    if (auto it = color_index_.find(components); it != color_index_.end()) return it->second;
  }
  const std::size_t count = color_starts_.size() - 1;
  if (count >= std::numeric_limits<ColorId>::max()) {
    return fail(PdfError::invalid_argument("too many colours on one page"));
  }
  const auto id = static_cast<ColorId>(count);
  color_values_.insert(color_values_.end(), components.begin(), components.end());
  // Each entry ends one colour and starts the next: after lists of 1 and 3 components the starts
  // are 0, 1, 4, so id 1 covers values 1 to 3.
  color_starts_.push_back(color_values_.size());
  color_index_.emplace(key_of(components), id);
  return id;
}

Result<DashId> PageArena::intern_dash(std::span<const double> pattern) {
  if (auto it = dash_index_.find(pattern); it != dash_index_.end()) return it->second;
  if (dashes_.size() >= std::numeric_limits<DashId>::max()) {
    return fail(PdfError::invalid_argument("too many dash arrays on one page"));
  }
  const auto id = static_cast<DashId>(dashes_.size());
  dashes_.push_back(std::make_shared<const std::vector<double>>(pattern.begin(), pattern.end()));
  dash_index_.emplace(key_of(pattern), id);
  return id;
}

std::string_view PageArena::resolve(StringId id) const {
  auto text = interner_.lookup(id);
  KD_DCHECK(text.has_value(), "string key not issued by this page arena");
  return text.value_or(std::string_view());
}

std::span<const double> PageArena::color(ColorId id) const {
  auto components = lookup_color(id);
  KD_DCHECK(components.has_value(), "colour id not issued by this page arena");
  return components.value_or(std::span<const double>());
}

Result<std::string_view> PageArena::lookup_text(StringId id) const {
  if (auto text = interner_.lookup(id)) return *text;
  return fail(key_out_of_range("string"));
}

Result<std::span<const double>> PageArena::lookup_color(ColorId id) const {
  // Widened before the addition, so the largest 32-bit id cannot wrap to 0 and pass the check.
  if (std::size_t{id} + 1 >= color_starts_.size()) return fail(key_out_of_range("colour"));
  const std::size_t start = color_starts_[id];
  return std::span<const double>(color_values_).subspan(start, color_starts_[id + 1] - start);
}

Result<SharedDashArray> PageArena::lookup_dash(DashId id) const {
  if (id >= dashes_.size()) return fail(key_out_of_range("dash"));
  // The caller receives a share of the array, which stays alive even after a reset.
  return dashes_[id];
}

std::size_t PageArena::bytes_reserved() const {
  return bump_.bytes_reserved() + interner_.bytes_reserved() +
         color_values_.capacity() * sizeof(double) +
         color_starts_.capacity() * sizeof(std::size_t);
}

}  // namespace kordune
