// Content-stream tokeniser over one to three streams. The first byte picks the stream count,
// the next two bytes per extra stream pick where the rest of the input is cut.
// Oracle: no crash or sanitizer report; positions stay inside the input, and operators and
// inline images, handed out as they are read, never go backwards; every name (an operand, one
// inside an array or dictionary, a dictionary key) is UTF-8 text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/interp/content_parser.h"
#include "core/utils/text.h"

namespace {
constexpr std::size_t kMaxInput = 256 * 1024;

// Names, however deep, are UTF-8 text.
bool names_are_text(const kordune::PSToken& token) {
  if (const std::string* name = token.literal_if()) return kordune::is_valid_utf8(*name);
  if (const auto* items = token.array_if()) {
    return std::all_of(items->begin(), items->end(), names_are_text);
  }
  if (const auto* entries = token.dict_if()) {
    return std::all_of(entries->begin(), entries->end(), [](const auto& entry) {
      return kordune::is_valid_utf8(entry.first) && names_are_text(entry.second);
    });
  }
  return true;
}
}  // namespace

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
    if (const kordune::PSToken* operand = item->second.operand_if()) {
      if (!names_are_text(*operand)) std::abort();
    }
    if (const kordune::InlineImage* image = item->second.inline_image_if()) {
      for (const auto& [key, value] : image->dict) {
        if (!kordune::is_valid_utf8(key) || !names_are_text(value)) std::abort();
      }
    }
    kordune::ContentToken copy = item->second;  // deep copies must hold up too
    if (!(copy == item->second)) std::abort();
  }
  return 0;
}
