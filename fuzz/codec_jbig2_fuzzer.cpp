// Reads arbitrary bytes as JBIG2 segments, writes them as a stand-alone file and reads that back.
// The same bytes split in two at a point taken from the first byte (a globals stream and an
// image) must read as one sequence, and writing segment by segment through a sink must give the
// same file. Nothing may fail, crash, or allocate out of proportion to the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/jbig2.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::size_t kFileHeader = 13;

void require(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> input(data, size);
  auto segments = kordune::Jbig2StreamReader(input).get_segments();
  require(segments.has_value());  // reading ends the list instead of failing
  const std::size_t split = size == 0 ? 0 : data[0] * size / 256;
  auto parts = kordune::Jbig2StreamReader(input.first(split), input.subspan(split)).get_segments();
  require(parts.has_value() && parts->size() == segments->size());
  for (bool fix_last_page : {false, true}) {
    std::vector<std::uint8_t> file;
    auto written = kordune::Jbig2StreamWriter(file).write_file(*segments, fix_last_page);
    require(written && *written == file.size());
    std::vector<std::uint8_t> streamed;
    kordune::Jbig2FileWriter writer([&](std::span<const std::uint8_t> bytes) {
      streamed.insert(streamed.end(), bytes.begin(), bytes.end());
      return kordune::Result<void>();
    });
    kordune::Jbig2StreamReader reader(input.first(split), input.subspan(split));
    kordune::Jbig2Segment segment;
    kordune::Jbig2Data body;
    require(writer.write_header().has_value());
    while (reader.next_segment(segment, body)) {
      require(writer.write_segment(segment, body).has_value());
    }
    require(writer.finish(fix_last_page).has_value() && streamed == file);
    auto again = kordune::Jbig2StreamReader(std::span(file).subspan(kFileHeader)).get_segments();
    // Every segment read comes back, plus the end-of-file segment (and perhaps end of page).
    require(again && again->size() >= segments->size() + 1);
    for (std::size_t i = 0; i < segments->size(); ++i) {
      require((*again)[i].number == (*segments)[i].number &&
              (*again)[i].raw_data == (*segments)[i].raw_data &&
              (*parts)[i].raw_data == (*segments)[i].raw_data);
    }
  }
  return 0;
}
