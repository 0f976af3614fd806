// PageArena: the memory of one page's drawing records, made for reuse. A worker creates one,
// resets it before each page, and hands the page's device its ArenaContext. It owns:
// - bump storage for record lists (bump_storage.h);
// - the string interner: every text a record needs, once per page, named by a StringId;
// - the colours: each distinct list of components once per page, named by a ColorId (two
//   colours are the same only when their components are bit for bit identical);
// - the dash arrays: each distinct array once per page, named by a DashId and shared (not
//   copied) by every path and layout curve painted with it.
//
// Keys are meaningful only for the arena that issued them, until its next reset. Looking up a
// key that the arena did not issue is a caller's error: resolve() and color() check it in debug
// builds and give an empty value otherwise; lookup_text(), lookup_color() and lookup_dash()
// report it as an error.
//
// One thread at a time; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/arena/arena_records.h"
#include "core/arena/bump_storage.h"
#include "core/arena/string_interner.h"
#include "core/result.h"

namespace kordune {

// A dash array shared between the page arena and the layout curves made from its records.
using SharedDashArray = std::shared_ptr<const std::vector<double>>;

class ArenaContext;

class PageArena final : public ArenaLookup {
 public:
  PageArena() = default;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;

  // Forgets the last page: the bump storage keeps its most recent block and drops the others,
  // the interner is replaced by an empty one, and the colour and dash tables are emptied
  // (keeping their capacity). Every key, id and record handed out before becomes invalid.
  void reset();

  Result<StringId> intern(std::string_view text);
  // Every component list gets the id it was first given since the last reset.
  Result<ColorId> intern_color(std::span<const double> components);
  Result<DashId> intern_dash(std::span<const double> pattern);

  std::string_view resolve(StringId id) const override;
  std::span<const double> color(ColorId id) const override;

  Result<std::string_view> lookup_text(StringId id) const;
  Result<std::span<const double>> lookup_color(ColorId id) const;
  Result<SharedDashArray> lookup_dash(DashId id) const;

  BumpStorage& bump() { return bump_; }
  // The view a device writes through; it borrows this arena.
  ArenaContext context();

  // Memory this arena holds, used or not (what it keeps between pages after a reset).
  std::size_t bytes_reserved() const;

 private:
  // Bit patterns of a list of doubles: the identity of a colour or dash array.
  using BitsKey = std::vector<std::uint64_t>;
  struct BitsHash {
    using is_transparent = void;
    std::size_t operator()(std::span<const double> values) const;
    std::size_t operator()(const BitsKey& key) const;
  };
  struct BitsEqual {
    using is_transparent = void;
    bool operator()(const BitsKey& a, const BitsKey& b) const { return a == b; }
    bool operator()(std::span<const double> a, const BitsKey& b) const;
    bool operator()(const BitsKey& a, std::span<const double> b) const { return (*this)(b, a); }
  };
  using BitsIndex = std::unordered_map<BitsKey, std::uint32_t, BitsHash, BitsEqual>;

  static BitsKey key_of(std::span<const double> values);

  BumpStorage bump_;
  StringInterner interner_;
  // The components of every colour in id order; colour id's run from color_starts_[id] to
  // color_starts_[id + 1].
  std::vector<double> color_values_;
  std::vector<std::size_t> color_starts_{0};
  BitsIndex color_index_;
  std::vector<SharedDashArray> dashes_;
  BitsIndex dash_index_;
};

// ArenaContext: the borrowed view of one PageArena through which a page's device writes and
// reads. It must not outlive the arena, and the arena is not reset while it is in use.
class ArenaContext final : public ArenaLookup {
 public:
  explicit ArenaContext(PageArena& arena) : arena_(&arena) {}

  BumpStorage& bump() const { return arena_->bump(); }
  Result<StringId> intern(std::string_view text) const { return arena_->intern(text); }
  Result<ColorId> intern_color(std::span<const double> components) const {
    return arena_->intern_color(components);
  }
  Result<DashId> intern_dash(std::span<const double> pattern) const {
    return arena_->intern_dash(pattern);
  }

  std::string_view resolve(StringId id) const override { return arena_->resolve(id); }
  std::span<const double> color(ColorId id) const override { return arena_->color(id); }
  Result<std::string_view> lookup_text(StringId id) const { return arena_->lookup_text(id); }
  Result<std::span<const double>> lookup_color(ColorId id) const {
    return arena_->lookup_color(id);
  }
  Result<SharedDashArray> lookup_dash(DashId id) const { return arena_->lookup_dash(id); }

  PageArena& arena() const { return *arena_; }

 private:
  PageArena* arena_;  // borrowed
};

inline ArenaContext PageArena::context() { return ArenaContext(*this); }

}  // namespace kordune
