// What the declared /Length of streams says of them. A stream whose /Length lands on "endstream"
// holds data, whatever they show: a file held in a stream skips its own such streams whole when
// it looks for its end (held_file_ends.h). One whose /Length runs past its first "endstream" was
// cut: that keyword ends some other stream, the one the file is held in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/document/object_header_scan.h"

namespace kordune {

class WhiteSpaceRuns;

// The streams of `openers` ("stream" keywords that open streams, ascending) by what the /Length
// their object declares says of them (the object: the last of `headers`, ascending, that starts
// before the opener; the /Length: a positive integer, or a reference to the last of `headers`
// with that number whose value is one):
struct DeclaredStreams {
  // "endstream" follows the length within the file: [the opener, the end of that "endstream").
  std::vector<std::pair<std::size_t, std::size_t>> landed;
  // The length runs past the first of `endstreams` after the data, and no stream opens before
  // it: their end was cut, and that "endstream" is another stream's. The openers.
  std::vector<std::size_t> cut;
};
// Each ascending by opener. Each header's value is parsed at most twice, however many openers
// name it.
DeclaredStreams classify_streams(std::span<const std::uint8_t> file,
                                 std::span<const std::size_t> openers,
                                 std::span<const std::size_t> endstreams,
                                 std::span<const ObjectHeader> headers,
                                 const WhiteSpaceRuns& white, std::size_t* touched = nullptr);

}  // namespace kordune
