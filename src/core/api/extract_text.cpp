#include "core/api/extract_text.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/api/ordered_stream.h"
#include "core/api/page_processing.h"
#include "core/api/selected_pages.h"
#include "core/api/thread_count.h"
#include "core/converter/text_converter.h"
#include "core/document/pdf_document.h"
#include "core/utils/text.h"

namespace kordune {

namespace {

// Where the first malformed UTF-8 sequence starts, if any.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::nullopt;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0               ? 3
                               : (lead & 0xF8) == 0xF0               ? 4
                                                                     : 0;
    if (length == 0 || i + length > text.size() || !is_valid_utf8(text.substr(i, length))) {
      return i;
    }
    i += length;
  }
  return i;
}

// The page's text as the text converter renders it, "\f" included.
std::string render_page_text(LTPage page, const LAParams& laparams) {
  TextConverter<StringWriter> converter(StringWriter(), "utf-8", 1, laparams, false);
  converter.receive_layout(std::move(page));
  return converter.outfp().take();
}

}  // namespace

Result<std::string> extract_text_with_document(const std::shared_ptr<const PDFDocument>& doc,
                                               const ExtractOptions& options) {
  return extract_text_with_document(doc, options, default_thread_count());
}

Result<std::string> extract_text_with_document(const std::shared_ptr<const PDFDocument>& doc,
                                               const ExtractOptions& options,
                                               std::size_t threads) {
  return extract_text_from_pages(*doc, SelectedPageIterator(*doc, options), options, threads);
}

Result<std::string> extract_text_from_pages(const PDFDocument& doc, SelectedPageIterator pages,
                                            const ExtractOptions& options, std::size_t threads) {
  const LAParams laparams = effective_laparams(options);
  const std::vector<SelectedPage> selected = KD_TRY(collect_selected_pages(std::move(pages)));
  if (selected.empty()) return std::string();

  std::vector<std::size_t> order;
  order.reserve(selected.size());
  for (const SelectedPage& page : selected) order.push_back(page.index);

  // Each page is laid out and rendered on a worker; only its text travels to this thread, and
  // the window of the pipeline bounds how many texts wait here for an earlier page.
  const std::size_t workers = std::min(threads == 0 ? 1 : threads, selected.size());
  auto pipeline =
      std::make_shared<ResultPipeline<std::string>>(selected.size(), kWindowPerWorker * workers);
  const bool caching = options.caching;
  const PDFDocument* document = &doc;
  const auto job = [&](PageArena& arena, std::size_t position) -> Result<std::string> {
    const SelectedPage& page = selected[position];
    // Only the items are rendered, so the text groups are not kept.
    LTPage layout = KD_TRY(run_page_job(arena, page.page, page.index, laparams, caching,
                                        document, TextGroups::kDropped));
    return render_page_text(std::move(layout), laparams);
  };
  pipeline->add_senders(workers);
  // The workers borrow `selected`, `laparams` and the document; the pool joins them before
  // those go, and the stream (declared after the pool) cancels them first on an early return.
  WorkerPool pool = KD_TRY(WorkerPool::start(
      workers, [&] { run_pipeline_worker(*pipeline, job); }, [&] { pipeline->cancel(); }));
  OrderedStream<std::string> stream(pipeline, std::move(order));

  std::string text;
  while (std::optional<OrderedStream<std::string>::Entry> entry = stream.next()) {
    if (!entry->result) return fail(std::move(entry->result).error());
    text += *entry->result;
  }
  if (std::optional<std::size_t> bad = first_invalid_utf8(text)) {
    return fail(PdfError::decode_error(fmt::format("invalid utf-8 sequence from index {}", *bad)));
  }
  return text;
}

}  // namespace kordune
