// Pages per second through the whole-document table driver: a 48-page document whose pages hold
// a ruled 3 x 20 table (single lines or one rectangle per cell), on one worker and on all of
// them; and a document of text pages without rules, skipped after the edge probe (policy Auto)
// or read through (policy Never).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "core/api/extract_tables.h"
#include "core/api/thread_count.h"
#include "core/document/pdf_document.h"

namespace {

using namespace kordune;

// A PDF of one page per content stream, Helvetica as /F1, on US Letter.
std::string pages_pdf(const std::vector<std::string>& contents) {
  // Object 1 is the catalog, 2 the page tree, 3 the font; page i takes 4 + 2i and its content
  // stream the number after it. The last of 48 pages is thus object 98 with stream 99. The numbers
  // must run from 1 without gaps, since the cross-reference table below is one section that lists
  // them by position.
  std::map<int, std::string> objects;
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  // The media box and the font resources sit on the tree node, and the pages inherit them.
  objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] "
                           "/Resources << /Font << /F1 3 0 R >> >> >>",
                           kids, contents.size());
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const int page = static_cast<int>(4 + 2 * i);
    objects[page] = fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", page + 1);
    // The length covers the content alone, not the newline put before endstream.
    objects[page + 1] = fmt::format("<< /Length {} >>\nstream\n{}\nendstream",
                                    contents[i].size(), contents[i]);
  }
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  // The map iterates in ascending key order, so the offsets are collected in the order of the
  // object numbers.
  for (const auto& [number, body] : objects) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  }
  // Taken before the table is appended, because startxref must give the position of the xref
  // keyword itself.
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  // The format requires entries of exactly 20 bytes: ten digits, a space, five digits, a space,
  // the letter, then a space and a newline.
  for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, xref);
  return out;
}

std::string ruled_table(int page, bool rects) {
  std::string out = "0.5 w ";
  const double xs[] = {72, 232, 392, 552};
  for (int r = 0; r < 20; ++r) {
    // PDF coordinates grow upwards, so rows descend from 740 in steps of 30; row 19 spans 170 down
    // to 140, where the vertical lines end.
    const double top = 740 - 30.0 * r;
    for (int c = 0; c < 3; ++c) {
      if (rects) out += fmt::format("{} {} 160 30 re S ", xs[c], top - 30);
      out += fmt::format("BT /F1 9 Tf {} {} Td (p{} r{} c{}) Tj ET ", xs[c] + 4, top - 18, page,
                         r, c);
    }
  }
  if (!rects) {
    for (double x : xs) out += fmt::format("{} 740 m {} 140 l S ", x, x);
    // Twenty rows need 21 lines, hence the inclusive bound: 740 for r = 0 down to 140 for r = 20.
    for (int r = 0; r <= 20; ++r) out += fmt::format("72 {0} m 552 {0} l S ", 740 - 30 * r);
  }
  return out;
}

std::string text_page(int page) {
  std::string out = "BT /F1 10 Tf 14 TL 72 740 Td ";
  for (int line = 0; line < 40; ++line) {
    // The quote operator moves down by the leading of 14 before it shows the string, so the first
    // line sits at 726 and the last at 740 - 14 * 40 = 180.
    out += fmt::format("(page {} line {} of text) ' ", page, line);
  }
  return out + "ET";
}

// Sets the page count of both documents, the number of geometries and the page rate together; a
// document of another length would not match what run passes.
constexpr int kPages = 48;

PDFDocument::Ptr open(const std::string& pdf) {
  const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
  // The result is dereferenced without a test, so the bytes must form a document that opens.
  return *PDFDocument::new_with_cache(bytes, "", PDFDocument::kCachingOnCapacity);
}

void run(benchmark::State& state, const PDFDocument::Ptr& doc,
         const table::TableSettings& settings, std::size_t threads) {
  // One geometry per page, with both boxes equal to the media box written by pages_pdf.
  const std::vector<table::PageGeometry> geometries(
      kPages, table::PageGeometry{{0, 0, 612, 792}, {0, 0, 612, 792}, 0.0, false});
  std::size_t found = 0;
  for (auto _ : state) {
    auto pages = extract_tables_with_document_geometries(doc, ExtractOptions(), settings,
                                                         geometries, threads);
    benchmark::DoNotOptimize(pages);
    // Reset in every iteration, so the counter shows the tables of one pass and not a running sum.
    found = 0;
    // A failed extraction is read as an empty list and shows up as a table count of zero.
    for (const PageTables& tables : pages.value_or(std::vector<PageTables>{})) {
      found += tables.size();
    }
  }
  state.counters["tables"] = static_cast<double>(found);
  // This flag multiplies by the iteration count itself, so the value given is the pages of one
  // iteration.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(kPages),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

const PDFDocument::Ptr& ruled_doc() {
  static const PDFDocument::Ptr doc = [] {
    std::vector<std::string> contents;
    // Even pages are ruled with full lines and odd pages with one rectangle per cell, 24 of each.
    for (int i = 0; i < kPages; ++i) contents.push_back(ruled_table(i, i % 2 == 1));
    return open(pages_pdf(contents));
  }();
  return doc;
}

const PDFDocument::Ptr& text_doc() {
  static const PDFDocument::Ptr doc = [] {
    std::vector<std::string> contents;
    for (int i = 0; i < kPages; ++i) contents.push_back(text_page(i));
    return open(pages_pdf(contents));
  }();
  return doc;
}

void BM_RuledPagesOneWorker(benchmark::State& state) {
  run(state, ruled_doc(), table::TableSettings(), 1);
}
void BM_RuledPagesAllWorkers(benchmark::State& state) {
  run(state, ruled_doc(), table::TableSettings(), default_thread_count());
}
void BM_TextPagesSkippedAfterProbe(benchmark::State& state) {
  run(state, text_doc(), table::TableSettings(), 1);
}
void BM_TextPagesReadWithoutProbe(benchmark::State& state) {
  table::TableSettings settings;
  settings.probe_policy = table::TableProbePolicy::Never;
  run(state, text_doc(), settings, 1);
}

// Wall-clock time is needed because the CPU time of the calling thread leaves out work done on
// other threads; using it for all four keeps the figures comparable.
BENCHMARK(BM_RuledPagesOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RuledPagesAllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextPagesSkippedAfterProbe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextPagesReadWithoutProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
