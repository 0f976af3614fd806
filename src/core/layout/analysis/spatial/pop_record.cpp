#include "core/layout/analysis/spatial/pop_record.h"

#include <algorithm>

namespace kordune::spatial {

void PopRecord::append(const BestEntry& entry) {
  const OrderKey key = entry.order_key();
  largest_ = std::max(largest_, key);
  levels_[0].push_back(key);
  std::size_t position = levels_[0].size() - 1;
  for (std::size_t level = 0; level + 1 < levels_.size(); ++level) {
    position /= kFan;
    std::vector<OrderKey>& up = levels_[level + 1];
    if (position == up.size()) {
      up.push_back(key);
    } else {
      up[position] = std::max(up[position], key);
    }
  }
  // The top level stays short enough to be read whole.
  while (levels_.back().size() > kFan) {
    const std::vector<OrderKey>& top = levels_.back();
    std::vector<OrderKey> up;
    for (std::size_t i = 0; i < top.size(); i += kFan) {
      up.push_back(*std::max_element(top.begin() + i, top.begin() + std::min(top.size(), i + kFan)));
    }
    levels_.push_back(std::move(up));
  }
}

std::uint32_t PopRecord::first_after(std::uint32_t from, const OrderKey& key) const {
  if (!(key < largest_)) return kNone;  // the common answer for entries still waiting
  std::size_t i = from;
  std::size_t level = 0;
  // Climb: read the rest of the run at this level, then go on one level up from the next run.
  for (;;) {
    const std::vector<OrderKey>& keys = levels_[level];
    if (i >= keys.size()) return kNone;
    const std::size_t end = std::min(keys.size(), (i / kFan + 1) * kFan);
    while (i < end && !(key < keys[i])) ++i;
    if (i < end) break;
    if (end == keys.size() || level + 1 == levels_.size()) return kNone;
    i = end / kFan;
    ++level;
  }
  // Descend to the first key below the one found.
  while (level > 0) {
    --level;
    i *= kFan;
    while (!(key < levels_[level][i])) ++i;
  }
  return static_cast<std::uint32_t>(i);
}

}  // namespace kordune::spatial
