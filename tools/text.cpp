// kordune_text: the text of PDF files through the whole-document text driver.
//
//   kordune_text [-o DIR] [--repeat N] [--] FILE...
//
// FILE "-" is standard input, read to its end; "--" ends the options (a FILE after it may start
// with a dash). Without -o the text goes to standard output; with -o, to DIR/<file name>.txt.
// The worker count follows the CPU affinity (run under `taskset -c 0` for one worker). Standard
// error gets one line per file, "<pages> <seconds> <file>", and a last line
// "total <pages> <seconds> <peak RSS in KiB> <workers>" (seconds of opening and extracting,
// without writing; with --repeat, the best of N runs per file). N is a whole number from 1: any
// other value, like an unknown option, is a usage error (a line with the reason, then the usage
// line, status 2). A file that cannot be read, or holds neither a catalog nor a page, gets a line
// "<file>: <why>" instead; the other files are still read and the exit status is 1. "-h" or
// "--help" prints the help to standard output (status 0). Ctrl-C, a closed pipe, a write that
// fails and a closed standard error end the tool as command_line.h says.
#include <sys/resource.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "core/api/extract_text.h"
#include "core/api/thread_count.h"
#include "core/document/missing_catalog.h"
#include "core/document/page_index.h"
#include "core/document/pdf_document.h"
#include "core/model/shared_bytes.h"

namespace {

constexpr std::string_view kUsage = "usage: kordune_text [-o DIR] [--repeat N] [--] FILE...\n";

constexpr std::string_view kHelp =
    "\nThe text of PDF files through the whole-document text driver; FILE \"-\" is standard\n"
    "input. Standard error gets \"<pages> <seconds> <file>\" per file and a \"total\" line.\n"
    "\n"
    "  -o DIR       write each file's text to DIR/<file name>.txt, not to standard output\n"
    "  --repeat N   time N runs of each file and keep the best (a whole number from 1)\n"
    "  -h, --help   show this help and exit\n";

int usage(std::string_view reason) { return kordune_tools::usage_error(kUsage, reason); }

// The document of one FILE: from its path, or from the bytes read from standard input (read once,
// whatever the number of runs).
kordune::Result<kordune::PDFDocument::Ptr> open_file(
    const std::string& file, const std::optional<std::string>& stdin_bytes) {
  const std::size_t capacity = kordune::cache_capacity(true);
  if (file != kordune_tools::kStdin) return kordune::PDFDocument::open_path(file, "", capacity);
  const auto* data = reinterpret_cast<const std::uint8_t*>(stdin_bytes->data());
  return kordune::PDFDocument::new_with_cache({data, stdin_bytes->size()}, "", capacity);
}

}  // namespace

int main(int argc, char** argv) {
  kordune_tools::start_tool("kordune_text");
  std::string out_dir;
  int repeat = 1;
  std::vector<std::string> files;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_ended || arg == kordune_tools::kStdin || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (kordune_tools::asks_for_help(arg)) {
      return kordune_tools::print_help(std::string(kUsage) + std::string(kHelp));
    } else if ((arg == "-o" || arg == "--repeat") && i + 1 == argc) {
      return usage(fmt::format("{}: the option needs a value", arg));
    } else if (arg == "-o") {
      out_dir = argv[++i];
    } else if (arg == "--repeat") {
      const std::string_view value = argv[++i];
      const std::optional<int> runs = kordune_tools::positive_count(value);
      if (!runs) {
        return usage(fmt::format("--repeat: '{}' is not a whole number from 1", value));
      }
      repeat = *runs;
    } else {
      return usage(fmt::format("{}: unknown option", arg));
    }
  }
  if (files.empty()) return usage("no FILE given");

  int status = 0;
  std::size_t total_pages = 0;
  double total_seconds = 0;
  for (const std::string& file : files) {
    std::string text;
    std::size_t pages = 0;
    double best = -1;
    bool ok = true;
    std::optional<std::string> stdin_bytes;
    if (file == kordune_tools::kStdin) {
      std::string error;
      if (!kordune_tools::read_input(file, stdin_bytes.emplace(), error)) {
        kordune_tools::note(fmt::format("{}: {}\n", file, error));
        ok = false;
      }
    }
    for (int run = 0; run < repeat && ok; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto doc = open_file(file, stdin_bytes);
      if (!doc) {
        kordune_tools::note(fmt::format("{}: {}\n", file, doc.error().message()));
        ok = false;
        break;
      }
      // As the module's whole-document calls do: no catalog and no page is no document.
      if (const std::optional<std::string> missing = kordune::missing_catalog(**doc)) {
        kordune_tools::note(fmt::format("{}: {}\n", file, *missing));
        ok = false;
        break;
      }
      auto result = kordune::extract_text_with_document(*doc, kordune::ExtractOptions());
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!result) {
        kordune_tools::note(fmt::format("{}: {}\n", file, result.error().message()));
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
    kordune_tools::note(fmt::format("{} {:.6f} {}\n", pages, best, file));
    if (out_dir.empty()) {
      if (!kordune_tools::write_output(text)) break;  // said once, at the end
    } else {
      const std::filesystem::path name = std::filesystem::path(file).filename();
      const std::filesystem::path out_path =
          std::filesystem::path(out_dir) / (name.string() + ".txt");
      std::ofstream out(out_path, std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      if (!out) {
        kordune_tools::note(
            fmt::format("{}: cannot write it: {}\n", out_path.string(), std::strerror(errno)));
        status = 1;
      }
    }
  }
  rusage usage_info{};
  getrusage(RUSAGE_SELF, &usage_info);
  kordune_tools::note(fmt::format("total {} {:.6f} {} {}\n", total_pages, total_seconds,
                                  usage_info.ru_maxrss, kordune::default_thread_count()));
  return kordune_tools::finish_output(status);
}
