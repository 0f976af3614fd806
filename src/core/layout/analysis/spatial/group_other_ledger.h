// The GroupOther searches of the bounded mode (group_search.h), kept lazily.
//
// What a group's GroupOther search decides on its own is its pairs with younger groups: a pair
// (old group, young group) that comes out before the young group's own pair with the old one.
// Such a pair matters only when it comes first, which the young group's GroupOlder search finds
// out when it reaches the old group, always before the queue's head reaches either pair. Only
// then is the old group's search looked at: it is replayed along the path towards the young
// group, as the plain search would have run it, from the record of what came out of the queue
// (PopRecord) and of how the dynamic tree stood at each moment (its history). The entry that is
// still waiting on that path goes to the queue, or the pair itself when the search has reached
// the young group's leaf; entries off the path wait here, in case a later pair needs them.
//
// Why the replay is exact: an entry that waits in the queue from some moment comes out just
// before the first recorded entry after that moment that comes after it. Every merge is such a
// recorded entry or comes after one, so the entry sees the tree as it stood at that point.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"
#include "core/layout/analysis/spatial/pop_record.h"

namespace kordune::spatial {

struct FrontierBestParams;

class GroupOtherLedger {
 public:
  // `input_count` boxes exist from the start; every other element is a group.
  explicit GroupOtherLedger(std::uint32_t input_count)
      : input_count_(input_count), created_at_(input_count, 0) {}

  // Every entry taken out of the queue but GroupOlder ones (which the plain search has not).
  void record_pop(const BestEntry& entry) { pops_.append(entry); }
  // The number of entries recorded: the stamp of the present moment.
  std::uint32_t now() const { return pops_.size(); }
  bool is_group(std::uint32_t element) const { return element >= input_count(); }

  // A new group exists from now on, and its GroupOther search waits with its first entry.
  void start(const FrontierEntry& first, std::uint32_t group);
  // The GroupOlder search of `young` pushed its pair with the older group `old`, and the pair the
  // other way round would come out first: puts into the queue what of old's search can still
  // push that pair.
  void resolve(std::uint32_t old, std::uint32_t young, FrontierBestParams& params);
  // An entry of a search that was handed to the queue came out.
  void expand(const FrontierEntry& entry, FrontierBestParams& params);

 private:
  struct Waiting {
    std::uint32_t node_a = 0;
    std::uint32_t since = 0;  // waiting in the queue from this stamp on
    std::int64_t lb_dist = 0;
  };

  std::uint32_t input_count() const { return input_count_; }
  static std::uint64_t slot(std::uint32_t group, std::uint32_t node_b) {
    return (std::uint64_t{group} << 32) | node_b;
  }
  // Keeps an entry waiting from `since`, unless every entry it leads to has certainly come out
  // by now without meeting a live younger element.
  void wait(const FrontierEntry& entry, std::uint32_t since, const FrontierBestParams& params);
  // The group's pairs with the younger live elements a leaf listed at `stamp` (now: the leaf's
  // list as it is).
  void push_younger_pairs(std::uint32_t group, std::uint32_t leaf, std::uint32_t stamp,
                          FrontierBestParams& params) const;

  // Whether the search of `old` certainly passed the young group's leaf before the young group
  // existed, so that it paired nothing there with it: the common case, checked first.
  bool passed_before(std::uint32_t old, std::uint32_t young, const FrontierBestParams& p) const;

  std::uint32_t input_count_;
  std::vector<std::uint32_t> created_at_;  // per element: the stamp from which it exists
  std::unordered_map<std::uint64_t, Waiting> waiting_;  // by (group, node_b)
  std::vector<std::uint32_t> path_;                     // scratch: a leaf's path to the root
  PopRecord pops_;
};

}  // namespace kordune::spatial
