/*
 * Finds section starts in two passes, one over the raw bytes for the keyword and one over the
 * scanned object headers, then merges both runs into one ascending list.
 */
#include "core/document/section_starts.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/document/byte_search.h"
#include "core/document/xref_reader.h"
#include "core/parser/blank_bytes.h"

namespace kordune {

std::vector<std::size_t> find_section_starts(std::span<const std::uint8_t> data,
                                             const ObjectHeaderScan& scan) {
  constexpr std::string_view kXref = "xref";
  std::vector<std::size_t> starts;
  for (std::optional<std::size_t> hit = find_keyword(data, kXref); hit;
       hit = find_keyword(data, kXref, *hit + kXref.size())) {
    // "startxref" is no table.
    if (*hit > 0 && is_regular_byte(data[*hit - 1])) continue;
    if (!scan.in_stream_data(*hit)) starts.push_back(*hit);
  }
  // Marks where the keyword hits end and the object starts begin. inplace_merge needs each run to
  // be sorted already, so the second relies on scan.headers() being in ascending file order.
  const std::size_t tables = starts.size();
  const std::vector<ObjectHeader>& headers = scan.headers();
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (xref_stream_dict(scanned_value(data, scan, i))) starts.push_back(headers[i].start);
  }
  std::inplace_merge(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(tables),
                     starts.end());
  return starts;
}

}  // namespace kordune
