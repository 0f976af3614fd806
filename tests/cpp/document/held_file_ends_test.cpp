// Where a held file ends, from the keywords around it: worked out for every header at once, it
// must give what a walk from each header gives.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/document/held_file_ends.h"

namespace kordune {
namespace {

// Keywords written one letter a position: 's' opens a stream, 'e' ends one, 'P' is "%PDF-", 'T'
// a tail whose word stands at the next position.
struct Layout {
  std::vector<std::size_t> openers, endstreams, headers;
  std::vector<HeldFileTail> tails;
};

Layout layout_of(const std::string& keys) {
  Layout out;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    switch (keys[at]) {
      case 's': out.openers.push_back(at); break;
      case 'e': out.endstreams.push_back(at); break;
      case 'P': out.headers.push_back(at); break;
      case 'T': out.tails.push_back({at, at + 1}); break;
      default: break;
    }
  }
  return out;
}

std::optional<std::size_t> ends_at(const std::string& keys, std::size_t header) {
  const Layout l = layout_of(keys);
  return HeldFileEnds(l.openers, l.endstreams, l.headers, l.tails).closing_word(header);
}

// The walk from one header, as the rule says it.
std::optional<std::size_t> walked(const std::string& keys, std::size_t header) {
  std::optional<std::size_t> stream_end;
  for (std::size_t at = header + 1, depth = 0; at < keys.size() && !stream_end; ++at) {
    if (keys[at] == 's') ++depth;
    if (keys[at] == 'e' && depth-- == 0) stream_end = at;
  }
  for (std::size_t at = header + 1, files = 0; at < keys.size(); ++at) {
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
      {"its tail", "P.se.se.Te", 9},
      {"its stream's end: no tail", "P.se.se..e.se", 9},
      {"a tail inside a stream of its own is its file's", "P.sPseTe.Te", 10},
      {"a stray endstream inside: the tail decides", "P.see.se.Te", 10},
      {"a tail after another file's header", "P.se..e.sPseTe", 6},
      {"an endstream too many, then another stream's file", "P.see.se..e.sPTe", 4},
      {"nothing ends it", "P.s.s.e", std::nullopt},
      {"a vouched file without a header", ".se.Te", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ends_at(c.keys, 0), c.word) << c.name;
    EXPECT_EQ(walked(c.keys, 0), c.word) << c.name;
  }
}

TEST(HeldFileEndsTest, EveryHeaderAsItsOwnWalkGivesIt) {
  std::mt19937 random(7);
  const std::string letters = "seePT...";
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
