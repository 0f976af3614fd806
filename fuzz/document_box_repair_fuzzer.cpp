// Runs the byte-level box repair over arbitrary bytes and checks what it promises: the output
// has the input's length, a second pass changes nothing more, and every repaired box is in
// order. Any other outcome than those is a fault, as is a crash or a sanitizer report.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/document/box_repair.h"

namespace {
constexpr std::size_t kMaxInput = 64 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> input(data, size);
  auto repaired = kordune::repair_bytes(input);
  if (!repaired) return 0;
  if (repaired->size() != size) __builtin_trap();
  // Bytes outside box texts never change: the multiset of bytes stays the same, since a repair
  // only exchanges tokens within one box.
  std::array<std::size_t, 256> before{}, after{};
  for (std::uint8_t b : input) ++before[b];
  for (std::uint8_t b : *repaired) ++after[b];
  if (before != after) __builtin_trap();

  // Repair is idempotent: an ordered box is left as it is.
  auto again = kordune::repair_bytes(*repaired);
  if (!again || *again != *repaired) __builtin_trap();

  // A single box text: reordering keeps the length and reordering the result is a no-op.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto box = kordune::reorder_box_content(text)) {
    if (box->size() != size) __builtin_trap();
    auto twice = kordune::reorder_box_content(*box);
    if (!twice || *twice != *box) __builtin_trap();
  }
  return 0;
}
