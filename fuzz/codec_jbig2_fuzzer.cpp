// Reads arbitrary bytes as JBIG2 segments, writes them as a stand-alone file and reads that back.
// Nothing may fail, crash, or allocate out of proportion to the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/jbig2.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::size_t kFileHeader = 13;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  auto segments = kordune::Jbig2StreamReader(std::span(data, size)).get_segments();
  if (!segments) __builtin_trap();  // reading ends the list instead of failing
  for (bool fix_last_page : {false, true}) {
    std::vector<std::uint8_t> file;
    auto written = kordune::Jbig2StreamWriter(file).write_file(*segments, fix_last_page);
    if (!written || *written != file.size()) __builtin_trap();
    auto again = kordune::Jbig2StreamReader(std::span(file).subspan(kFileHeader)).get_segments();
    // Every segment read comes back, plus the end-of-file segment (and perhaps end of page).
    if (!again || again->size() < segments->size() + 1) __builtin_trap();
    for (std::size_t i = 0; i < segments->size(); ++i) {
      if ((*again)[i].number != (*segments)[i].number ||
          (*again)[i].raw_data != (*segments)[i].raw_data) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
