// The sequence of entries that came out of the hierarchy's queue, in their order, with the one
// question the lazy group searches ask of it (group_other_ledger.h): after a given point, which
// is the first entry that came out and comes after a given key in the queue order. An entry
// waiting in the queue from that point on came out just before that one, because the queue
// takes the smaller entry first.
//
// The keys are kept with the largest of every 64, of every 64 of those, and so on up to a level
// of at most 64, so that appending costs little and a question reads a few short runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"

namespace kordune::spatial {

class PopRecord {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  PopRecord() : levels_(1) {}

  std::uint32_t size() const { return static_cast<std::uint32_t>(levels_[0].size()); }
  // The key of the entry recorded at `position` (below size()).
  const OrderKey& at(std::uint32_t position) const { return levels_[0][position]; }
  void append(const BestEntry& entry);
  // The first position at or after `from` whose entry comes after `key`, or kNone.
  std::uint32_t first_after(std::uint32_t from, const OrderKey& key) const;

 private:
  static constexpr std::size_t kFan = 64;

  // levels_[0] holds the keys; levels_[k + 1][i] the largest of levels_[k][64 i .. 64 i + 63].
  std::vector<std::vector<OrderKey>> levels_;
  OrderKey largest_ = OrderKey::smallest();
};

}  // namespace kordune::spatial
