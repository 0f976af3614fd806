// Throughput of the content-stream tokeniser on a large generated page content stream, split
// over several streams as real pages often are, and on inputs that make it fail again and again.
// The allocation counter shows that numbers and operators cost no heap allocation.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/interp/content_parser.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

// A text-heavy page: text objects with font changes, positioning, kerned arrays, plus
// paths, colours and saved states, like the content of typical reports and papers.
std::string make_page_content(std::size_t target_size) {
  std::mt19937 rng(42);
  auto word = [&] {
    std::string w;
    for (int n = 3 + static_cast<int>(rng() % 7); n > 0; --n) w.push_back(char('a' + rng() % 26));
    return w;
  };
  std::string out;
  out.reserve(target_size + 512);
  while (out.size() < target_size) {
    out += "q 1 0 0 1 36 36 cm 0.2 0.2 0.6 rg\n";
    out += fmt::format("{} {} {} {} re f\n", rng() % 500, rng() % 700, 40 + rng() % 100, 12);
    out += "BT\n/F1 10.5 Tf 1.2 Tc 0 Tw 100 Tz\n";
    for (int line = 0; line < 12; ++line) {
      out += fmt::format("1 0 0 1 {}.{} {}.{} Tm\n[(", 72 + rng() % 20, rng() % 100,
                         700 - line * 14, rng() % 100);
      for (int k = 0; k < 6; ++k) {
        out += word();
        out += fmt::format(") -{} (", rng() % 400);
      }
      out += word() + ")] TJ\n";
      out += fmt::format("0 -13.5 Td ({} {}) Tj\n", word(), word());
    }
    out += "ET\n0.5 w 72 100 m 540 100 l S\n";
    out += "/P <</MCID 4>> BDC EMC Q\n";
  }
  return out;
}

std::vector<kordune::SharedBytes> split_into(const std::string& content, std::size_t parts) {
  std::vector<kordune::SharedBytes> segments;
  const std::size_t step = content.size() / parts + 1;
  for (std::size_t from = 0; from < content.size(); from += step) {
    segments.push_back(kordune::SharedBytes::copy_of(std::string_view(content).substr(from, step)));
  }
  return segments;
}

void run(benchmark::State& state, const std::string& content, std::size_t parts) {
  const auto segments = split_into(content, parts);
  std::uint64_t tokens = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    kordune::PDFContentParser parser(segments);
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    while (auto item = parser.next_with_pos()) {
      benchmark::DoNotOptimize(item);
      ++tokens;
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.counters["allocs/token"] =
      tokens ? static_cast<double>(allocations) / static_cast<double>(tokens) : 0.0;
}

void BM_PageContent(benchmark::State& state) {
  static const std::string content = make_page_content(8 << 20);
  run(state, content, static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_PageContent)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Numbers and operators only: the path-drawing hot loop.
void BM_NumbersAndOperators(benchmark::State& state) {
  static const std::string content = [] {
    std::string out;
    while (out.size() < (8 << 20)) out += "10.5 20 m 30.25 -40 l 1 0 0 1 5 5 cm 50 60 70 80 re f q Q\n";
    return out;
  }();
  run(state, content, 1);
}
BENCHMARK(BM_NumbersAndOperators)->Unit(benchmark::kMillisecond);

// Content that fails over and over: unterminated strings and integers too long for 64 bits.
void BM_RepeatedFailures(benchmark::State& state) {
  static const std::string content = [] {
    std::string out = "(";
    for (int i = 0; i < 1 << 19; ++i) out += "(\\(";
    out += " " + std::string(1 << 20, '9');
    return out;
  }();
  run(state, content, 3);
}
BENCHMARK(BM_RepeatedFailures)->Unit(benchmark::kMillisecond);

}  // namespace

// Counts every allocation of the process; the matching deletes free what malloc gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
