/*
 * Expands W and W2 arrays into hash maps keyed by CID. Both readers collect numbers in `pending`
 * until the count completes a range entry or an array arrives, which takes the last pending number
 * as its first CID. Both entry forms draw on one budget per call, so the stored entries stay
 * bounded however wide the ranges claim to be.
 */
#include "core/font/font_widths.h"

#include <cmath>
#include <vector>

#include "core/font/font_limits.h"

namespace kordune {
namespace {

// A number as a CID: truncated toward zero, negative values and NaN give 0, large ones saturate.
std::uint32_t cid_of(double value) {
  // The negated test also catches NaN, which `value <= 0` would let through to an undefined cast.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(value);
}

// Calls `visit(cid, k)` for the CIDs first..last (clipped), while the budget lasts.
template <class Visit>
void for_range(std::uint32_t first, std::uint32_t last, std::size_t& budget, Visit visit) {
  if (first > last) return;
  const std::uint32_t end = clip_range_end(first, last);
  // The counter is 64 bits wide because a 32-bit one would wrap from 0xFFFFFFFF to 0 and never
  // pass an end at the maximum.
  for (std::uint64_t cid = first; cid <= end && budget > 0; ++cid, --budget) {
    visit(static_cast<std::uint32_t>(cid));
  }
}

}  // namespace

std::unordered_map<std::uint32_t, double> get_widths(std::span<const PDFObject> items,
                                                     const ObjectResolver* resolver) {
  std::unordered_map<std::uint32_t, double> widths;
  std::vector<double> pending;
  std::size_t budget = kMaxExpandedEntries;
  for (const PDFObject& original : items) {
    std::optional<PDFObject> resolved;
    const PDFObject* item = &original;
    if (const PDFObjRef* ref = original.ref_if()) {
      if (resolver && *resolver) resolved = (*resolver)(*ref);
      // Skipping leaves `pending` as it is, so numbers on both sides of the item still join into
      // one entry.
      if (!resolved) continue;  // an unresolved reference counts as null
      item = &*resolved;
    }
    if (auto number = item->number_if()) {
      pending.push_back(*number);
      // Three numbers make a range: 10 12 500 gives width 500 to CIDs 10, 11 and 12.
      if (pending.size() == 3) {
        const double width = pending[2];
        for_range(cid_of(pending[0]), cid_of(pending[1]), budget,
                  [&](std::uint32_t cid) { widths[cid] = width; });
        pending.clear();
      }
    } else if (const PDFObject::Array* array = item->array_if()) {
      if (pending.empty()) continue;
      // With 7 and 20 pending, the array starts at CID 20 and the stray 7 is dropped.
      const std::uint64_t first = cid_of(pending.back());
      for (std::size_t k = 0; k < array->size() && budget > 0; ++k) {
        const std::uint64_t cid = first + k;
        if (cid > 0xFFFFFFFF) break;
        // A non-number still takes up its position: 5 [300 /X 400] sets CIDs 5 and 7 and leaves 6
        // without a width.
        if (auto width = (*array)[k].number_if()) {
          widths[static_cast<std::uint32_t>(cid)] = *width;
          --budget;
        }
      }
      pending.clear();
    }
  }
  return widths;
}

std::unordered_map<std::uint32_t, VerticalMetrics> get_widths2(std::span<const PDFObject> items) {
  std::unordered_map<std::uint32_t, VerticalMetrics> metrics;
  std::vector<double> pending;
  std::size_t budget = kMaxExpandedEntries;
  for (const PDFObject& item : items) {
    if (auto number = item.number_if()) {
      pending.push_back(*number);
      if (pending.size() == 5) {
        const VerticalMetrics value{pending[2], pending[3], pending[4]};
        for_range(cid_of(pending[0]), cid_of(pending[1]), budget,
                  [&](std::uint32_t cid) { metrics[cid] = value; });
        pending.clear();
      }
    } else if (const PDFObject::Array* array = item.array_if()) {
      if (pending.empty()) continue;
      const std::uint64_t first = cid_of(pending.back());
      // Each three items describe one CID; a triple with a non-number is skipped.
      for (std::size_t k = 0; k + 2 < array->size() && budget > 0; k += 3) {
        const std::uint64_t cid = first + k / 3;
        if (cid > 0xFFFFFFFF) break;
        auto w1y = (*array)[k].number_if();
        auto vx = (*array)[k + 1].number_if();
        auto vy = (*array)[k + 2].number_if();
        if (w1y && vx && vy) {
          metrics[static_cast<std::uint32_t>(cid)] = VerticalMetrics{*w1y, *vx, *vy};
          --budget;
        }
      }
      pending.clear();
    }
  }
  return metrics;
}

}  // namespace kordune
