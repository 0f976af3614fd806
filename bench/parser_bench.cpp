// Throughput of the tokenizer and the object parser on a few MB of generated input: page
// content (operators, numbers, names, short strings), object dictionaries and arrays, and
// hexadecimal strings.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/parser/pdf_parser.h"
#include "core/parser/ps_base_parser.h"

namespace {

// Builds three large texts in memory and times how fast the tokenizer and the object parser get
// through them. Each text is made once, on the first call of its function, and then kept, so
// benchmarks on the same text read identical bytes and the string views given to the parsers stay
// valid. Every iteration makes a fresh parser and drains it until a call yields nothing more. Byte
// rates credit the whole text, a little over 8,388,608 bytes, to each iteration.
constexpr std::size_t kInputBytes = 8 << 20;

// A small deterministic generator, so every run measures the same bytes.
struct Lcg {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    // Unsigned overflow wraps modulo 2^64, and the recurrence relies on that.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator with a power-of-two modulus repeat after short periods, so only
    // the top 31 bits are returned; results stay below 2^31.
    return static_cast<std::uint32_t>(state >> 33);
  }
  // n must not be zero. The result lies in 0 to n - 1; the slight bias of the remainder does not
  // matter for test text.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const std::string& content_input() {
  static const std::string input = [] {
    Lcg rng;
    std::string s;
    // The size is tested only between rounds, so the text ends on a whole round and overshoots the
    // limit by less than one round.
    while (s.size() < kInputBytes) {
      s += fmt::format("q {} 0 0 {} {} {} cm\n", rng.below(100) / 100.0 + 0.5, rng.below(3) + 1,
                       rng.below(612), rng.below(792));
      s += fmt::format("BT /F{} {} Tf {}.{} {} Td (Hello, world {}) Tj\n", rng.below(8),
                       rng.below(24) + 6, rng.below(600), rng.below(100), rng.below(800),
                       rng.below(1000));
      // The doubled backslash leaves (line\)two) in the text: an escaped parenthesis, which must
      // not close the string.
      s += fmt::format("[(Kern) -{} (ing) {} (text)] TJ 0 -14 TD (line\\)two) ' ET\n",
                       rng.below(300), rng.below(50));
      s += fmt::format("{} {} m {} {} l {} {} {} {} re f* 0.5 g 1 0 0 RG S Q\n", rng.below(612),
                       rng.below(792), rng.below(612), rng.below(792), rng.below(612),
                       rng.below(792), rng.below(200), rng.below(200));
    }
    return s;
  }();
  return input;
}

const std::string& object_input() {
  static const std::string input = [] {
    Lcg rng;
    std::string s;
    while (s.size() < kInputBytes) {
      const unsigned id = rng.below(100000);
      // The padding to eight digits gives /ID sixteen hexadecimal digits whatever the values are;
      // 255, for example, is written as 000000ff.
      s += fmt::format(
          "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents {} 0 R\n"
          "/Resources << /Font << /F1 {} 0 R /F2 {} 0 R >> /ProcSet [/PDF /Text] >>\n"
          "/Annots [{} 0 R {} 0 R] /Rotate 0 /Title (Page {}) /ID <{:08x}{:08x}> >>\n",
          id, id + 1, id + 2, id + 3, id + 4, id + 5, id, rng.next(), rng.next());
      s += fmt::format("[{} {} {} {} {} {} null true /Name{} {}.{}]\n", rng.below(1000),
                       rng.below(1000), rng.below(1000), rng.below(1000), rng.below(1000),
                       rng.below(1000), rng.below(100), rng.below(100), rng.below(1000));
    }
    return s;
  }();
  return input;
}

const std::string& hex_input() {
  static const std::string input = [] {
    Lcg rng;
    std::string s;
    while (s.size() < kInputBytes) {
      s += "<";
      // 64 groups of 4 digits make 256 digits, or 128 decoded bytes, in a line of 262 bytes.
      for (int i = 0; i < 64; ++i) s += fmt::format("{:04X}", rng.below(65536));
      s += "> Tj\n";
    }
    return s;
  }();
  return input;
}

void tokenize(benchmark::State& state, const std::string& input) {
  std::size_t tokens = 0;
  for (auto _ : state) {
    kordune::PSBaseParser parser{std::string_view(input)};
    for (;;) {
      auto next = parser.next_token();
      // A failed call and the end of the input both end the pass: the first test is for the error,
      // the second for the absence of a token.
      if (!next || !*next) break;
      benchmark::DoNotOptimize(**next);
      ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  // tokens sums over all iterations, so dividing it by the elapsed time, as kIsRate does, gives
  // the rate directly.
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

// The scanning core alone: views of the tokens, no PSToken built.
void scan(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    kordune::PSBaseParser parser{std::string_view(input)};
    // One view is refilled by every scan call. On the same text, the gap between this loop and
    // tokenize is the cost of building tokens.
    kordune::TokenView token;
    for (;;) {
      auto found = parser.scan(token);
      if (!found || !*found) break;
      benchmark::DoNotOptimize(token);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_ScanContent(benchmark::State& state) { scan(state, content_input()); }
void BM_ScanObjects(benchmark::State& state) { scan(state, object_input()); }
void BM_TokenizeContent(benchmark::State& state) { tokenize(state, content_input()); }
void BM_TokenizeObjects(benchmark::State& state) { tokenize(state, object_input()); }
void BM_TokenizeHexStrings(benchmark::State& state) { tokenize(state, hex_input()); }

void BM_ParseObjects(benchmark::State& state) {
  const std::string& input = object_input();
  std::size_t objects = 0;
  for (auto _ : state) {
    kordune::PDFParser parser{std::string_view(input)};
    for (;;) {
      auto object = parser.parse_object();
      // Each successful call counts as one object, however much is nested inside it.
      if (!object) break;
      benchmark::DoNotOptimize(*object);
      ++objects;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["objects/s"] = benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ScanContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeHexStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseObjects)->Unit(benchmark::kMillisecond);

}  // namespace
