/*
 * Checks how a Color flattens into its numeric components, what a copied uncoloured pattern shares
 * with its source, and what the table of predefined colour spaces holds. The first test feeds a
 * table of cases to to_vec, the second compares the addresses and identities of shared parts
 * before it replaces the copy, and the last looks names up in the table. The tests share no state
 * of their own.
 */
#include "core/model/color.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/model/color_space.h"

namespace kordune {
namespace {

// An uncoloured pattern yields the components of its base, followed through nesting: "outer" over
// "inner" over gray 0.5 gives {0.5}. A coloured pattern has no components, so an uncoloured one
// over it is empty too. Values pass through unclamped, as with {-1, 2, 300}.
TEST(ColorTest, ToVec) {
  struct Case {
    const char* name;
    Color color;
    std::vector<double> components;
  } cases[] = {
      {"default", Color(), {0.0}},
      {"gray", Color::gray(0.5), {0.5}},
      {"rgb", Color::rgb(0.1, 0.2, 0.3), {0.1, 0.2, 0.3}},
      {"cmyk", Color::cmyk(0, 0, 0, 1), {0, 0, 0, 1}},
      {"unclamped", Color::rgb(-1, 2, 300), {-1, 2, 300}},
      {"coloured pattern", Color::pattern_colored("P0"), {}},
      {"uncoloured over cmyk", Color::pattern_uncolored(Color::cmyk(0, 0, 0, 1), "P1"),
       {0, 0, 0, 1}},
      {"nested uncoloured",
       Color::pattern_uncolored(Color::pattern_uncolored(Color::gray(0.5), "inner"), "outer"),
       {0.5}},
      {"uncoloured over coloured",
       Color::pattern_uncolored(Color::pattern_colored("P2"), "P3"),
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.color.to_vec(), c.components) << c.name;
  }
}

// Copies share an uncoloured pattern's base and name, which are never changed in
// place; changing a copy means giving it a new colour.
TEST(ColorTest, CopyOfUncolouredPatternSharesItsBase) {
  Color original = Color::pattern_uncolored(Color::rgb(1, 0, 0), "P0");
  Color copy = original;
  const auto* a = original.get_if<Color::PatternUncolored>();
  const auto* b = copy.get_if<Color::PatternUncolored>();
  // Both pointers are dereferenced below, so the test stops here if either colour is not an
  // uncoloured pattern.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->base.get(), b->base.get());
  EXPECT_EQ(a->name.identity(), b->name.identity());
  EXPECT_EQ(copy, original);
  copy = Color::pattern_uncolored(Color::gray(1), "P0");
  EXPECT_EQ(original.to_vec(), (std::vector<double>{1, 0, 0}));
  EXPECT_NE(copy, original);
  // Equal values compare equal whether or not they share storage.
  EXPECT_EQ(Color::pattern_uncolored(Color::rgb(1, 0, 0), "P0"), original);
}

TEST(ColorTest, PredefinedColorSpaces) {
  const std::pair<const char*, std::size_t> known[] = {
      {"DeviceGray", 1}, {"CalRGB", 3},     {"CalGray", 1}, {"Lab", 3},     {"DeviceRGB", 3},
      {"DeviceCMYK", 4}, {"Separation", 1}, {"Indexed", 1}, {"Pattern", 1},
  };
  // Comparing the sizes makes an entry added to the table without a row here fail the test.
  EXPECT_EQ(PREDEFINED_COLORSPACE().size(), std::size(known));
  for (const auto& [name, n] : known) {
    const PDFColorSpace* cs = lookup_predefined_colorspace(name);
    ASSERT_NE(cs, nullptr) << name;
    EXPECT_EQ(cs->name, name);
    EXPECT_EQ(cs->ncomponents, n) << name;
  }
  // Lookup matches the whole name exactly: a change of case or a trailing space gives null.
  for (const char* absent : {"DeviceN", "devicegray", "ICCBased", "", "DeviceGray "}) {
    EXPECT_EQ(lookup_predefined_colorspace(absent), nullptr) << absent;
  }
  EXPECT_EQ(&PREDEFINED_COLORSPACE(), &PREDEFINED_COLORSPACE());
}

}  // namespace
}  // namespace kordune
