// Where a held file ends, from the keywords around it: worked out for every header at once, it
// must give what a walk from each header gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "core/document/held_file_ends.h"

namespace kordune {
namespace {

// Keywords written one letter a position, ten bytes apart: 's' opens a stream, 'e' ends one,
// 'o' is an object's header, 'j' its "endobj", 'P' is "%PDF-", 'T' a tail whose word stands at
// the next position; '[' and ']' (paired as brackets) open a stream whose /Length lands on the
// "endstream" at ']'.
constexpr std::size_t kStep = 10;

struct Layout {
  std::vector<std::size_t> openers, endstreams, objects, endobjs, headers;
  std::vector<std::pair<std::size_t, std::size_t>> landed;  // in letters, both ends included
  std::vector<HeldFileTail> tails;
};

Layout layout_of(const std::string& keys) {
  Layout out;
  std::vector<std::size_t> open;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    const std::size_t pos = at * kStep;
    switch (keys[at]) {
      case 's': out.openers.push_back(pos); break;
      case 'o': out.objects.push_back(pos); break;
      case 'j': out.endobjs.push_back(pos); break;
      case 'e': out.endstreams.push_back(pos); break;
      case 'P': out.headers.push_back(pos); break;
      case 'T': out.tails.push_back({pos, pos + kStep}); break;
      case '[':
        open.push_back(at);
        out.openers.push_back(pos);
        break;
      case ']':
        out.endstreams.push_back(pos);
        if (!open.empty()) {
          out.landed.emplace_back(open.back(), at);
          open.pop_back();
        }
        break;
      default: break;
    }
  }
  std::sort(out.landed.begin(), out.landed.end());
  return out;
}

std::optional<std::size_t> ends_at(const std::string& keys, std::size_t header) {
  const Layout l = layout_of(keys);
  std::vector<std::pair<std::size_t, std::size_t>> landed;
  for (const auto& [open, close] : l.landed) landed.emplace_back(open * kStep, close * kStep + 9);
  const std::optional<std::size_t> word =
      HeldFileEnds({l.openers, l.endstreams, l.objects, l.endobjs, landed, l.headers, l.tails})
          .closing_word(header * kStep);
  if (!word) return std::nullopt;
  return *word / kStep;
}

// The walk from one header, as the rule says it.
std::optional<std::size_t> walked(const std::string& keys, std::size_t header) {
  const Layout l = layout_of(keys);
  // A landed stream is skipped whole unless an "endstream" stands in its data.
  const auto landed = [&](std::size_t at) {
    for (const auto& [open, close] : l.landed) {
      const std::string data = keys.substr(open + 1, close - open - 1);
      if (open <= at && at <= close && data.find_first_of("e]") == std::string::npos) {
        return true;
      }
    }
    return false;
  };
  // The first of `closing` after the header that closes nothing `opening` opened after it.
  const auto first_free = [&](const std::string& opening,
                              const std::string& closing) -> std::optional<std::size_t> {
    for (std::size_t at = header + 1, depth = 0; at < keys.size(); ++at) {
      if (landed(at)) continue;
      if (opening.find(keys[at]) != std::string::npos) ++depth;
      if (closing.find(keys[at]) != std::string::npos && depth-- == 0) return at;
    }
    return std::nullopt;
  };
  std::optional<std::size_t> stream_end = first_free("s[", "e]");
  if (!stream_end) stream_end = first_free("o", "j");
  for (std::size_t at = header + 1, files = 0; at < keys.size(); ++at) {
    if (landed(at)) continue;
    if (keys[at] == 'P') {
      if (stream_end && at > *stream_end) break;  // another stream's file
      ++files;
    }
    if (keys[at] == 'T' && files-- == 0) return at + 1;
  }
  return stream_end;
}

TEST(HeldFileEndsTest, EachWayAFileEnds) {
  struct Case {
    const char* name;
    std::string keys;
    std::optional<std::size_t> word;  // for the header at 0
  };
  const Case cases[] = {
      {"its tail", "P.[.].[.].Te", 11},
      {"its stream's end: no tail", "P.[.].[.]..e.[.]", 11},
      {"a tail inside a stream of its own that lands is its file's", "P.[PT.].Te", 9},
      {"a file inside, its own tail lost", "P.P.[.].Te", 9},
      {"a stream of its own whose /Length is wrong", "P.[.].s.e..e", 11},
      {"a stream of its own cut: nothing closes", "P.[.].s.e", std::nullopt},
      {"a landed stream that shows an endstream counts as any", "P.[.e.]..e", 6},
      {"a stray endstream inside: the tail decides", "P.[.]e.[.].Te", 12},
      {"a tail after another file's header", "P.[.]..e.PTe", 7},
      {"an endstream too many, then another stream's file", "P.e.[.]..e.P.Te", 2},
      {"nothing ends it but a tail", "P.[.].T", 7},
      {"no endstream nor tail", "P.[.]..", std::nullopt},
      {"a vouched file without a header", ".[.].Te", 6},
      {"its stream's endstream damaged: the endobj of no object of its own", "P.o[.]j.oj.j.oj", 11},
      {"an object of its own cut", "P.o[.]j.o..j.oj", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ends_at(c.keys, 0), c.word) << c.name;
    EXPECT_EQ(walked(c.keys, 0), c.word) << c.name;
  }
}

// "startxref" and the "%%EOF" after it close with one word: one tail, which closes one file. A
// file held inside another that lost its own tail then takes none of the outer one's.
TEST(HeldFileEndsTest, ATailOfTwoKeywordsClosesOneFile) {
  const std::vector<std::size_t> headers = {0, 10};
  const std::vector<HeldFileTail> tails = {{20, 30}, {25, 30}, {40, 50}, {45, 50}};
  const HeldFileEnds ends({{}, {}, {}, {}, {}, headers, tails});  // positions in bytes
  EXPECT_EQ(ends.closing_word(10), 30U);
  EXPECT_EQ(ends.closing_word(0), 50U);
}

TEST(HeldFileEndsTest, EveryHeaderAsItsOwnWalkGivesIt) {
  std::mt19937 random(7);
  const std::string letters = "se[]PToj";
  for (int round = 0; round < 300; ++round) {
    std::string keys(1 + random() % 60, '.');
    for (char& c : keys) c = letters[random() % letters.size()];
    for (std::size_t at = 0; at < keys.size(); ++at) {
      if (keys[at] != 'P' && at != 0) continue;
      ASSERT_EQ(ends_at(keys, at), walked(keys, at)) << keys << " from " << at;
    }
  }
}

}  // namespace
}  // namespace kordune
