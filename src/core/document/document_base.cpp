#include "core/document/document_base.h"

#include <cstring>
#include <string_view>

#include "core/document/byte_search.h"
#include "core/document/xref_reader.h"

namespace kordune {

std::vector<std::size_t> find_pdf_headers(std::span<const std::uint8_t> data) {
  constexpr std::string_view kPdfHeader = "%PDF-";
  std::vector<std::size_t> found;
  for (std::size_t from = 0; data.size() - from >= kPdfHeader.size();) {
    const void* hit =
        memmem(data.data() + from, data.size() - from, kPdfHeader.data(), kPdfHeader.size());
    if (hit == nullptr) break;
    found.push_back(static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data()));
    from = found.back() + kPdfHeader.size();
  }
  return found;
}

bool starts_xref_section(std::span<const std::uint8_t> data, const ObjectHeaderScan& scan,
                         std::size_t pos) {
  if (keyword_at(data, pos, "xref")) return true;
  const std::optional<std::size_t> index = scan.header_at(pos);
  // Read within the object's extent only: each header is read at most once whatever the number
  // of "%PDF-" headers tried, so a hostile file costs one pass.
  return index && xref_stream_dict(scanned_value(data, scan, *index)).has_value();
}

std::optional<std::size_t> find_document_base(
    std::span<const std::uint8_t> data, std::size_t startxref,
    const std::function<const ObjectHeaderScan&()>& scan) {
  std::vector<std::size_t> headers = find_pdf_headers(data);
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    const std::size_t base = *it;
    if (base == 0 || startxref >= data.size() - base) continue;
    const std::size_t pos = base + startxref;
    // Only a table's keyword or an object header's digit can start a section: most places need
    // no scan.
    if (!keyword_at(data, pos, "xref") &&
        (data[pos] < '0' || data[pos] > '9' || !starts_xref_section(data, scan(), pos))) {
      continue;
    }
    // A document inside the data of another's stream (an attached PDF) is data. Only a header
    // that follows another can be: no object comes before the first.
    if (base == headers.front() || !scan().in_stream_data(base)) return base;
  }
  return std::nullopt;
}

}  // namespace kordune
