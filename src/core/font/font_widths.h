// Readers of the width arrays of CID fonts: W (horizontal widths) and W2 (vertical metrics).
// A range entry "first last value" never expands to more than 65,536 CIDs, and one array to
// more than kMaxExpandedEntries entries in all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/model/object.h"

namespace kordune {

// Resolves a reference met inside an array; none counts as a null item.
using ObjectResolver = std::function<std::optional<PDFObject>(const PDFObjRef&)>;

// CID to width (glyph units) from a W array: "c [w1 w2 ...]" gives consecutive CIDs from c,
// "c_first c_last w" gives one width to every CID of the range. Later entries replace earlier
// ones. Never fails: other items are ignored.
std::unordered_map<std::uint32_t, double> get_widths(std::span<const PDFObject> items,
                                                     const ObjectResolver* resolver = nullptr);

// The vertical metrics of one CID: its vertical advance and its position vector.
struct VerticalMetrics {
  double w1y = 0;
  double vx = 0;
  double vy = 0;
  friend bool operator==(const VerticalMetrics&, const VerticalMetrics&) = default;
};

// CID to vertical metrics from a W2 array: "c [w1y vx vy w1y vx vy ...]" or
// "c_first c_last w1y vx vy". Never fails.
std::unordered_map<std::uint32_t, VerticalMetrics> get_widths2(std::span<const PDFObject> items);

}  // namespace kordune
