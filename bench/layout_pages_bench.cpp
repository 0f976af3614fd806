// Pages per second from an opened document to an analysed LTPage, single thread, on the
// documentation PDFs Debian installs (whichever are present) and the font fixtures, and the
// same pages stopped at earlier stages, so the share of each stage can be read off:
//   Interpret    the interpreter with a device that ignores everything (content decoding,
//                fonts, operators);
//   Record       the table collector: characters from text and painted paths into the arena;
//   Materialise  the aggregator without layout parameters: records turned into an LTPage;
//   Analyse      the aggregator with the default parameters: lines, boxes and the hierarchy.
// bench/layout_pages_report.py prints the pages per second and the shares. The Analyse run also
// reports the memory its page arena keeps between pages (after each reset).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_page_aggregator.h"
#include "core/converter/base/pdf_table_collector.h"
#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {

using namespace kordune;

struct Corpus {
  std::vector<PDFDocument::Ptr> docs;
  std::vector<std::pair<const PDFDocument*, PDFPage>> pages;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    const std::string fonts = std::string(KORDUNE_SOURCE_DIR) + "/tests/data/fonts/";
    for (const std::string& path : {
             std::string("/usr/share/doc/libtasn1-doc/libtasn1.pdf"),
             std::string("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"),
             std::string("/usr/share/doc/camlidl/camlidl-1.04.doc.pdf"),
             std::string("/usr/share/doc/asymptote/asy-latex.pdf"),
             std::string("/usr/share/doc/asymptote/asymptote.pdf"),
             std::string("/usr/share/doc/asymptote/CAD.pdf"),
             fonts + "libreoffice_truetype.pdf",
             fonts + "pdftex_type1.pdf",
         }) {
      if (!std::filesystem::exists(path)) continue;
      auto doc = PDFDocument::open_path(path, "", PDFDocument::kCachingOnCapacity);
      if (!doc) continue;
      PageIterator it = PDFPage::create_pages(**doc);
      while (auto page = it.next()) {
        if (*page) out.pages.emplace_back(doc->get(), **page);
      }
      out.docs.push_back(std::move(*doc));
    }
    return out;
  }();
  return c;
}

class NullDevice : public PDFDevice {};

template <class Run>
void run_pages(benchmark::State& state, Run run) {
  const Corpus& c = corpus();
  if (c.pages.empty()) {
    state.SkipWithError("no documents installed");
    return;
  }
  for (auto _ : state) {
    for (const auto& [doc, page] : c.pages) run(*doc, page);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.pages.size()));
  state.counters["pages"] = static_cast<double>(c.pages.size());
}

void BM_Interpret(benchmark::State& state) {
  run_pages(state, [](const PDFDocument& doc, const PDFPage& page) {
    PDFResourceManager manager(true);
    NullDevice device;
    PDFPageInterpreter<NullDevice>(manager, device).process_page(page, &doc);
  });
}

void BM_Record(benchmark::State& state) {
  PageArena arena;
  run_pages(state, [&](const PDFDocument& doc, const PDFPage& page) {
    arena.reset();
    PDFResourceManager manager(true);
    PDFTableCollector device(std::nullopt, 1, arena.context());
    PDFPageInterpreter<PDFTableCollector>(manager, device).process_page(page, &doc);
    benchmark::DoNotOptimize(device.take_result());
  });
}

void BM_Materialise(benchmark::State& state) {
  PageArena arena;
  run_pages(state, [&](const PDFDocument& doc, const PDFPage& page) {
    arena.reset();
    PDFResourceManager manager(true);
    PDFPageAggregator device(std::nullopt, 1, arena.context());
    PDFPageInterpreter<PDFPageAggregator>(manager, device).process_page(page, &doc);
    benchmark::DoNotOptimize(device.get_result());
  });
}

void BM_Analyse(benchmark::State& state) {
  PageArena arena;
  std::size_t kept = 0;
  run_pages(state, [&](const PDFDocument& doc, const PDFPage& page) {
    arena.reset();
    kept = std::max(kept, arena.bytes_reserved());
    PDFResourceManager manager(true);
    PDFPageAggregator device(LAParams{}, 1, arena.context());
    PDFPageInterpreter<PDFPageAggregator>(manager, device).process_page(page, &doc);
    benchmark::DoNotOptimize(device.get_result());
  });
  state.counters["arena_kept_bytes"] = static_cast<double>(kept);
}

BENCHMARK(BM_Interpret)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Materialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse)->Unit(benchmark::kMillisecond);

}  // namespace
