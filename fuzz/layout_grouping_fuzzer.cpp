// Groups characters made from arbitrary bytes into lines and boxes and reads their text; also
// puts the raw input through the display-order reordering. The first four bytes choose the
// parameters; every further 5 bytes are one character: x, y, width, height (signed bytes, three
// values standing for NaN and the infinities) and a text from scripts, spaces and controls.
// Every character must land in one line, every non-empty line in one box.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "core/layout/analysis/box_grouping.h"
#include "core/layout/analysis/line_grouping.h"
#include "core/layout/bidi.h"

namespace {
using namespace kordune;
constexpr std::size_t kMaxInput = 1 << 14;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kParams[] = {0.5, 0.0, -0.5, 2.0, 0.1, 100.0, kNaN, kInf};
const char* const kTexts[] = {"a", "b", " ", "\u05D0", "\u0627", "\u0661", "1", "(", "\u202E",
                              "\u202C", "\u200B", "\uFEFB", "\t", "\u2067", "\u2069", "\u3000",
                              "", "\r", "\u2029", "\xFF"};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

double coordinate(std::uint8_t byte) {
  if (byte == 0x80) return kNaN;
  if (byte == 0x81) return kInf;
  if (byte == 0x82) return -kInf;
  return static_cast<std::int8_t>(byte) * 2.5;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > kMaxInput) return 0;
  (void)reorder_text_for_output(std::string_view(reinterpret_cast<const char*>(data), size));
  LAParams params;
  params.line_overlap = kParams[data[0] % 8], params.char_margin = kParams[data[1] % 8];
  params.line_margin = kParams[data[2] % 8], params.word_margin = kParams[data[3] % 8];
  params.detect_vertical = data[0] & 0x80;
  LayoutArena arena;
  for (std::size_t i = 4; i + 5 <= size; i += 5) {
    const double x = coordinate(data[i]), y = coordinate(data[i + 1]);
    const PlaneBox box{x, y, x + coordinate(data[i + 2]), y + coordinate(data[i + 3])};
    arena.push_char(LTCharBuilder(box, kTexts[data[i + 4] % 20], "F", 1).build());
  }
  const std::vector<LineId> lines = group_objects_arena(params, arena);
  std::vector<int> char_seen(arena.chars.size()), line_seen(arena.lines.size());
  std::vector<LineId> non_empty, empty;
  for (LineId id : lines) {
    for (const ArenaElem& e : arena.lines[id].elements) {
      if (e.kind == ArenaElemKind::Char) require(++char_seen[e.id] == 1);
    }
    (arena.line_is_empty(id) ? empty : non_empty).push_back(id);
  }
  for (int seen : char_seen) require(seen == 1);
  const std::vector<BoxId> boxes = group_textlines_arena(params, arena, non_empty);
  for (BoxId id : boxes) {
    for (LineId line : arena.boxes[id].lines) require(++line_seen[line] == 1);
  }
  for (LineId id : non_empty) require(line_seen[id] == 1);
  for (TextBoxType& box : arena.materialize_boxes(boxes)) box.analyze(), (void)box.get_text();
  for (const TextLineType& line : arena.materialize_lines(empty)) (void)line.get_text();
  return 0;
}
