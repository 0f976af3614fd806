// Operators executed per second by the page interpreter on real page content: the decoded
// content streams of every page of the documentation PDFs Debian installs (whichever are
// present), run page by page as process_page does, with a device that ignores everything and
// with one that keeps each painted path's segment count. A generated page of graphics-state and
// path operators is measured as well, so the figure exists on machines without those files.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/document/page_tree.h"
#include "core/document/pdf_document.h"
#include "core/interp/content_parser.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace {

using kordune::PDFPage;
using Streams = std::vector<std::vector<std::uint8_t>>;

struct Corpus {
  std::vector<PDFPage> pages;  // each holding its decoded content streams
  std::size_t operators = 0;
};

std::size_t count_operators(const Streams& streams) {
  std::size_t n = 0;
  kordune::PDFContentParser parser{Streams(streams)};
  while (auto token = parser.next()) n += token->keyword_if() != nullptr;
  return n;
}

const Corpus& real_pages() {
  static const Corpus corpus = [] {
    Corpus c;
    for (const char* path : {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                             "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"}) {
      if (!std::filesystem::exists(path)) continue;
      auto doc = kordune::PDFDocument::open_path(path, "", 1024);
      if (!doc) continue;
      kordune::PageIterator it = PDFPage::create_pages(**doc);
      while (auto page = it.next()) {
        if (!*page) continue;
        PDFPage p = **page;
        p.contents = PDFPage::get_contents(p, **doc);
        c.operators += count_operators(p.contents);
        c.pages.push_back(std::move(p));
      }
    }
    return c;
  }();
  return corpus;
}

const Corpus& generated_page() {
  static const Corpus corpus = [] {
    std::string s;
    for (int k = 0; k < 4000; ++k) {
      s += fmt::format("q 1 0 0 1 {} {} cm 0.{} w [{} 2] 0 d {} {} m {} {} l S ", k % 97, k % 89,
                       k % 9 + 1, k % 5 + 1, k % 600, k % 700, k % 300, k % 400);
      s += fmt::format("{} {} 50 20 re f {} {} {} {} {} {} c h B* Q\n", k % 500, k % 600, k % 7,
                       k % 11, k % 13, k % 17, k % 19, k % 23);
    }
    Corpus c;
    PDFPage page;
    page.contents.emplace_back(s.begin(), s.end());
    c.operators = count_operators(page.contents);
    c.pages.push_back(std::move(page));
    return c;
  }();
  return corpus;
}

// Keeps what a layout device would need to look at: the size of every painted path.
class SegmentCounter : public kordune::PDFDevice {
 public:
  void paint_path(const kordune::PDFGraphicState&, bool, bool, bool,
                  std::span<const kordune::PathSegment> path) {
    segments += path.size();
  }
  std::size_t segments = 0;
};

template <class Device>
void run_pages(benchmark::State& state, const Corpus& corpus) {
  if (corpus.pages.empty()) {
    state.SkipWithError("no documentation PDFs on this machine");
    return;
  }
  for (auto _ : state) {
    for (const PDFPage& page : corpus.pages) {
      kordune::PDFResourceManager manager(true);
      Device device;
      kordune::PDFPageInterpreter<Device> interp(manager, device);
      interp.process_page(page, nullptr);
      benchmark::DoNotOptimize(device);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.operators));
  state.counters["pages"] = static_cast<double>(corpus.pages.size());
  state.counters["operators"] = static_cast<double>(corpus.operators);
}

void BM_RealPages_NoOpDevice(benchmark::State& state) {
  run_pages<kordune::PDFDevice>(state, real_pages());
}
void BM_RealPages_SegmentCounter(benchmark::State& state) {
  run_pages<SegmentCounter>(state, real_pages());
}
void BM_GeneratedPathPage_SegmentCounter(benchmark::State& state) {
  run_pages<SegmentCounter>(state, generated_page());
}

BENCHMARK(BM_RealPages_NoOpDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealPages_SegmentCounter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedPathPage_SegmentCounter)->Unit(benchmark::kMillisecond);

}  // namespace
