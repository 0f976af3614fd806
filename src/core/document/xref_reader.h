// Reading cross-reference data from a file's bytes: the "startxref" search, classic tables, the
// entries of cross-reference streams and the whole-file fallback scan. Stream objects themselves
// are read by the document (they need object resolution and decoding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/document/object_extents.h"
#include "core/document/object_header_scan.h"
#include "core/document/trailer_reader.h"
#include "core/document/xref.h"
#include "core/model/dict.h"
#include "core/result.h"

namespace kordune {

bool starts_with(std::span<const std::uint8_t> data, std::size_t pos, std::string_view text);

// An optionally negative decimal integer at the start of `bytes`: (value, bytes consumed).
// No digit: SyntaxError "expected number"; overflow: SyntaxError "invalid number".
Result<std::pair<std::int64_t, std::size_t>> read_number(std::span<const std::uint8_t> bytes);
// Big-endian unsigned value of the bytes (0 for none; only the low 64 bits are kept).
std::uint64_t read_bytes_as_int(std::span<const std::uint8_t> bytes);

// The offset after the last "startxref" in the last 1024 bytes.
Result<std::size_t> find_startxref(std::span<const std::uint8_t> data);

// The syntax a section's trailer took: from just after its "trailer" keyword to where its reading
// ended (TrailerRead::end).
struct TrailerSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};
// The classic table whose "xref" keyword starts at `offset`, with its trailer read as syntax
// (read_trailer) up to the next section `extents` knows of; the trailer's /Prev and /XRefStm
// count from `links_base`. Entries whose object number does not fit 32 bits are left out.
// `trailer_span`, when given, gets the syntax the trailer took, when there was one.
Result<XRef> load_traditional_xref(std::span<const std::uint8_t> data, std::size_t offset,
                                   const ObjectExtents& extents, std::size_t links_base = 0,
                                   std::optional<TrailerSpan>* trailer_span = nullptr);

// The layout of a cross-reference stream, read from its dictionary before the body is decoded.
struct XRefStreamLayout {
  std::size_t widths[3] = {0, 0, 0};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // (first object, count)
};
Result<XRefStreamLayout> read_xref_stream_layout(const Dict& attrs);
// The section described by the decoded body. Entries never extend past the decoded bytes;
// those whose object number does not fit 32 bits are left out.
XRef xref_from_stream(const XRefStreamLayout& layout, std::span<const std::uint8_t> decoded,
                      const Dict& attrs);

// A dictionary that may serve as the trailer of a file whose cross-reference data is unusable:
// one after a "trailer" keyword, or a cross-reference stream's dictionary without its stream
// keys. `position` is where its keyword or object header starts.
struct TrailerCandidate {
  std::size_t position = 0;
  Dict dict;
};
// The dictionary at the start of `bytes` (after blanks), read from those bytes alone: nothing
// when they do not begin with "<<" or the dictionary does not close within them.
std::optional<Dict> dict_within(std::span<const std::uint8_t> bytes, std::size_t* used = nullptr);

// The dictionary at the start of `bytes`, read from them alone, when its /Type is XRef: a
// cross-reference stream's.
std::optional<Dict> xref_stream_dict(std::span<const std::uint8_t> bytes);
// The value of the index-th object the scan found: the bytes from just past "obj" to the end of
// its extent, the next header.
std::span<const std::uint8_t> scanned_value(std::span<const std::uint8_t> data,
                                            const ObjectHeaderScan& scan, std::size_t index);
// Every candidate of the file outside stream data, in file order: each "trailer" keyword's
// dictionary read as syntax (read_trailer; a keyword inside what an earlier one took is none),
// each cross-reference stream's dictionary within its object's extent.
std::vector<TrailerCandidate> find_trailer_candidates(std::span<const std::uint8_t> data,
                                                      const ObjectHeaderScan& scan,
                                                      const ObjectExtents& extents);
// The trailer of the rebuilt section: each of /Root, /Info, /ID and /Encrypt from the newest
// candidate that has it (a /Root only when `accept_root` takes it), the other entries from the
// newest candidate. Candidates before `own_from` (bytes in front of the file's header) come
// after all the others, whatever their position.
Dict merge_trailer_candidates(const std::vector<TrailerCandidate>& candidates,
                              std::size_t own_from,
                              const std::function<bool(const PDFObject&)>& accept_root);
// An object stored in an object stream, standing where its stream's object header starts.
struct ScannedMember {
  std::uint32_t objid = 0;
  std::uint32_t stream_objid = 0;
  std::size_t index = 0;
  std::size_t position = 0;
};
// The section of every object header the scan found and of `members` (in file order), without
// a trailer: of the definitions of a number, the last in file order wins.
XRef xref_from_scan(const ObjectHeaderScan& scan, std::span<const ScannedMember> members = {});

}  // namespace kordune
