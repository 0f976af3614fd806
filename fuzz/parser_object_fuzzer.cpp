// Parses arbitrary bytes as a run of PDF objects (restarting one byte further after an error
// that consumed nothing) and as PostScript values; checks that copies of every value compare
// equal to it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/parser/pdf_parser.h"
#include "core/parser/ps_stack_parser.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void parse_objects(std::span<const std::uint8_t> bytes) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    kordune::PDFParser parser(bytes.subspan(start));
    for (;;) {
      const std::size_t before = parser.tell();
      auto object = parser.parse_object();
      if (object) {
        kordune::PDFObject copy = *object;
        require(copy == *object);
        continue;
      }
      if (object.error().kind() == kordune::PdfError::Kind::UnexpectedEof) return;
      if (parser.tell() > before) continue;
      start += before + 1;  // an error that stays put: go on behind it
      break;
    }
  }
}

void parse_values(std::span<const std::uint8_t> bytes) {
  kordune::PSStackParser parser{kordune::PSData::borrowed(bytes)};
  for (std::size_t errors = 0; errors < 16;) {
    auto value = parser.next_object();
    if (!value) {
      ++errors;  // the tokenizer may repeat an error that keeps its position
      continue;
    }
    if (!*value) break;
    require((*value)->pos < bytes.size());
    kordune::PSToken copy = (*value)->token;
    require(copy == (*value)->token);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  parse_objects(bytes);
  parse_values(bytes);
  return 0;
}
