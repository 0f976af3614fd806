// Which entries of a section found by what it is still place their objects: each is checked
// against its own offset, or moved by a shift that a run of two entries or more bears out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "core/document/listed_entries.h"

namespace kordune {
namespace {

// A file's headers as (start -> object number), generation 0.
struct Headers {
  std::map<std::size_t, std::uint32_t> at;

  std::vector<ObjectHeader> list() const {
    std::vector<ObjectHeader> out;
    for (const auto& [start, objid] : at) out.push_back({start, start + 7, objid, 0});
    return out;
  }
  HeaderCheck check() const {
    return [this](std::size_t pos, std::uint32_t objid, std::uint32_t genno) {
      auto it = at.find(pos);
      return it != at.end() && it->second == objid && genno == 0;
    };
  }
};

// `in_data`: the starts of headers in stream data.
std::vector<std::optional<std::size_t>> verify(const Headers& headers,
                                               const std::vector<ListedEntry>& entries,
                                               const std::vector<std::size_t>& in_data = {}) {
  const std::vector<ObjectHeader> every = headers.list();
  std::vector<ObjectHeader> outside;
  for (const ObjectHeader& header : every) {
    if (std::find(in_data.begin(), in_data.end(), header.start) == in_data.end()) {
      outside.push_back(header);
    }
  }
  return verify_entries(entries, HeaderPositions(every, outside), headers.check());
}

using Placed = std::vector<std::optional<std::size_t>>;

TEST(ListedEntriesTest, EntriesThatHoldTheirHeadersStandWhereTheySay) {
  Headers h{{{10, 1}, {50, 2}, {90, 3}}};
  EXPECT_EQ(verify(h, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}}), (Placed{10, 50, 90}));
  // A generation the header does not carry is no match.
  EXPECT_EQ(verify(h, {{1, 1, 10}}), (Placed{std::nullopt}));
}

TEST(ListedEntriesTest, OneShiftExplainsARunAfterAnInsertion) {
  // 40 bytes inserted after object 1, which hold an attached file's own objects 2 and 3.
  Headers h{{{10, 1}, {55, 2}, {70, 3}, {90, 2}, {130, 3}, {170, 4}}};
  EXPECT_EQ(verify(h, {{4, 0, 130}, {1, 0, 10}, {2, 0, 50}, {3, 0, 90}}),
            (Placed{170, 10, 90, 130}));
  // Bytes removed: a negative shift.
  Headers removed{{{10, 1}, {30, 2}, {70, 3}}};
  EXPECT_EQ(verify(removed, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}}), (Placed{10, 30, 70}));
}

TEST(ListedEntriesTest, CopiesThatLineUpForAWhileLoseToTheLongerRun) {
  // The inserted bytes hold an attached file written alike: its objects 2 and 3 stand as far
  // apart as the host's, but the host's run goes on to object 4.
  Headers h{{{10, 1}, {30, 2}, {70, 3}, {90, 2}, {130, 3}, {170, 4}}};
  EXPECT_EQ(verify(h, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}, {4, 0, 130}}),
            (Placed{10, 90, 130, 170}));
  // As long a run: the later header, past the inserted bytes.
  Headers tie{{{10, 1}, {30, 2}, {70, 3}, {90, 2}, {130, 3}}};
  EXPECT_EQ(verify(tie, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}}), (Placed{10, 90, 130}));
  // Unless the later copies stand in a stream's data, and do not go on to the last entry: an
  // attached file inserted after the objects.
  Headers after{{{10, 1}, {30, 2}, {70, 3}, {90, 2}, {130, 3}, {200, 9}}};
  EXPECT_EQ(verify(after, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}, {9, 0, 200}}, {90, 130}),
            (Placed{10, 30, 70, 200}));
}

TEST(ListedEntriesTest, ARunAllInStreamDataIsAnAttachedFilesOwn) {
  // Line ends made longer gave each host object a shift of its own; the attached file's copies,
  // in a stream's data, line up.
  Headers h{{{30, 2}, {70, 3}, {110, 4}, {160, 2}, {203, 3}, {246, 4}, {300, 9}}};
  EXPECT_EQ(verify(h, {{2, 0, 50}, {3, 0, 90}, {4, 0, 130}, {9, 0, 300}}, {30, 70, 110}),
            (Placed{std::nullopt, std::nullopt, std::nullopt, 300}));
  // A damage hid some of the file's own objects in a stream's data, not all of them.
  Headers hidden{{{90, 2}, {130, 3}, {170, 4}}};
  EXPECT_EQ(verify(hidden, {{2, 0, 50}, {3, 0, 90}, {4, 0, 130}}, {90, 130}),
            (Placed{90, 130, 170}));
  // Or every one of them up to the section, after the last entry.
  EXPECT_EQ(verify(hidden, {{2, 0, 50}, {3, 0, 90}, {4, 0, 130}}, {90, 130, 170}),
            (Placed{90, 130, 170}));
  // Or a run of them that the file shows nowhere else, though the objects after them, moved
  // by a shift of their own, stand outside.
  Headers moved_twice{{{90, 2}, {130, 3}, {170, 4}, {220, 5}, {260, 6}}};
  EXPECT_EQ(verify(moved_twice, {{2, 0, 50}, {3, 0, 90}, {4, 0, 130}, {5, 0, 170}, {6, 0, 210}},
                   {90, 130, 170}),
            (Placed{90, 130, 170, 220, 260}));
}

TEST(ListedEntriesTest, AShiftIsNeverVerifiedOnOneEntry) {
  // Object 3's header stands elsewhere, but no other entry moves with it.
  Headers h{{{10, 1}, {50, 2}, {200, 3}}};
  EXPECT_EQ(verify(h, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}}), (Placed{10, 50, std::nullopt}));
  // Two entries that move by different amounts verify nothing.
  Headers apart{{{10, 1}, {60, 2}, {110, 3}}};
  EXPECT_EQ(verify(apart, {{1, 0, 10}, {2, 0, 50}, {3, 0, 90}}),
            (Placed{10, std::nullopt, std::nullopt}));
}

TEST(ListedEntriesTest, AnEntryAloneBetweenTwoPlacedOnesTakesTheOneHeaderBetweenThem) {
  // Bytes inserted before and after object 3 gave it a shift of its own.
  Headers h{{{10, 1}, {50, 2}, {300, 3}, {400, 4}, {440, 5}}};
  const std::vector<ListedEntry> entries{{1, 0, 10}, {2, 0, 50}, {3, 0, 90}, {4, 0, 130},
                                         {5, 0, 170}};
  EXPECT_EQ(verify(h, entries), (Placed{10, 50, 300, 400, 440}));
  // Two headers of its number between them: an attached file's copy beside it.
  Headers copy{{{10, 1}, {50, 2}, {200, 3}, {300, 3}, {400, 4}, {440, 5}}};
  EXPECT_EQ(verify(copy, entries), (Placed{10, 50, std::nullopt, 400, 440}));
  // Its header past the next one placed: the table's order does not name it.
  Headers past{{{10, 1}, {50, 2}, {400, 4}, {440, 5}, {500, 3}}};
  EXPECT_EQ(verify(past, entries), (Placed{10, 50, std::nullopt, 400, 440}));
}

TEST(ListedEntriesTest, TwoInsertionsGiveTwoRuns) {
  Headers h{{{10, 1}, {30, 2}, {70, 3}, {80, 4}, {130, 5}, {150, 6}}};
  EXPECT_EQ(verify(h, {{1, 0, 10}, {2, 0, 20}, {3, 0, 60}, {4, 0, 70}, {5, 0, 100}, {6, 0, 120}}),
            (Placed{10, 30, 70, 80, 130, 150}));
}

}  // namespace
}  // namespace kordune
