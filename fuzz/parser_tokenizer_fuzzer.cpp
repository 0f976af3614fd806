// Tokenizes arbitrary bytes to the end, stepping over bad tokens, and checks the cursor's
// invariants: tokens start where the previous one ended or later, and every call moves forward
// or reports an error.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/parser/ps_base_parser.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;

void require(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  kordune::PSBaseParser parser(std::span<const std::uint8_t>(data, size));
  for (;;) {
    const std::size_t before = parser.tell();
    auto next = parser.next_token();
    if (!next) {
      // Step over whatever failed, as a lenient caller would.
      require(parser.tell() <= size);
      if (parser.tell() <= before) parser.set_pos(before + 1);
      continue;
    }
    if (!*next) break;
    const kordune::PositionedToken& token = **next;
    require(token.pos >= before && token.pos < size);
    require(parser.tell() > token.pos && parser.tell() <= size);
    kordune::PSToken copy = token.token;
    require(copy == token.token);
  }
  require(parser.remaining().empty());
  return 0;
}
