// The streams whose declared /Length lands on "endstream": whatever their data show, they are
// data. A file held in a stream skips its own such streams whole when it looks for its end
// (held_file_ends.h): a stream of its own that was cut, or whose "endstream" shows twice, moves
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/document/object_header_scan.h"

namespace kordune {

class WhiteSpaceRuns;

// The streams of `openers` ("stream" keywords that open streams, ascending) whose object, the
// last of `headers` (ascending) that starts before it, declares a /Length (a positive integer,
// or a reference to an object whose value is one: the first header of that number after the
// data, where it stands right after them, or one of the last before the stream) that
// "endstream" follows within `file`. Each header's value is parsed at most twice, however many
// openers name it.
struct LandedStreams {
  // [the opener, the end of that "endstream"), ascending.
  std::vector<std::pair<std::size_t, std::size_t>> landed;
  // Where the "endstream" of those that are cross-reference streams (/Type /XRef) stands,
  // ascending: a file's last section, after which its tail comes.
  std::vector<std::size_t> xref_ends;
  // Where the data of the other cross-reference streams start, ascending: a file cut inside its
  // last section.
  std::vector<std::size_t> cut_xref_starts;
};
LandedStreams find_landed_streams(std::span<const std::uint8_t> file,
                                  std::span<const std::size_t> openers,
                                  std::span<const ObjectHeader> headers,
                                  const WhiteSpaceRuns& white, std::size_t* touched = nullptr);

}  // namespace kordune
