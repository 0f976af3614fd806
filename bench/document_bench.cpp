// Opening real PDFs: each file of a folder is opened, every object it lists is resolved and
// every stream decoded; throughput counts the file bytes. The files come from the folders in
// KORDUNE_BENCH_PDFS (colon-separated; files or folders), else from the Debian documentation
// PDFs that scripts/setup.sh installs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/document/pdf_document.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> bench_files() {
  const char* env = std::getenv("KORDUNE_BENCH_PDFS");
  std::string spec = env != nullptr
                         ? env
                         : "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf:"
                           "/usr/share/doc/libtasn1-doc/libtasn1.pdf:/usr/share/doc/asymptote:"
                           "/usr/share/doc/camlidl";
  std::vector<fs::path> files;
  std::size_t start = 0;
  while (start <= spec.size()) {
    std::size_t end = spec.find(':', start);
    if (end == std::string::npos) end = spec.size();
    fs::path entry = spec.substr(start, end - start);
    std::error_code ec;
    if (fs::is_directory(entry, ec)) {
      for (const auto& f : fs::directory_iterator(entry, ec)) {
        if (f.path().extension() == ".pdf") files.push_back(f.path());
      }
    } else if (fs::is_regular_file(entry, ec)) {
      files.push_back(entry);
    }
    start = end + 1;
  }
  return files;
}

// Opens, resolves everything and decodes every stream; returns the decoded byte count.
std::size_t read_document(const fs::path& path, std::size_t capacity) {
  auto doc = kordune::PDFDocument::open_path(path.string(), "", capacity);
  if (!doc) return 0;
  std::size_t decoded = 0;
  for (std::uint32_t objid : (*doc)->get_objids()) {
    auto object = (*doc)->getobj_shared(objid);
    if (!object) continue;
    if (const kordune::PDFStream* stream = (*object)->stream_if()) {
      if (auto bytes = (*doc)->decode_stream(*stream)) decoded += bytes->size();
    }
  }
  return decoded;
}

void BM_OpenResolveDecode(benchmark::State& state) {
  const std::vector<fs::path> files = bench_files();
  if (files.empty()) {
    state.SkipWithError("no PDF files found");
    return;
  }
  std::size_t total = 0;
  for (const auto& f : files) total += fs::file_size(f);
  const std::size_t capacity = state.range(0) != 0 ? kordune::PDFDocument::kCachingOnCapacity : 0;
  std::size_t decoded = 0;
  for (auto _ : state) {
    for (const auto& f : files) decoded += read_document(f, capacity);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["decoded_MB_per_pass"] =
      static_cast<double>(decoded) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_OpenResolveDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
