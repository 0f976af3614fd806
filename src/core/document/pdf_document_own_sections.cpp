// Opening a file whose "startxref" leads to no section: its own cross-reference data, found by
// what they are, decide first; the whole-file scan places only what they do not verify.
#include <algorithm>
#include <set>

#include "core/document/listed_entries.h"
#include "core/document/pdf_document.h"
#include "core/document/section_starts.h"
#include "core/document/xref_reader.h"

namespace kordune {
namespace {

// How many sections from the file's end are tried as its last one: each read once.
constexpr std::size_t kLastSectionTries = 4;

std::optional<std::size_t> int_entry(const Dict& trailer, std::string_view key) {
  const PDFObject* value = trailer.get(key);
  const std::int64_t* number = value != nullptr ? value->int_if() : nullptr;
  if (number == nullptr || *number < 0) return std::nullopt;
  return static_cast<std::size_t>(*number);
}

}  // namespace

std::size_t PDFDocument::move_verified_entries(XRef& section, const HeaderPositions& positions) {
  std::vector<ListedEntry> listed;
  for (const auto& [objid, entry] : section.offsets) {
    if (!entry.in_stream) listed.push_back({objid, entry.genno, entry.offset});
  }
  const auto holds = [this](std::size_t pos, std::uint32_t objid, std::uint32_t genno) {
    if (pos >= data_.size()) return false;
    Result<ObjectHeaderAt> header = read_header_at(pos);
    return header && header->is(objid, genno);
  };
  const std::vector<std::optional<std::size_t>> placed = verify_entries(listed, positions, holds);
  std::size_t verified = 0;
  // An entry not verified stays as it is: a lookup finds no header of its own there and asks
  // the scan, before any older section, as for a sound file's damaged entry.
  for (std::size_t k = 0; k < listed.size(); ++k) {
    if (!placed[k]) continue;
    section.offsets[listed[k].objid].offset = *placed[k];
    ++verified;
  }
  return verified;
}

bool PDFDocument::load_own_sections(std::optional<std::size_t> startxref) {
  const ObjectHeaderScan& scan = header_scan();
  const std::vector<std::size_t> starts = find_section_starts(data_.span(), scan);
  if (starts.empty()) return false;
  const HeaderPositions positions(scan.every_header(), scan.headers());
  // A link (startxref, /Prev, /XRefStm) leads to a section where it says, or, where bytes were
  // inserted or removed before the sections, as far off as the section that named it is from
  // where it was named.
  const auto locate = [&](std::size_t named, std::ptrdiff_t moved) -> std::optional<std::size_t> {
    for (std::ptrdiff_t shift : {std::ptrdiff_t{0}, moved}) {
      if (shift < 0 && static_cast<std::size_t>(-shift) > named) continue;
      const std::size_t at = named + static_cast<std::size_t>(shift);
      if (std::binary_search(starts.begin(), starts.end(), at)) return at;
    }
    return std::nullopt;
  };
  std::size_t verified = 0;
  std::set<std::size_t> visited;
  const auto load = [&](std::size_t at) -> std::optional<XRef> {
    if (!visited.insert(at).second) return std::nullopt;
    Result<XRef> section = load_xref_at(at, 0, nullptr);
    if (!section) return std::nullopt;
    verified += move_verified_entries(*section, positions);
    return std::move(*section);
  };
  // The last section that reads, from the end of the file.
  std::optional<std::size_t> at;
  std::optional<XRef> section;
  for (std::size_t k = starts.size(); k-- > 0 && starts.size() - k <= kLastSectionTries;) {
    section = load(starts[k]);
    if (section) {
      at = starts[k];
      break;
    }
  }
  if (!section) return false;
  const std::size_t newest = *at;
  // Where the link to the section read last said it stands; 0 when nothing named it.
  std::size_t named = startxref.value_or(0);
  for (;;) {
    const std::ptrdiff_t moved =
        named != 0 ? static_cast<std::ptrdiff_t>(*at) - static_cast<std::ptrdiff_t>(named) : 0;
    const std::optional<std::size_t> prev = int_entry(section->trailer, "Prev");
    const std::optional<std::size_t> xref_stm = int_entry(section->trailer, "XRefStm");
    xrefs_.push_back(std::move(*section));
    if (xref_stm) {
      if (std::optional<std::size_t> stm = locate(*xref_stm, moved)) {
        if (std::optional<XRef> stream = load(*stm)) xrefs_.push_back(std::move(*stream));
      }
    }
    if (!prev) break;
    at = locate(*prev, moved);
    if (!at || !(section = load(*at))) break;
    named = *prev;
  }
  if (verified == 0) {
    xrefs_.clear();
    return false;
  }
  own_sections_at_ = newest;
  return true;
}

XRef PDFDocument::objects_after(std::size_t pos) const {
  XRef newer;
  newer.is_fallback = true;
  const std::vector<ObjectHeader>& headers = header_scan().headers();
  const auto first = std::upper_bound(
      headers.begin(), headers.end(), pos,
      [](std::size_t at, const ObjectHeader& h) { return at < h.start; });
  // Members stand where their streams' headers do: with no header after `pos`, none does, and
  // the object streams need not be read.
  if (first == headers.end()) return newer;
  for (auto it = first; it != headers.end(); ++it) {
    newer.offsets[it->objid] = XRefEntry{std::nullopt, it->start, it->genno, false};
  }
  // A member stands where its stream's header does: it wins over a direct definition before it.
  for (const ScannedMember& member : scanned_members()) {
    if (member.position <= pos) continue;
    auto [it, added] = newer.offsets.try_emplace(member.objid);
    if (added || it->second.in_stream || it->second.offset < member.position) {
      it->second = XRefEntry{member.stream_objid, member.index, 0, true};
    }
  }
  return newer;
}

}  // namespace kordune
