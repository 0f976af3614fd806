// A child forked while threads of its parent read a document reads it too: the locks of the
// document a parent thread held are free in the child, and what a parent thread was decoding
// is decoded anew.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/document/object_stream_cache.h"
#include "core/document/object_stream_reader.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"
#include "support/forked_child.h"

namespace kordune {

struct DocumentLocksForTests {
  static ForkSafeMutex& object_stream_cache(const PDFDocument& doc) {
    return doc.objstm_cache_->mutex_;
  }
  static ForkSafeMutex& object_stream_index(const PDFDocument& doc) {
    return doc.objstm_index_mutex_;
  }
  static ForkSafeMutex& failed_lookups(const PDFDocument& doc) { return doc.failed_lookups_mutex_; }
};

namespace {

using namespace std::chrono_literals;
using testing::forked_exit_code;
using testing::LockHeldAtFork;
using testing::open_doc;
using testing::PdfBuilder;
using testing::XRefStreamOptions;

constexpr std::uint32_t kFirstMember = 100;
constexpr std::uint32_t kMembers = 20;

// Members 100..119 in deflated object stream 10, long enough to be decoded in several steps.
std::string members_pdf() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::uint32_t i = 0; i < kMembers; ++i) {
    b.stream_member(10, kFirstMember + i,
                    fmt::format("<< /Index {} /Text ({}) >>", i, std::string(4000 * i, 'a' + i % 26)));
  }
  XRefStreamOptions options;
  options.flate = true;
  return b.build_with_xref_stream("/Root 1 0 R", options);
}

// Each member as read from a document of its own.
std::vector<PDFDocument::SharedObject> expected_members(const std::string& pdf) {
  auto doc = open_doc(pdf);
  std::vector<PDFDocument::SharedObject> members;
  for (std::uint32_t i = 0; i < kMembers; ++i) {
    auto member = doc->getobj_shared(kFirstMember + i);
    EXPECT_TRUE(member) << i;
    members.push_back(member ? *member : nullptr);
  }
  return members;
}

// The exit code of a child that reads every member through `read`: 0 when each is as expected.
template <class Read>
int child_reading_members(const std::vector<PDFDocument::SharedObject>& expected, Read read) {
  return forked_exit_code([&] {
    for (std::uint32_t i = 0; i < kMembers; ++i) {
      std::optional<PDFObject> member = read(kFirstMember + i);
      if (!member || expected[i] == nullptr || !(*member == *expected[i])) return 1;
    }
    return 0;
  });
}

// Pauses the first read of an object stream (as a slow decoding would), once armed.
std::atomic<int> g_pauses{0};
std::atomic<bool> g_paused{false};
std::atomic<bool> g_resume{false};

void pause_once() noexcept {
  if (g_pauses.fetch_sub(1) <= 0) return;
  g_paused = true;
  while (!g_resume) std::this_thread::sleep_for(1ms);
}

struct PausedRead {
  PausedRead() {
    g_pauses = 1;
    g_paused = false;
    g_resume = false;
    ObjectStreamReader::while_reading_for_tests = &pause_once;
  }
  ~PausedRead() {
    g_resume = true;
    ObjectStreamReader::while_reading_for_tests = nullptr;
  }
};

TEST(ForkDuringReadTest, ChildReadsTheStreamAParentThreadIsReading) {
  const std::string pdf = members_pdf();
  const std::vector<PDFDocument::SharedObject> expected = expected_members(pdf);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  PausedRead paused;
  const std::uint32_t last = kFirstMember + kMembers - 1;
  Result<PDFDocument::SharedObject> read_by_thread = fail(PdfError::object_not_found(last));
  std::thread reader([&] { read_by_thread = doc->getobj_shared(last); });
  while (!g_paused) std::this_thread::sleep_for(1ms);
  const int status = child_reading_members(expected, [&](std::uint32_t objid) {
    auto member = doc->getobj_shared(objid);
    return member ? std::optional<PDFObject>(**member) : std::nullopt;
  });
  g_resume = true;
  reader.join();
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(read_by_thread);
  EXPECT_TRUE(**read_by_thread == *expected.back());
}

struct HeldLock {
  const char* name;
  ForkSafeMutex& (*mutex)(const PDFDocument&);
};

void PrintTo(const HeldLock& lock, std::ostream* out) { *out << lock.name; }

class ForkWhileLockedTest : public ::testing::TestWithParam<HeldLock> {};

// A lookup of a member and the lookup through the index of every object stream take each of the
// locks between them: the remembered failed lookups', the index's, the cache of object streams'.
TEST_P(ForkWhileLockedTest, ChildTakesTheLockAParentThreadHeldAtTheFork) {
  const std::string pdf = members_pdf();
  const std::vector<PDFDocument::SharedObject> expected = expected_members(pdf);
  auto doc = open_doc(pdf);
  ASSERT_TRUE(doc);
  ForkSafeMutex& mutex = GetParam().mutex(*doc);
  LockHeldAtFork held([&] { mutex.lock(); }, [&] { mutex.unlock(); });
  const int status = child_reading_members(expected, [&](std::uint32_t objid) {
    auto looked_up = doc->getobj_shared(objid);
    auto member = doc->find_obj_in_objstms(objid);
    return member && looked_up ? *member : std::nullopt;
  });
  held.retake();
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, ForkWhileLockedTest,
    ::testing::Values(HeldLock{"ObjectStreamCache", &DocumentLocksForTests::object_stream_cache},
                      HeldLock{"ObjectStreamIndex", &DocumentLocksForTests::object_stream_index},
                      HeldLock{"FailedLookups", &DocumentLocksForTests::failed_lookups}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kordune
