#include "core/api/extract_pages.h"

#include <string_view>
#include <utility>

#include "core/api/background_release.h"
#include "core/api/call_scope.h"
#include "core/document/pdf_document.h"
#include "core/model/shared_bytes.h"

namespace kordune {

namespace {

bool has_pdf_header(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kHeader = "%PDF-";
  if (bytes.size() < 8) return false;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), kHeader.size()) == kHeader;
}

// Stops the stream's workers and waits for them when the call ends, however it ends, so that
// none still works for a call that has returned (one told to stop, or that met an error).
class JoinStreamOnExit {
 public:
  explicit JoinStreamOnExit(PageStream& stream) : stream_(stream) {}
  JoinStreamOnExit(const JoinStreamOnExit&) = delete;
  JoinStreamOnExit& operator=(const JoinStreamOnExit&) = delete;
  ~JoinStreamOnExit() { stream_.stop_and_join(); }

 private:
  PageStream& stream_;
};

}  // namespace

Result<std::shared_ptr<const PDFDocument>> open_page_stream_copy(
    std::span<const std::uint8_t> bytes, const ExtractOptions& options) {
  if (!has_pdf_header(bytes)) return fail(PdfError::syntax_error("Invalid PDF header"));
  return PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(bytes), options.password,
                                                cache_capacity(options.caching));
}

Result<PageStream> extract_pages_stream(std::span<const std::uint8_t> bytes,
                                        const std::optional<ExtractOptions>& options) {
  ExtractOptions effective = options ? *options : ExtractOptions();
  effective.laparams = effective_laparams(effective);
  PDFDocument::Ptr doc = KD_TRY(open_page_stream_copy(bytes, effective));
  return extract_pages_stream_from_doc(std::move(doc), effective);
}

Result<std::vector<LTPage>> extract_pages_with_document(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options) {
  // The document is opened again from its own bytes, so the password that opened it applies.
  ExtractOptions reopen = options;
  reopen.password = doc->password();
  Result<PageStream> opened = extract_pages_stream(doc->data().span(), reopen);
  // The copy read the whole file: zeros in place of a part that vanished meanwhile are not it,
  // whatever the second opening made of them.
  KD_TRY_VOID(doc->check_file_unchanged());
  if (!opened) return fail(std::move(opened).error());
  PageStream& stream = *opened;
  const JoinStreamOnExit join_on_exit(stream);
  std::vector<LTPage> pages;
  while (std::optional<PageStream::Entry> entry = stream.next()) {
    if (!entry->result) {
      // Stopped from outside: the call returns at once, and its pages are freed behind it.
      if (current_call_cancelled()) release_in_background(std::move(pages));
      return fail(std::move(entry->result).error());
    }
    pages.push_back(std::move(*entry->result));
  }
  return pages;
}

}  // namespace kordune
