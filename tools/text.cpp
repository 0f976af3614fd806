// kordune_text: the text of PDF files through the whole-document text driver.
//
//   kordune_text [-o DIR] [--repeat N] FILE...
//
// Without -o the text goes to standard output; with -o, to DIR/<file name>.txt. The worker
// count follows the CPU affinity (run under `taskset -c 0` for one worker). Standard error gets
// one line per file, "<pages> <seconds> <file>", and a last line
// "total <pages> <seconds> <peak RSS in KiB> <workers>" (seconds of opening and extracting,
// without writing; with --repeat, the best of N runs per file).
#include <sys/resource.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/api/extract_text.h"
#include "core/api/thread_count.h"
#include "core/document/page_index.h"
#include "core/document/pdf_document.h"

namespace {

int usage() {
  std::fputs("usage: kordune_text [-o DIR] [--repeat N] FILE...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir;
  int repeat = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return usage();

  int status = 0;
  std::size_t total_pages = 0;
  double total_seconds = 0;
  for (const std::string& file : files) {
    std::string text;
    std::size_t pages = 0;
    double best = -1;
    bool ok = true;
    for (int run = 0; run < repeat && ok; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto doc = kordune::PDFDocument::open_path(file, "", kordune::cache_capacity(true));
      if (!doc) {
        fmt::print(stderr, "{}: {}\n", file, doc.error().message());
        ok = false;
        break;
      }
      auto result = kordune::extract_text_with_document(*doc, kordune::ExtractOptions());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!result) {
        fmt::print(stderr, "{}: {}\n", file, result.error().message());
        ok = false;
        break;
      }
      pages = (*doc)->page_index().len();
      text = std::move(*result);
      best = best < 0 ? seconds : std::min(best, seconds);
    }
    if (!ok) {
      status = 1;
      continue;
    }
    total_pages += pages;
    total_seconds += best;
    fmt::print(stderr, "{} {:.6f} {}\n", pages, best, file);
    if (out_dir.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      const std::filesystem::path name = std::filesystem::path(file).filename();
      std::ofstream(std::filesystem::path(out_dir) / (name.string() + ".txt"), std::ios::binary)
          .write(text.data(), static_cast<std::streamsize>(text.size()));
    }
  }
  rusage usage_info{};
  getrusage(RUSAGE_SELF, &usage_info);
  fmt::print(stderr, "total {} {:.6f} {} {}\n", total_pages, total_seconds, usage_info.ru_maxrss,
             kordune::default_thread_count());
  return status;
}
