/*
 * Walks the "stream" openers in file order and finds, for each, the header that precedes it, the
 * /Length its dictionary gives and whether "endstream" follows at that distance. Header values are
 * parsed on demand and remembered, so many openers under one header, or many streams sharing one
 * length object, don't repeat the parsing. A direct length is tried at once, while a reference
 * goes through length_by_reference, which picks among the headers of that number. Both the openers
 * and the headers must be ascending, since the lookups are binary searches and the results keep
 * the openers' order.
 */
#include "core/document/landed_streams.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/document/file_keywords.h"
#include "core/document/length_reference.h"
#include "core/document/stream_data.h"
#include "core/document/white_space_runs.h"
#include "core/parser/pdf_parser.h"

namespace kordune {
namespace {

// Zero, a negative number and a value that is no integer all give nothing, so the cast to an
// unsigned size can't wrap.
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
    std::optional<std::size_t> length;     // a direct one
    std::optional<std::uint32_t> length_of;  // the object an indirect one names
    bool xref = false;  // /Type /XRef
  };
  // The limit counts only in the first call for an index, and later calls get the remembered
  // answer. With ascending openers that first limit is the nearest one after the header.
  const Declared& declared(std::size_t index, std::size_t limit) {
    // The empty entry goes in before parsing, so each early return below also leaves "declares
    // nothing" remembered.
    auto [it, added] = declared_.try_emplace(index);
    if (!added) return it->second;
    const ObjectHeader& header = headers_[index];
    // Without this the subtraction in the subspan below could wrap around.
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
      it->second.length_of = ref->objid;
    } else {
      it->second.length = positive(*length);
    }
    return it->second;
  }

 // The headers numbered `objid`, ascending.
  std::span<const std::size_t> numbered(std::uint32_t objid) {
    // Built at the first reference asked for, so a file with direct lengths only never pays for
    // it.
    if (numbered_.empty()) {
      for (std::size_t k = 0; k < headers_.size(); ++k) numbered_[headers_[k].objid].push_back(k);
    }
    auto found = numbered_.find(objid);
    if (found == numbered_.end()) return {};
    return found->second;
  }

  // The index-th header's value, when it is a positive integer.
  std::optional<std::size_t> integer(std::size_t index) {
    auto [it, added] = integers_.try_emplace(index);
    if (added) {
      const ObjectHeader& header = headers_[index];
      // The value is sought only up to the next header, so a header without one can't borrow the
      // following object's.
      const std::size_t end = index + 1 < headers_.size() ? headers_[index + 1].start : file_.size();
      PDFParser parser(file_.subspan(header.end, end - header.end));
      Result<PDFObject> value = parser.parse_object();
      count(parser.tell());
      it->second = value ? positive(*value) : std::nullopt;
    }
    return it->second;
  }

 private:
  void count(std::size_t bytes) {
    if (touched_ != nullptr) *touched_ += bytes;
  }

  std::span<const std::uint8_t> file_;
  std::span<const ObjectHeader> headers_;
  std::size_t* touched_;
  std::unordered_map<std::size_t, Declared> declared_;
  std::unordered_map<std::size_t, std::optional<std::size_t>> integers_;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> numbered_;
};

}  // namespace

LandedStreams find_landed_streams(std::span<const std::uint8_t> file,
                                  std::span<const std::size_t> openers,
                                  std::span<const ObjectHeader> headers,
                                  const WhiteSpaceRuns& white, std::size_t* touched) {
  LandedStreams found;
  HeaderValues values(file, headers, touched);
  for (std::size_t opener : openers) {
    // The first header past the opener, so the one before it owns the stream: with headers at 10,
    // 50 and 90 and an opener at 70, this finds 90 and the index becomes 1.
    const auto after = std::upper_bound(headers.begin(), headers.end(), opener,
                                        [](std::size_t at, const ObjectHeader& h) {
                                          return at < h.start;
                                        });
    if (after == headers.begin()) continue;
    const auto index = static_cast<std::size_t>(after - headers.begin()) - 1;
    const HeaderValues::Declared& declared = values.declared(index, opener);
    if (!declared.length && !declared.length_of) continue;
    const std::optional<std::size_t> data = stream_data_start(file.subspan(opener));
    if (!data) continue;
    const std::size_t start = opener + *data;
    const auto landing = [&](std::size_t length) {
      return endstream_after(file, start, length, file.size(), white, touched);
    };
    std::optional<std::size_t> at;
    if (declared.length) {
      at = landing(*declared.length);
    } else if (declared.length_of) {
      // With data from 100 and the length object at 620, a value of 500 is tried if no other
      // header starts between 600 and 620. No candidate is passed over here.
      at = length_by_reference(
          values.numbered(*declared.length_of), start,
          [&](std::size_t k) { return headers[k].start; }, [](std::size_t) {},
          [&](std::size_t k) { return values.integer(k); }, [](std::size_t) { return false; },
          [&](std::size_t pos) {
            return static_cast<std::size_t>(
                std::lower_bound(headers.begin(), headers.end(), pos,
                                 [](const ObjectHeader& h, std::size_t at) { return h.start < at; }) -
                headers.begin());
          },
          landing);
    }
    if (at) {
      found.landed.emplace_back(opener, *at + file_keywords::kEndstream.size());
      if (declared.xref) found.xref_ends.push_back(*at);
    } else if (declared.xref) {
      // Reached only when a length was declared and the data start was found, but no "endstream"
      // stood where it led.
      found.cut_xref_starts.push_back(start);
    }
  }
  return found;
}

}  // namespace kordune
