// Running out of memory inside a page job: whichever allocation fails, the job
// reports the interpreter's error "out of memory while processing the page", or lets
// std::bad_alloc escape from its set-up outside the interpreter (which the drivers' workers turn
// into the same error). It never hands on the device's partial state: "No result available",
// "table collector produced no result", or a page without edges that the table road skips.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "api/table_fixtures.h"
#include "core/api/page_edge_probe.h"
#include "core/api/page_processing.h"
#include "core/api/table_page_job.h"
#include "core/interp/page_out_of_memory.h"
#include "support/replaced_allocation.h"

namespace {
// 0: allocations succeed; n > 0: the n-th allocation from now fails, and only that one.
std::atomic<long> g_fail_countdown{0};
}  // namespace

// Only the throwing forms fail: the library asks the nothrow form for the temporary buffers of
// its stable sorts and merges, which fall back to working in place.
bool allow_allocation(std::size_t, bool nothrow) {
  return nothrow || g_fail_countdown.load(std::memory_order_relaxed) <= 0 ||
         g_fail_countdown.fetch_sub(1, std::memory_order_relaxed) != 1;
}

namespace kordune {
namespace {

using api_test::letter_geometry;
using api_test::open_bytes;
using api_test::table_pages_pdf;

// Text, and a rule that makes the page one with edges.
constexpr const char* kContent =
    "BT /F1 10 Tf 72 720 Td (Hello world) Tj 0 -14 Td (again) Tj ET 0.5 w 72 700 m 372 700 l S";

struct Outcomes {
  int succeeded = 0;
  int out_of_memory = 0;  // the page job's error
  int thrown = 0;         // std::bad_alloc from the set-up around the interpreter
};

// Runs `job` (returning a Result) once with each of its allocations failing in turn, until a
// run makes fewer allocations than the one to fail.
template <class Job>
Outcomes run_with_each_allocation_failing(const Job& job) {
  Outcomes outcomes;
  for (long n = 1;; ++n) {
    g_fail_countdown.store(n);
    std::optional<std::string> error;
    bool thrown = false;
    try {
      auto result = job();
      if (!result) error = result.error().message();
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    if (g_fail_countdown.exchange(0) > 0) {
      // No allocation failed: the job's ordinary result.
      EXPECT_FALSE(error.has_value()) << *error;
      EXPECT_FALSE(thrown);
      return outcomes;
    }
    if (error) {
      EXPECT_EQ(*error, std::string("decode error: ") + kPageOutOfMemoryText) << "allocation " << n;
      ++outcomes.out_of_memory;
    } else if (thrown) {
      ++outcomes.thrown;
    } else {
      ++outcomes.succeeded;
    }
  }
}

class PageJobAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = open_bytes(table_pages_pdf({{kContent, ""}}));
    ASSERT_TRUE(doc_);
    auto page = PDFPage::get_page_by_index(*doc_, 0);
    ASSERT_TRUE(page.has_value());
    page_ = std::move(*page);
  }

  PDFDocument::Ptr doc_;
  PDFPage page_;
  PageArena arena_;
};

TEST_F(PageJobAllocationTest, LayoutRoad) {
  const auto job = [&] {
    return run_page_job(arena_, page_, 0, LAParams(), true, doc_.get());
  };
  ASSERT_TRUE(job().has_value());  // tables built on first use are in place
  const Outcomes outcomes = run_with_each_allocation_failing(job);
  EXPECT_GT(outcomes.out_of_memory, 0);
  EXPECT_EQ(outcomes.succeeded, 0);  // no lost allocation passes for a whole page
}

TEST_F(PageJobAllocationTest, TableRoadAndEdgeProbe) {
  table::TableSettings settings;
  const auto job = [&] {
    return run_table_page_job(arena_, page_, 0, letter_geometry(), settings, LAParams(), true,
                              doc_.get(), /*probe=*/true);
  };
  ASSERT_TRUE(job().has_value());
  const Outcomes tables = run_with_each_allocation_failing(job);
  EXPECT_GT(tables.out_of_memory, 0);
  EXPECT_EQ(tables.succeeded, 0);

  const auto probe = [&] { return page_has_edges(page_, doc_.get(), true); };
  ASSERT_EQ(probe().value_or(false), true);
  const Outcomes probes = run_with_each_allocation_failing(probe);
  EXPECT_GT(probes.out_of_memory, 0);
  EXPECT_EQ(probes.succeeded, 0);
}

}  // namespace
}  // namespace kordune
