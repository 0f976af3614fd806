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

// Keywords written one letter a position: 's' opens a stream, 'e' ends one, 'o' is an object's
// header, 'j' its "endobj", 'P' is "%PDF-", 'T' a tail whose
// word stands at the next position; '[' and ']' (paired as brackets) are where a stream whose
// /Length lands opens and where its "endstream" ends.
struct Layout {
  std::vector<std::size_t> openers, endstreams, objects, endobjs, headers;
  std::vector<std::pair<std::size_t, std::size_t>> landed;
  std::vector<HeldFileTail> tails;
};

Layout layout_of(const std::string& keys) {
  Layout out;
  std::vector<std::size_t> open;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    switch (keys[at]) {
      case 's': out.openers.push_back(at); break;
      case 'o': out.objects.push_back(at); break;
      case 'j': out.endobjs.push_back(at); break;
      case 'e': out.endstreams.push_back(at); break;
      case 'P': out.headers.push_back(at); break;
      case 'T': out.tails.push_back({at, at + 1}); break;
      case '[': open.push_back(at); break;
      case ']':
        if (!open.empty()) {
          out.landed.emplace_back(open.back(), at + 1);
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
  return HeldFileEnds({l.openers, l.endstreams, l.objects, l.endobjs, l.landed, l.headers, l.tails})
      .closing_word(header);
}

// The walk from one header, as the rule says it.
std::optional<std::size_t> walked(const std::string& keys, std::size_t header) {
  const Layout l = layout_of(keys);
  const auto landed = [&](std::size_t at) {
    for (const auto& [begin, end] : l.landed) {
      if (begin <= at && at < end) return true;
    }
    return false;
  };
  // The first of `closing` after the header that closes nothing `opening` opened after it.
  const auto first_free = [&](char opening, char closing) -> std::optional<std::size_t> {
    for (std::size_t at = header + 1, depth = 0; at < keys.size(); ++at) {
      if (landed(at)) continue;
      if (keys[at] == opening) ++depth;
      if (keys[at] == closing && depth-- == 0) return at;
    }
    return std::nullopt;
  };
  std::optional<std::size_t> stream_end = first_free('s', 'e');
  if (!stream_end) stream_end = first_free('o', 'j');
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
      {"its tail", "P.[e].[e].Te", 11},
      {"its stream's end: no tail", "P.[e].[e]..e.[e]", 11},
      {"a tail inside a stream of its own that lands is its file's", "P.[PTe].Te", 9},
      {"a file inside, its own tail lost", "P.P.[e].Te", 9},
      {"a stream of its own whose /Length is wrong", "P.[e].s.e..e", 11},
      {"a stream of its own cut: nothing closes", "P.[e].s.e", std::nullopt},
      {"a stray endstream inside: the tail decides", "P.[e]e.[e].Te", 12},
      {"a tail after another file's header", "P.[e]..e.PTe", 7},
      {"an endstream too many, then another stream's file", "P.e.[e]..e.P.Te", 2},
      {"nothing ends it", "P.[e].T", 7},
      {"no endstream nor tail", "P.[e]..", std::nullopt},
      {"a vouched file without a header", ".[e].Te", 6},
      {"its stream's endstream damaged: the endobj of no object of its own", "P.o[e]j.oj.j.oj", 11},
      {"an object of its own cut", "P.o[e]j.o..j.oj", std::nullopt},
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
  const HeldFileEnds ends({{}, {}, {}, {}, {}, headers, tails});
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
