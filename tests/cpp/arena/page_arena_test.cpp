/*
 * Checks the storage that a page's records refer to. Texts, colours and dash arrays are interned
 * in a PageArena, directly or through its ArenaContext, and are read back by small keys through
 * the shared lookup interface. A reset starts the next page: keys are issued afresh, so a key must
 * not be used across it. The last tests cover the bump storage underneath: which block a reset
 * keeps, how allocations are aligned, and lists that grow inside it.
 */
#include "core/arena/page_arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kordune {
namespace {

// Copies the span into a vector because std::span has no equality operator to compare with.
std::vector<double> components(const ArenaLookup& arena, ColorId id) {
  const std::span<const double> c = arena.color(id);
  return {c.begin(), c.end()};
}

TEST(PageArenaTest, InternsEachTextOnceAndCountsAgainAfterReset) {
  PageArena arena;
  const StringId hello = *arena.intern("Hello");
  const StringId a = *arena.intern("a");
  EXPECT_NE(hello, kNoString);
  EXPECT_NE(hello, a);
  EXPECT_EQ(*arena.intern("Hello"), hello);
  EXPECT_EQ(*arena.intern("a"), a);
  EXPECT_EQ(arena.resolve(hello), "Hello");
  EXPECT_EQ(arena.resolve(a), "a");
  const std::string long_text(5000, 'x');
  const StringId long_id = *arena.intern(long_text);
  EXPECT_EQ(arena.resolve(long_id), long_text);
  const StringId empty = *arena.intern("");
  EXPECT_EQ(*arena.intern(""), empty);
  EXPECT_EQ(arena.resolve(empty), "");

  // Keys are reused after a reset, so a stale key may name a different text instead of failing:
  // the key of "Hello" now stands for "other". The key of "a" fails only because no second text
  // has been interned yet.
  arena.reset();
  // Keys start again from the beginning: the first text of the new page gets the first key.
  EXPECT_EQ(*arena.intern("other"), hello);
  EXPECT_FALSE(arena.lookup_text(a).has_value());
}

// Comparing with == would be wrong both ways here: 0.0 equals -0.0, yet they need separate keys,
// and a NaN never equals itself, yet must find its earlier key.
TEST(PageArenaTest, ColoursAreOneOnlyWhenBitIdentical) {
  PageArena arena;
  ArenaContext context = arena.context();
  EXPECT_EQ(*context.intern_color(std::vector<double>{0.0}), 0u);
  EXPECT_EQ(*context.intern_color(std::vector<double>{-0.0}), 1u);
  EXPECT_EQ(*context.intern_color(std::vector<double>{0.0, 0.0, 0.0}), 2u);
  EXPECT_EQ(*context.intern_color(std::vector<double>{0.0, 0.0, 0.0}), 2u);
  // The repeated triple took no new key, so the next one is 3. A colour without components is a
  // valid entry with a key of its own.
  const ColorId pattern = *context.intern_color(std::vector<double>{});
  EXPECT_EQ(pattern, 3u);
  EXPECT_TRUE(components(context, pattern).empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ColorId first_nan = *context.intern_color(std::vector<double>{nan});
  EXPECT_EQ(*context.intern_color(std::vector<double>{nan}), first_nan);
  EXPECT_EQ(components(context, 2), (std::vector<double>{0, 0, 0}));
  // An equality check would accept 0.0 here, so the sign bit is tested instead.
  EXPECT_TRUE(std::signbit(components(context, 1)[0]));

  arena.reset();
  EXPECT_EQ(*arena.intern_color(std::vector<double>{1.0}), 0u);
  EXPECT_EQ(*arena.intern_color(std::vector<double>{0.5, 0.5}), 1u);
  EXPECT_EQ(components(arena, 1), (std::vector<double>{0.5, 0.5}));
}

TEST(PageArenaTest, OneDashArrayPerDistinctDash) {
  PageArena arena;
  const DashId a = *arena.intern_dash(std::vector<double>{3, 1});
  const DashId b = *arena.intern_dash(std::vector<double>{3, 1});
  const DashId c = *arena.intern_dash(std::vector<double>{3, 2});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The same array, not a copy.
  EXPECT_EQ(arena.lookup_dash(a)->get(), arena.lookup_dash(b)->get());
  EXPECT_EQ(**arena.lookup_dash(c), (std::vector<double>{3, 2}));
  // This copy shares ownership of the array, which is why its values outlive the reset that makes
  // the key invalid.
  SharedDashArray kept = *arena.lookup_dash(a);
  arena.reset();
  EXPECT_FALSE(arena.lookup_dash(a).has_value());
  EXPECT_EQ(*kept, (std::vector<double>{3, 1}));  // holders keep theirs
}

TEST(PageArenaTest, KeysNotIssuedAreErrors) {
  PageArena arena;
  (void)arena.intern("x");
  EXPECT_FALSE(arena.lookup_text(kNoString).has_value());
  EXPECT_FALSE(arena.lookup_text(2).has_value());
  // Colour keys start at 0, so 0 is no reserved "none" value: it is an error until a first colour
  // is interned.
  EXPECT_FALSE(arena.lookup_color(0).has_value());
  EXPECT_FALSE(arena.lookup_dash(0).has_value());
  EXPECT_EQ(arena.lookup_text(2).error().kind(), PdfError::Kind::InvalidArgument);
#ifdef NDEBUG
  // The unchecked lookups give empty values in release builds (debug builds stop).
  EXPECT_EQ(arena.resolve(7), "");
  EXPECT_TRUE(arena.color(7).empty());
#endif
}

TEST(PageArenaTest, ContextAndArenaAnswerAlike) {
  // The context works on the arena's own tables, so a text interned through either gets the same
  // key from both.
  PageArena arena;
  ArenaContext context = arena.context();
  const StringId id = *context.intern("DeviceRGB");
  EXPECT_EQ(*arena.intern("DeviceRGB"), id);
  const ArenaLookup& by_arena = arena;
  const ArenaLookup& by_context = context;
  EXPECT_EQ(by_arena.resolve(id), by_context.resolve(id));
  const ColorId color = *context.intern_color(std::vector<double>{0.25});
  EXPECT_EQ(components(by_arena, color), components(by_context, color));
}

TEST(PageArenaTest, ResetKeepsTheMostRecentBlockOnly) {
  PageArena arena;
  BumpStorage& bump = arena.bump();
  const auto page = [&] {
    // One page takes 100 * 4096 = 409,600 bytes.
    for (int i = 0; i < 100; ++i) (void)bump.allocate(4096, 8);  // several blocks' worth
  };
  page();
  const std::size_t first = bump.bytes_reserved();
  arena.reset();
  EXPECT_LT(bump.bytes_reserved(), first);  // only the most recent block is left
  // The block left by the first reset may be too small for a whole page. This second page makes
  // the storage grow further, and the next reset keeps that larger block.
  page();
  arena.reset();
  const std::size_t kept = bump.bytes_reserved();
  // From the second page on, a page of the same size fits in the block kept.
  page();
  EXPECT_EQ(bump.bytes_reserved(), kept);
  // The third page reserved nothing more, so the kept block must hold all 409,600 bytes.
  EXPECT_GE(kept, std::size_t{100} * 4096);
}

TEST(BumpStorageTest, ResetLetsGoOfWhatAHugePageNeeded) {
  BumpStorage bump;
  (void)bump.allocate(std::size_t{40} << 20, 8);  // one page's records, far beyond the usual
  ASSERT_GE(bump.bytes_reserved(), std::size_t{40} << 20);
  // Keeping the most recent block has an upper limit: a block of 40 MiB is freed too, so one huge
  // page does not pin its memory for the pages after it.
  bump.reset();
  EXPECT_EQ(bump.bytes_reserved(), 0u);
  // Still usable, and an ordinary page's block is kept as before.
  (void)bump.allocate(4096, 8);
  const std::size_t ordinary = bump.bytes_reserved();
  bump.reset();
  EXPECT_EQ(bump.bytes_reserved(), ordinary);
  EXPECT_NE(bump.allocate(16, 8), nullptr);
}

TEST(BumpStorageTest, AlignsEveryAllocation) {
  BumpStorage bump;
  // The 3-byte allocation before each request leaves the position unaligned, so a correct address
  // has to come from padding and not from luck.
  for (std::size_t align : {1, 2, 4, 8, 16, 64}) {
    (void)bump.allocate(3, 1);
    void* p = bump.allocate(5, align);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
  }
  // A request larger than any block gets a block of its own.
  void* big = bump.allocate(std::size_t{1} << 20, 8);
  std::memset(big, 0, std::size_t{1} << 20);
  // Rounding this size up to a multiple of 8 would wrap past SIZE_MAX to a tiny number. The
  // request must throw instead of returning a block that is far too small.
  EXPECT_THROW((void)bump.allocate(SIZE_MAX - 4, 8), std::bad_alloc);
}

// A thousand values force the list to grow several times, and each growth must carry over the
// values already stored.
TEST(BumpListTest, GrowsKeepingItsValues) {
  BumpStorage bump;
  BumpList<int> list(bump);
  EXPECT_TRUE(list.empty());
  for (int i = 0; i < 1000; ++i) list.push_back(i);
  ASSERT_EQ(list.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(list.span()[i], i);
  const std::span<const int> copy = bump.copy<int>(list.span());
  EXPECT_EQ(copy[999], 999);
}

}  // namespace
}  // namespace kordune
