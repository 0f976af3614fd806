// A value built once per process: concurrent first users share one build, a failed build is
// tried again, and a child forked while a thread of its parent builds the value builds it
// itself (a function-local static would leave that child waiting for ever).
#include "core/utils/built_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/forked_child.h"

namespace kordune {
namespace {

using namespace std::chrono_literals;
using testing::forked_exit_code;

std::atomic<int> g_builds{0};

TEST(BuiltOnceTest, ConcurrentFirstUsersShareOneBuild) {
  static constinit BuiltOnce<const std::string> value("shared text");
  g_builds = 0;
  std::atomic<bool> go{false};
  std::vector<const std::string*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &value.get([] {
        ++g_builds;
        std::this_thread::sleep_for(20ms);  // the others come meanwhile, and wait
        return new std::string("built");
      });
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(g_builds, 1);
  for (const std::string* text : seen) {
    ASSERT_EQ(text, seen[0]);
    EXPECT_EQ(*text, "built");
  }
}

TEST(BuiltOnceTest, AFailedBuildIsTriedAgainByTheNextUse) {
  static constinit BuiltOnce<int> value("failing value");
  EXPECT_THROW(value.get([]() -> int* { throw std::runtime_error("no"); }), std::runtime_error);
  EXPECT_EQ(value.get([] { return new int(7); }), 7);
  EXPECT_EQ(value.get([] { return new int(8); }), 7);
}

std::atomic<bool> g_building{false};
std::atomic<bool> g_resume{false};

TEST(BuiltOnceTest, AChildForkedDuringABuildBuildsTheValueItself) {
  static constinit BuiltOnce<const std::string> value("slow text");
  g_building = false;
  g_resume = false;
  const std::string* in_parent = nullptr;
  std::thread builder([&] {
    in_parent = &value.get([] {
      g_building = true;
      while (!g_resume) std::this_thread::sleep_for(1ms);
      return new std::string("from the parent's thread");
    });
  });
  while (!g_building) std::this_thread::sleep_for(1ms);
  // The parent's builder is still at work: the child builds its own, at once.
  const int status = forked_exit_code([] {
    const std::string& text = value.get([] { return new std::string("from the child"); });
    return text == "from the child" ? 0 : 1;
  });
  g_resume = true;
  builder.join();
  EXPECT_EQ(status, 0);
  ASSERT_NE(in_parent, nullptr);
  EXPECT_EQ(*in_parent, "from the parent's thread");
  // The parent's value stays, for every later use there and in later children.
  EXPECT_EQ(&value.get([] { return new std::string("again"); }), in_parent);
  EXPECT_EQ(forked_exit_code([&] {
              return &value.get([] { return new std::string("again"); }) == in_parent ? 0 : 1;
            }),
            0);
}

std::atomic<int> g_hooked{0};

TEST(BuiltOnceTest, TheTestHookSeesTheNameOfEachBuild) {
  static constinit BuiltOnce<int> value("watched value");
  g_hooked = 0;
  BuiltOnceCell::while_building_for_tests = [](const char* name) noexcept {
    if (std::strcmp(name, "watched value") == 0) ++g_hooked;
  };
  value.get([] { return new int(1); });
  value.get([] { return new int(2); });
  BuiltOnceCell::while_building_for_tests = nullptr;
  EXPECT_EQ(g_hooked, 1);
  EXPECT_STREQ(value.name(), "watched value");
}

}  // namespace
}  // namespace kordune
