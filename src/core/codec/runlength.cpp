/*
 * Expands run-length data in one pass, alternating between literal and repeated runs until the end
 * marker, the end of the input or the output cap.
 */
#include "core/codec/runlength.h"

#include <algorithm>

namespace kordune {

namespace {
constexpr std::uint8_t kEndOfData = 128;
}

Result<std::vector<std::uint8_t>> rldecode(std::span<const std::uint8_t> data,
                                           std::size_t max_output) {
  std::vector<std::uint8_t> out;
  out.reserve(std::min(data.size() * 2, max_output));
  std::size_t i = 0;
  while (i < data.size() && out.size() < max_output) {
    std::uint8_t length = data[i];
    if (length == kEndOfData) break;
    std::size_t room = max_output - out.size();
    if (length < kEndOfData) {
      std::size_t count = std::size_t{length} + 1;
      // `i` is below the size here, so the subtraction cannot wrap.
      if (data.size() - i - 1 < count) {
        ++i;  // a literal run cut short: skip its length byte only
        continue;
      }
      auto first = data.begin() + static_cast<std::ptrdiff_t>(i + 1);
      // `room` trims the run that reaches the cap; the loop condition then ends decoding.
      out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(std::min(count, room)));
      i += 1 + count;
    } else {
      if (i + 1 >= data.size()) break;
      // 255 repeats the byte 2 times and 129 repeats it 128 times.
      std::size_t count = 257 - std::size_t{length};
      out.insert(out.end(), std::min(count, room), data[i + 1]);
      i += 2;
    }
  }
  return out;
}

}  // namespace kordune
