/*
 * Checks that font ids count up from 1 in call order, and that with caching on a repeated object
 * number gets its first id back. Table rows run through one parameterized test, each on a fresh
 * manager, because an id depends on every earlier call to that manager; a separate test compares
 * two managers.
 */
#include "core/interp/resource_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kordune {
namespace {

using Calls = std::vector<std::optional<std::uint64_t>>;

// The dictionary is empty in every call, so only the object number can tell two fonts apart.
std::vector<std::uint64_t> ids_for(PDFResourceManager& manager, const Calls& calls) {
  std::vector<std::uint64_t> ids;
  for (const auto& objid : calls) ids.push_back(manager.get_font(objid, Dict{}));
  return ids;
}

struct FontIdCase {
  // Becomes the test name's suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  bool caching;
  Calls calls;
  // One id per entry of calls, in the same order.
  std::vector<std::uint64_t> expected;
};

class ResourceManagerTest : public ::testing::TestWithParam<FontIdCase> {};

TEST_P(ResourceManagerTest, HandsOutIds) {
  const FontIdCase& c = GetParam();
  PDFResourceManager manager = PDFResourceManager::with_caching(c.caching);
  EXPECT_EQ(manager.caching_enabled(), c.caching);
  EXPECT_EQ(ids_for(manager, c.calls), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceManagerTest,
    ::testing::Values(
        FontIdCase{"CachingReusesIdOfSameObject", true, {12, 30, 12}, {1, 2, 1}},
        FontIdCase{"NoCachingAlwaysNewId", false, {12, 30, 12}, {1, 2, 3}},
        FontIdCase{"NoObjectNumberNeverCached", true, {std::nullopt, std::nullopt}, {1, 2}},
        // A call without a number records nothing: 7 still gets its own id afterwards, and
        // the numberless call in between does not disturb the cached one.
        FontIdCase{"NumberlessCallBetweenCachedOnes", true, {7, std::nullopt, 7}, {1, 2, 1}},
        FontIdCase{"ZeroIsAnObjectNumberLikeAnyOther", true, {0, 0}, {1, 1}},
        FontIdCase{"LargestObjectNumber", true, {UINT64_MAX, 1, UINT64_MAX}, {1, 2, 1}}),
    [](const auto& info) { return info.param.name; });

// The second manager sees the objects in reverse: a shared cache would give 2 for object 6, a
// shared counter 3.
TEST(ResourceManagerTest, ManagersCountIndependently) {
  PDFResourceManager first(true);
  PDFResourceManager second(true);
  EXPECT_EQ(first.get_font(5, Dict{}), 1u);
  EXPECT_EQ(first.get_font(6, Dict{}), 2u);
  EXPECT_EQ(second.get_font(6, Dict{}), 1u);
  EXPECT_EQ(second.get_font(5, Dict{}), 2u);
}

}  // namespace
}  // namespace kordune
