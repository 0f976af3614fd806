// Where an object of a sound file sits, for telling which objects a damage touched: from the
// first byte of its header to the end of its "endobj", when it reads whole at the place its
// cross-reference data give: the header "N G obj" there, a value that parses, for a stream a
// /Length that lands on "endstream", then "endobj" after blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

namespace kordune::testing {

struct ObjectSpan {
  std::size_t begin = 0;  // the header's first byte
  std::size_t end = 0;    // past "endobj"
  // A stream's data, and the end of its "stream" keyword (what opens the stream ends there).
  std::optional<std::pair<std::size_t, std::size_t>> data;
  std::size_t opening_end = 0;
};

// `integer_object` gives the value of an integer object (an indirect /Length).
std::optional<ObjectSpan> whole_object_at(
    std::span<const std::uint8_t> file, std::size_t offset, std::uint32_t objid,
    const std::function<std::optional<std::int64_t>(std::uint32_t)>& integer_object);

// Where the data of the stream whose header "objid G obj" is at `offset` start: past its
// dictionary, the keyword "stream" and one line end; nothing when no stream opens there.
std::optional<std::size_t> stream_data_start(std::span<const std::uint8_t> file,
                                             std::size_t offset, std::uint32_t objid);

// Where the "endstream" is that the /Length of the stream whose header is at `offset` lands on;
// nothing when it lands on none.
std::optional<std::size_t> landing_endstream(
    std::span<const std::uint8_t> file, std::size_t offset, std::uint32_t objid,
    const std::function<std::optional<std::int64_t>(std::uint32_t)>& integer_object);

}  // namespace kordune::testing
