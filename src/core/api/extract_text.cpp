#include "core/api/extract_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/api/page_feed.h"
#include "core/api/page_processing.h"
#include "core/api/pipeline_worker.h"
#include "core/api/result_pipeline.h"
#include "core/api/selected_pages.h"
#include "core/api/thread_count.h"
#include "core/api/worker_pool.h"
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

// Cancels the run and lets go of its queue when the consumer leaves, however it leaves, so that
// no worker stays blocked on a send that nobody will take.
class StopRunOnExit {
 public:
  explicit StopRunOnExit(ResultPipeline<std::string>& pipeline) : pipeline_(pipeline) {}
  StopRunOnExit(const StopRunOnExit&) = delete;
  StopRunOnExit& operator=(const StopRunOnExit&) = delete;
  ~StopRunOnExit() {
    pipeline_.cancel();
    pipeline_.close_receiver();
  }

 private:
  ResultPipeline<std::string>& pipeline_;
};

}  // namespace

Result<std::string> extract_text_with_document(const std::shared_ptr<const PDFDocument>& doc,
                                               const ExtractOptions& options) {
  return extract_text_with_document(doc, options, default_thread_count());
}

Result<std::string> extract_text_with_document(const std::shared_ptr<const PDFDocument>& doc,
                                               const ExtractOptions& options,
                                               std::size_t threads) {
  KD_TRY_VOID(require_readable_pages(*doc, options));
  return extract_text_from_pages(*doc, SelectedPageIterator(*doc, options), options, threads);
}

Result<std::string> extract_text_from_pages(const PDFDocument& doc, SelectedPageIterator pages,
                                            const ExtractOptions& options, std::size_t threads) {
  const LAParams laparams = effective_laparams(options);
  const std::size_t max_workers = threads == 0 ? 1 : threads;
  // Pages are built as the workers reach them and dropped with their jobs, so the call holds
  // only the pages in progress. Enough for every worker are enumerated first: a short document
  // starts no idle worker, and its enumeration error ends the call before any page is laid out.
  PageFeed feed(std::move(pages));
  feed.prefetch(max_workers);
  if (feed.ended()) {
    if (std::optional<PdfError> error = feed.error()) return fail(std::move(*error));
    if (feed.enumerated() == 0) return std::string();
  }
  const std::size_t workers =
      feed.ended() ? std::min(max_workers, feed.enumerated()) : max_workers;

  // Each page is laid out and rendered on a worker; only its text travels to this thread, and
  // the window of the pipeline bounds how many texts wait here for an earlier page.
  auto pipeline = std::make_shared<ResultPipeline<std::string>>(kOpenEndedPositions,
                                                                kWindowPerWorker * workers);
  const bool caching = options.caching;
  const PDFDocument* document = &doc;
  const auto render = [&](PageArena& arena, const SelectedPage& page) -> Result<std::string> {
    // Only the items are rendered, so the text groups are not kept.
    LTPage layout = KD_TRY(run_page_job(arena, page.page, page.index, laparams, caching,
                                        document, TextGroups::kDropped));
    return render_page_text(std::move(layout), laparams);
  };
  const auto job = [&](PageArena& arena,
                       std::size_t position) -> std::optional<Result<std::string>> {
    std::optional<SelectedPage> page = feed.take(position);
    if (!page) {
      // The enumeration ended before this position; if at an error, that error is the call's,
      // and no further page needs laying out.
      if (feed.error()) pipeline->cancel();
      return std::nullopt;
    }
    return render(arena, *page);
  };
  pipeline->add_senders(workers);
  // The workers borrow the feed, `laparams` and the document; the pool joins them before those
  // go, and the guard (declared after the pool) cancels them first on an early return.
  WorkerPool pool = KD_TRY(WorkerPool::start(
      workers, [&] { run_open_ended_worker(*pipeline, job); }, [&] { pipeline->cancel(); }));
  const StopRunOnExit stop_on_exit(*pipeline);

  std::string text;
  std::map<std::size_t, Result<std::string>> ahead;  // texts that came before their turn
  std::size_t next = 0;
  std::optional<PdfError> page_error;
  while (!page_error) {
    std::optional<ResultPipeline<std::string>::Item> item = pipeline->receive();
    if (!item) break;
    ahead.insert_or_assign(item->position, std::move(item->result));
    for (auto it = ahead.find(next); it != ahead.end() && !page_error; it = ahead.find(next)) {
      if (!it->second) {
        page_error = std::move(it->second).error();
        pipeline->cancel();
        break;
      }
      text += *it->second;
      ahead.erase(it);
      pipeline->release_through(++next);
    }
  }
  pool.join();
  const auto stopped = [&] {
    return fail(PdfError::decode_error(
        fmt::format("no result for page {}: the run was stopped", next)));
  };
  // Stopped from outside (Ctrl-C, exit): the rest of the document is not enumerated for a result
  // that nobody will read.
  if (pipeline->cancelled() && !page_error && !feed.error() && !feed.ended()) return stopped();
  // An enumeration error wins over a failing page, as if every page had been enumerated before
  // the first was laid out.
  feed.drain();
  if (std::optional<PdfError> error = feed.error()) return fail(std::move(*error));
  if (page_error) return fail(std::move(*page_error));
  // A page's text never came (the run was stopped from outside): an end here would pass for the
  // whole document.
  if (next != feed.enumerated()) return stopped();
  if (std::optional<std::size_t> bad = first_invalid_utf8(text)) {
    return fail(PdfError::decode_error(fmt::format("invalid utf-8 sequence from index {}", *bad)));
  }
  return text;
}

}  // namespace kordune
