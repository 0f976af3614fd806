// kordune_work_driver: the work of reading PDF files as a user reads them, one file at a time.
//
//   kordune_work_driver FILE...
//
// Each file is read into memory, then opened from there; the work measured is opening it, its
// page count, its info dictionaries with every reference they hold followed (once each), and the
// text of every page. An error is a result like any other; a crash is not.
//
// Standard output gets one line per file, as soon as it is read:
//   <peak heap bytes> <pages> <text bytes> <file> <error or "ok">
// the peak being the most heap in use at once during the work beyond what was in use before it.
// Run under `valgrind --tool=callgrind`, the costs are zeroed before each file's work and dumped
// after it, the dump named after the file, so that each dump holds that file's work alone.
//
// The same files in the same order give the same counts on every run: the whole process runs on
// one thread. The pages go through the text driver's page job on this thread; on a worker thread
// of the driver, the heap's state (and so the allocator's work) would depend on how the threads
// happened to meet.
#include <alloca.h>
#include <malloc.h>

#include <algorithm>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/api/extract_options.h"
#include "core/api/page_processing.h"
#include "core/api/selected_pages.h"
#include "core/arena/page_arena.h"
#include "core/converter/text_converter.h"
#include "core/document/pdf_document.h"
#include "core/utils/text.h"
#include "heap_count.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(reason) (void)(reason)
#endif

namespace kordune::work {
namespace {

struct Outcome {
  std::size_t pages = 0;
  std::size_t text_bytes = 0;
  std::string error;
};

// Every value the info dictionaries hold, each reference followed once, as a caller converting
// them to its own values does: a dictionary that many sections share is converted once.
void walk_info(const PDFDocument& doc) {
  std::vector<const PDFObject*> pending;
  std::vector<PDFDocument::SharedObject> held;  // keeps resolved values alive while walked
  std::unordered_set<std::uint32_t> followed;
  std::vector<const Dict*> dicts;
  for (const SharedDict& dict : doc.info()) dicts.push_back(&dict.dict());
  std::sort(dicts.begin(), dicts.end());
  dicts.erase(std::unique(dicts.begin(), dicts.end()), dicts.end());
  for (const Dict* dict : dicts) {
    for (const auto& entry : *dict) pending.push_back(&entry.second);
  }
  while (!pending.empty()) {
    const PDFObject* value = pending.back();
    pending.pop_back();
    if (const PDFObjRef* ref = value->ref_if()) {
      if (!followed.insert(ref->objid).second) continue;
      Result<PDFDocument::SharedObject> resolved = doc.resolve_shared(*value);
      if (resolved && *resolved) {
        held.push_back(std::move(*resolved));
        pending.push_back(held.back().get());
      }
    } else if (const PDFObject::Array* items = value->array_if()) {
      for (const PDFObject& item : *items) pending.push_back(&item);
    } else if (const Dict* dict = value->dict_if()) {
      for (const auto& entry : *dict) pending.push_back(&entry.second);
    } else if (const PDFStream* stream = value->stream_if()) {
      for (const auto& entry : stream->attrs) pending.push_back(&entry.second);
    }
  }
}

// The text of every page as the text driver gives it: each page laid out by the driver's page
// job and rendered by the text converter. After a failing page the rest are still enumerated,
// as the driver enumerates them to tell which error is the call's.
Result<std::string> text_of_pages(const PDFDocument& doc) {
  const ExtractOptions options;
  KD_TRY_VOID(require_readable_pages(doc, options));
  const LAParams laparams = effective_laparams(options);
  SelectedPageIterator pages(doc, options);
  PageArena arena;
  std::string text;
  std::optional<PdfError> page_error;
  while (std::optional<Result<SelectedPage>> page = pages.next()) {
    if (!*page) return fail(std::move(*page).error());
    if (page_error) continue;
    Result<LTPage> layout = run_page_job(arena, (*page)->page, (*page)->index, laparams,
                                         options.caching, &doc, TextGroups::kDropped);
    if (!layout) {
      page_error = std::move(layout).error();
      continue;
    }
    TextConverter<StringWriter> converter(StringWriter(), "utf-8", 1, laparams, false);
    converter.receive_layout(std::move(*layout));
    text += converter.outfp().take();
  }
  if (page_error) return fail(std::move(*page_error));
  if (!is_valid_utf8(text)) return fail(PdfError::decode_error("invalid utf-8 sequence"));
  return text;
}

Outcome read_document(SharedBytes bytes) {
  Outcome outcome;
  auto doc = PDFDocument::new_from_bytes_with_cache(std::move(bytes), "",
                                                    PDFDocument::kCachingOnCapacity);
  if (!doc) {
    outcome.error = doc.error().message();
    return outcome;
  }
  outcome.pages = (*doc)->page_count();
  // A caller refuses a document without catalog and pages, saying how many objects a scan of
  // the file found: that count is part of its work.
  if ((*doc)->catalog().empty() && outcome.pages == 0) {
    outcome.error = fmt::format("no document catalog found (scanning the file found {} objects)",
                                (*doc)->scanned_object_count());
    return outcome;
  }
  walk_info(**doc);
  Result<std::string> text = text_of_pages(**doc);
  if (text) {
    outcome.text_bytes = text->size();
  } else {
    outcome.error = text.error().message();
  }
  return outcome;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!in) return std::nullopt;
  return data;
}

// A one-page document with text in a standard font. Reading it first builds what the process
// builds once for all documents (the standard fonts' data, the text converter's tables), which
// would otherwise count as the first file's work.
constexpr std::string_view kWarmUpDocument =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
    "/Resources<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>>>endobj\n"
    "4 0 obj<</Length 44>>stream\nBT /F1 12 Tf 72 700 Td (Hello world) Tj ET\nendstream endobj\n"
    "trailer<</Root 1 0 R>>\n";

// The error text on one line, so that each file keeps one line of output.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text.empty() ? "ok" : text;
}

[[gnu::noinline]] int read_files(int argc, char** argv) {
  read_document(SharedBytes::copy_of(kWarmUpDocument));
  for (int i = 1; i < argc; ++i) {
    const std::string file = argv[i];
    std::optional<std::vector<std::uint8_t>> data = read_file(file);
    if (!data) {
      fmt::print(stderr, "{}: cannot be read\n", file);
      return 1;
    }
    SharedBytes bytes = SharedBytes::from_vector(std::move(*data));
    reset_heap_peak();
    const std::size_t before = heap_in_use();
    CALLGRIND_ZERO_STATS;
    const Outcome outcome = read_document(std::move(bytes));
    CALLGRIND_DUMP_STATS_AT(file.c_str());
    fmt::print("{} {} {} {} {}\n", heap_peak() - before, outcome.pages, outcome.text_bytes, file,
               one_line(outcome.error));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace kordune::work

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: kordune_work_driver FILE...\n", stderr);
    return 2;
  }
  // Where the stack starts depends on the size of the environment and the arguments, and the
  // work of copying and searching bytes on the stack on their alignment: a pad up to the next
  // 4 KiB boundary gives every run the same stack addresses within a page.
  const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  volatile char* pad = static_cast<char*>(alloca(top % 4096 + 1));
  pad[0] = 0;
  return kordune::work::read_files(argc, argv);
}
