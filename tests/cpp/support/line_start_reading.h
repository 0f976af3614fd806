// The plainest reading of a PDF's objects, for checking what the recovery code keeps: every
// "N G obj" that begins a line (its first byte), whose value parses, and whose "endobj"
// comes before the next such header, is an object read whole. It knows nothing of streams beyond
// the one fact a reader can trust: a stream whose /Length lands on "endstream" holds exactly
// those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kordune::testing {

struct WholeObject {
  std::uint32_t objid = 0;
  std::uint32_t genno = 0;
  std::size_t start = 0;  // the first digit of its header
};

struct LineStartReading {
  std::vector<WholeObject> objects;  // in file order
  // The data of the streams whose /Length (direct, or an integer object of the reading)
  // lands on "endstream": [begin, end), in file order.
  std::vector<std::pair<std::size_t, std::size_t>> landed_data;

  // The files held in the file, each from a "%PDF-" after the first to the first "%%EOF" after
  // it: [begin, end), in file order. Their objects are no objects of the file around them.
  std::vector<std::pair<std::size_t, std::size_t>> held_files;

  bool in_landed_data(std::size_t pos) const;
  bool in_held_file(std::size_t pos) const;
};

LineStartReading read_line_starts(std::span<const std::uint8_t> file);

}  // namespace kordune::testing
