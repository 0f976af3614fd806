// Runs arbitrary bytes as a page's content, split into up to four content streams at points
// taken from the first byte, and checks what the device sees: one begin_page, one end_page
// after it, every other call in between, and paths within the segment bound. Lower limits than
// the defaults let the fuzzer reach the bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
constexpr kordune::InterpreterLimits kLimits{
    .max_gstack_depth = 64, .max_gstack_bytes = 1 << 16, .max_path_segments = 4096};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

class CheckingDevice : public kordune::PDFDevice {
 public:
  void begin_page(std::uint32_t, const kordune::Rect&, const kordune::Matrix&) {
    require(state == 0);
    state = 1;
  }
  void end_page(std::uint32_t) {
    require(state == 1);
    state = 2;
  }
  void set_ctm(const kordune::Matrix&) { require(state == 1); }
  void paint_path(const kordune::PDFGraphicState&, bool, bool, bool,
                  std::span<const kordune::PathSegment> path) {
    require(state == 1 && path.size() <= kLimits.max_path_segments);
  }
  int state = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const std::uint8_t split = data[0];
  const std::uint8_t* content = data + 1;
  const std::size_t length = size - 1;
  kordune::PDFPage page;
  page.rotate = (split & 3) * 90;
  std::size_t start = 0;
  for (int cut = 1; cut <= 3; ++cut) {
    const std::size_t end = split >> (2 + 2 * (cut - 1)) & 1 ? length * cut / 4 : start;
    page.contents.emplace_back(content + start, content + end);
    start = end;
  }
  page.contents.emplace_back(content + start, content + length);

  kordune::PDFResourceManager manager(true);
  CheckingDevice device;
  kordune::PDFPageInterpreter<CheckingDevice> interp(manager, device, kLimits);
  interp.process_page(page, nullptr);
  require(device.state == 2);
  require(interp.state.gstack.size() <= kLimits.max_gstack_depth);
  require(interp.state.curpath.size() <= kLimits.max_path_segments);
  return 0;
}
