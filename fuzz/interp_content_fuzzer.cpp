// Content-stream tokeniser over one to three streams. The first byte picks the stream count,
// the next two bytes per extra stream pick where the rest of the input is cut.
// Oracle: no crash or sanitizer report; positions stay inside the input, and operators and
// inline images, handed out as they are read, never go backwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/interp/content_parser.h"

namespace {
constexpr std::size_t kMaxInput = 256 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const std::size_t streams = 1 + data[0] % 3;
  const std::size_t header = 1 + 2 * (streams - 1);
  if (size < header) return 0;
  const std::uint8_t* body = data + header;
  const std::size_t body_size = size - header;

  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i + 1 < streams; ++i) {
    const std::size_t pick = data[1 + 2 * i] << 8 | data[2 + 2 * i];
    cuts.push_back(body_size ? pick % (body_size + 1) : 0);
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::vector<std::uint8_t>> parts;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    parts.emplace_back(body + from, body + cut);
    from = cut;
  }
  parts.emplace_back(body + from, body + body_size);

  kordune::PDFContentParser parser(std::move(parts));
  std::size_t last = 0;
  while (auto item = parser.next_with_pos()) {
    if (item->first >= body_size) std::abort();
    if (!item->second.operand_if()) {
      if (item->first < last) std::abort();
      last = item->first;
    }
    kordune::ContentToken copy = item->second;  // deep copies must hold up too
    if (!(copy == item->second)) std::abort();
  }
  return 0;
}
