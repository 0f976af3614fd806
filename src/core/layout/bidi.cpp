#include "core/layout/bidi.h"

#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>

namespace kordune {
namespace {

struct BidiCloser {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// One paragraph in display order; with no right-to-left level it is handed back as it is.
icu::UnicodeString reorder_paragraph(const icu::UnicodeString& paragraph) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiCloser> bidi(ubidi_openSized(paragraph.length(), 0, &status));
  if (U_FAILURE(status)) return paragraph;
  // The default level applies rules P2 and P3: the first strong character decides.
  ubidi_setPara(bidi.get(), paragraph.getBuffer(), paragraph.length(), UBIDI_DEFAULT_LTR,
                nullptr, &status);
  if (U_FAILURE(status) || ubidi_getDirection(bidi.get()) == UBIDI_LTR) return paragraph;
  icu::UnicodeString out;
  // Options 0: no mirroring, combining marks reversed with their run, controls kept, nothing
  // inserted, so the output has exactly the input's length.
  char16_t* buffer = out.getBuffer(paragraph.length());
  if (!buffer) return paragraph;
  const int32_t length =
      ubidi_writeReordered(bidi.get(), buffer, paragraph.length(), 0, &status);
  out.releaseBuffer(U_SUCCESS(status) ? length : 0);
  return U_SUCCESS(status) ? out : paragraph;
}

// A line holds no line feed; it may hold other paragraph separators, after which a new
// paragraph starts with a direction of its own.
void append_reordered_line(std::string_view line, std::string& out) {
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
  int32_t start = 0;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (u_charDirection(c) == U_BLOCK_SEPARATOR || i == text.length()) {
      reorder_paragraph(text.tempSubString(start, i - start)).toUTF8String(out);
      start = i;
    }
  }
}

}  // namespace

std::string reorder_text_per_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    if (end > start) append_reordered_line(text.substr(start, end - start), out);
    if (feed == std::string_view::npos) break;
    out.push_back('\n');
    start = feed + 1;
  }
  return out;
}

bool contains_arabic_presentation_forms(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
  }
  return false;
}

std::string normalize_presentation_forms_for_output(std::string_view text) {
  if (!contains_arabic_presentation_forms(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString normalized = nfkc->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
      status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

std::string reorder_text_for_output(std::string_view text) {
  return normalize_presentation_forms_for_output(reorder_text_per_line(text));
}

}  // namespace kordune
