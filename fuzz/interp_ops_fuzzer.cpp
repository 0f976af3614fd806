// Opens arbitrary bytes as a PDF and runs its first pages through the interpreter with their
// fonts, forms, images and marked content, decoding every shown string through its font. The
// device checks that figures and pages nest; low limits let the fuzzer reach the form budgets.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/font/pdf_cid_font.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {
using namespace kordune;
constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::size_t kMaxPages = 8;
// The interpreter is given these limits, and the device checks figure depth against the same
// max_depth, so both follow when a value changes.
constexpr FormLimits kFormLimits{.max_depth = 32, .max_runs = 512, .max_bytes = 1 << 22};

void require(bool condition) {
  if (!condition) __builtin_trap();
}

class CheckingDevice : public PDFDevice {
 public:
  void begin_page(std::uint32_t, const Rect&, const Matrix&) { open = true; }
  // The comma runs the check first, while open still tells whether a page was begun.
  void end_page(std::uint32_t) { require(open && figures == 0), open = false; }
  void begin_figure(std::string_view, const FigureBox&, const Matrix&) {
    // With max_depth at 32, 33 figures may be open at once and the 34th traps.
    require(open && ++figures <= kFormLimits.max_depth + 1);
  }
  // The test reads the count before the decrement, so an end without a begin traps at zero and the
  // wrapped count is never used.
  void end_figure(std::string_view) { require(open && figures-- > 0); }
  void render_string(PDFTextState& ts, std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                     const PDFGraphicState&) {
    require(open);
    for (const PDFTextSeqItem& item : seq) {
      const std::string* codes = item.bytes_if();
      // Items that carry no bytes, or that are shown while no font is set, have nothing to decode.
      if (!ts.font || codes == nullptr) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(codes->data());
      for (std::uint32_t cid : ts.font->decode({bytes, codes->size()})) {
        (void)ts.font->to_unichr(cid), (void)ts.font->char_width(cid),
            (void)ts.font->char_disp(cid);
      }
    }
  }
  bool open = false;
  std::size_t figures = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  DocumentLimits limits;
  limits.max_decoded_stream_bytes = 1 << 20;
  limits.max_resolve_depth = 16;
  auto doc = PDFDocument::new_with_cache(std::span(data, size), "", 1024, limits);
  if (!doc) return 0;
  PageIterator pages = PDFPage::create_pages(**doc);
  for (std::size_t n = 0; n < kMaxPages; ++n) {
    auto page = pages.next();
    if (!page || !page->has_value()) break;
    PDFResourceManager manager(true);
    // A new device per page starts closed with zero figures, so the check after process_page
    // judges this page alone.
    CheckingDevice device;
    PDFPageInterpreter<CheckingDevice> interp(manager, device);
    interp.xobj_stack.set_limits(kFormLimits);
    interp.process_page(**page, doc->get());
    // However the content breaks off, the page must be closed again and the stack left empty.
    require(!device.open && interp.xobj_stack.empty());
  }
  return 0;
}
