// Runs arbitrary bytes through the CCITT Group 4 decoder, fed in pieces, and through the bare
// parser after its state was set to odd values through the test hooks. The first two bytes give
// the width, the third the options. Nothing may crash, step outside a line or hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/codec/ccitt.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 14;
constexpr std::size_t kMaxWidth = 2048;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > kMaxInput) return 0;
  const std::size_t width = (std::size_t{data[0]} << 8 | data[1]) % (kMaxWidth + 1);
  const std::uint8_t options = data[2];
  const std::span<const std::uint8_t> input(data + 3, size - 3);

  auto decoder = kordune::CCITTFaxDecoder::create(width, options & 1, options & 2);
  if (!decoder) __builtin_trap();
  const std::size_t piece = 1 + (options >> 4);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder->feedbytes(input.subspan(at, std::min(piece, input.size() - at)));
  }
  if (decoder->output().size() % ((width + 7) / 8 == 0 ? 1 : (width + 7) / 8) != 0) {
    __builtin_trap();  // whole rows only
  }

  // The hooks may set anything; every step must stay within the current and reference lines.
  auto parser = kordune::CCITTG4Parser::create(width, false);
  const std::span<const std::uint8_t> head = input.first(std::min<std::size_t>(input.size(), 64));
  std::vector<kordune::CcittPixel> line(head.begin(), head.end());
  parser->set_curline(line);
  parser->set_curpos(static_cast<std::int64_t>(width));
  parser->flush_line();
  parser->set_curline(std::vector<kordune::CcittPixel>(line.rbegin(), line.rend()));
  parser->set_curpos(static_cast<std::int8_t>(options) * 9);
  parser->set_color(static_cast<kordune::CcittPixel>(options >> 2));
  parser->do_vertical(static_cast<std::int8_t>(options));
  parser->do_pass();
  parser->do_horizontal(options, std::size_t{options} << 40);
  parser->do_uncompressed("0110");
  (void)parser->get_bits();
  parser->feedbytes(input);
  return 0;
}
