#include "core/document/landed_streams.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/document/file_keywords.h"
#include "core/document/stream_data.h"
#include "core/document/white_space_runs.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

std::optional<std::size_t> positive(const PDFObject& value) {
  const std::int64_t* n = value.int_if();
  if (n == nullptr || *n <= 0) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

// The values of headers, each parsed once.
class HeaderValues {
 public:
  HeaderValues(std::span<const std::uint8_t> file, std::span<const ObjectHeader> headers,
               std::size_t* touched)
      : file_(file), headers_(headers), touched_(touched) {}

  // What the object of the index-th header declares before `limit` (its opener).
  struct Declared {
    std::optional<std::size_t> length;
    bool xref = false;  // /Type /XRef
  };
  const Declared& declared(std::size_t index, std::size_t limit) {
    auto [it, added] = declared_.try_emplace(index);
    if (!added) return it->second;
    const ObjectHeader& header = headers_[index];
    if (header.end >= limit) return it->second;
    PDFParser parser(file_.subspan(header.end, limit - header.end));
    Result<PDFObject> value = parser.parse_object();
    count(parser.tell());
    const Dict* dict = value ? value->dict_if() : nullptr;
    const PDFObject* length = dict != nullptr ? dict->get("Length") : nullptr;
    if (length == nullptr) return it->second;
    const PDFObject* type = dict->get("Type");
    it->second.xref = type != nullptr && type->is_name("XRef");
    if (const PDFObjRef* ref = length->ref_if()) {
      it->second.length = referenced_integer(ref->objid);
    } else {
      it->second.length = positive(*length);
    }
    return it->second;
  }

 private:
  // The value of the last header numbered `objid`, when it is a positive integer.
  std::optional<std::size_t> referenced_integer(std::uint32_t objid) {
    if (last_.empty()) {
      for (std::size_t k = 0; k < headers_.size(); ++k) last_[headers_[k].objid] = k;
    }
    auto found = last_.find(objid);
    if (found == last_.end()) return std::nullopt;
    auto [it, added] = integers_.try_emplace(found->second);
    if (added) {
      const ObjectHeader& header = headers_[found->second];
      const std::size_t end =
          found->second + 1 < headers_.size() ? headers_[found->second + 1].start : file_.size();
      PDFParser parser(file_.subspan(header.end, end - header.end));
      Result<PDFObject> value = parser.parse_object();
      count(parser.tell());
      it->second = value ? positive(*value) : std::nullopt;
    }
    return it->second;
  }

  void count(std::size_t bytes) {
    if (touched_ != nullptr) *touched_ += bytes;
  }

  std::span<const std::uint8_t> file_;
  std::span<const ObjectHeader> headers_;
  std::size_t* touched_;
  std::unordered_map<std::size_t, Declared> declared_;
  std::unordered_map<std::size_t, std::optional<std::size_t>> integers_;
  std::unordered_map<std::uint32_t, std::size_t> last_;
};

}  // namespace

LandedStreams find_landed_streams(std::span<const std::uint8_t> file,
                                  std::span<const std::size_t> openers,
                                  std::span<const ObjectHeader> headers,
                                  const WhiteSpaceRuns& white, std::size_t* touched) {
  LandedStreams found;
  HeaderValues values(file, headers, touched);
  for (std::size_t opener : openers) {
    const auto after = std::upper_bound(headers.begin(), headers.end(), opener,
                                        [](std::size_t at, const ObjectHeader& h) {
                                          return at < h.start;
                                        });
    if (after == headers.begin()) continue;
    const auto index = static_cast<std::size_t>(after - headers.begin()) - 1;
    const HeaderValues::Declared& declared = values.declared(index, opener);
    if (!declared.length) continue;
    const std::optional<std::size_t> data = stream_data_start(file.subspan(opener));
    if (!data) continue;
    const std::size_t start = opener + *data;
    if (std::optional<std::size_t> at =
            endstream_after(file, start, *declared.length, file.size(), white, touched)) {
      found.landed.emplace_back(opener, *at + file_keywords::kEndstream.size());
      if (declared.xref) found.xref_ends.push_back(*at);
    }
  }
  return found;
}

}  // namespace kordune
