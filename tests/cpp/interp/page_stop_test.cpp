// A page whose work is told to stop while it runs: the operator loop, forms included, ends
// within a poll interval of the flag being set, the page fails as stopped and the device gets
// no end of page; without the flag set, the same page runs to its end.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"
#include "core/utils/stop_flag.h"
#include "support/pdf_builder.h"

namespace kordune {
namespace {

// Counts the paths painted, and sets the flag when the count reaches `stop_at` (0: never).
class StoppingDevice : public PDFDevice {
 public:
  void paint_path(const PDFGraphicState&, bool, bool, bool, std::span<const PathSegment>) {
    if (++painted == stop_at) flag.store(true);
  }
  void end_page(std::uint32_t) { ended = true; }

  std::atomic<bool> flag{false};
  std::size_t stop_at = 0;
  std::size_t painted = 0;
  bool ended = false;
};

std::string repeated(std::string_view text, std::size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

constexpr std::string_view kStroke = "0 0 m 1 1 l S\n";
// Fewer than the form runs an interpreter allows.
constexpr std::size_t kPaths = 50000;

struct Case {
  const char* name;
  std::string content;      // the page's content stream
  std::string form;         // the content of form /Fm0 (object 5)
  std::size_t tokens_per_path;
};

std::vector<Case> stop_cases() {
  return {
      {"page content", repeated(kStroke, kPaths), "", 7},
      {"one form drawing every path", "/Fm0 Do", repeated(kStroke, kPaths), 7},
      // Each form run is shorter than a poll interval: the count runs on across runs.
      {"a short form run again and again", repeated("/Fm0 Do\n", kPaths), std::string(kStroke),
       9},
  };
}

PDFDocument::Ptr open_page(const Case& c) {
  const std::string pdf =
      testing::PdfBuilder()
          .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
          .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
          .object(3,
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
                  "/Resources << /XObject << /Fm0 5 0 R >> >> /Contents 4 0 R >>")
          .stream(4, "", c.content)
          .stream(5, "/Subtype /Form /BBox [0 0 10 10]", c.form)
          .build("/Root 1 0 R");
  auto opened = PDFDocument::new_with_cache(testing::to_bytes(pdf), "", 64);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

struct PageOutcome {
  Result<void> result;
  std::size_t painted;
  bool ended;
};

// Runs the page with the device's flag installed as this thread's stop flag (or none).
PageOutcome run_page(const Case& c, std::size_t stop_at, bool install) {
  PDFDocument::Ptr doc = open_page(c);
  if (!doc) return {fail(PdfError::not_initialized()), 0, false};
  auto page = PDFPage::get_page_by_index(*doc, 0);
  EXPECT_TRUE(page.has_value());
  StoppingDevice device;
  device.stop_at = stop_at;
  StopFlagScope scope(install ? &device.flag : nullptr);
  PDFResourceManager manager(true);
  PDFPageInterpreter<StoppingDevice> interp(manager, device);
  Result<void> result = interp.process_page(*page, doc.get());
  return {std::move(result), device.painted, device.ended};
}

TEST(PageStopTest, StoppedPageEndsWithinAPollIntervalAndFailsAsStopped) {
  constexpr std::size_t kStopAt = 1000;
  for (const Case& c : stop_cases()) {
    SCOPED_TRACE(c.name);
    const PageOutcome run = run_page(c, kStopAt, true);
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error(), page_stopped_error());
    EXPECT_FALSE(run.ended);
    EXPECT_GE(run.painted, kStopAt);
    // The paths painted after the flag was set fit in one poll interval of tokens.
    EXPECT_LE(run.painted - kStopAt, kStopPollInterval / c.tokens_per_path + 1);
  }
}

TEST(PageStopTest, PageRunsToItsEndUnlessItsFlagIsSet) {
  struct Variant {
    const char* name;
    std::size_t stop_at;
    bool install;
  };
  // A flag that is set, but not installed on the thread, stops nothing either.
  const Variant variants[] = {{"flag installed, never set", 0, true},
                              {"flag set, not installed", 1000, false}};
  for (const Case& c : stop_cases()) {
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(c.name) + ", " + v.name);
      const PageOutcome run = run_page(c, v.stop_at, v.install);
      EXPECT_TRUE(run.result.has_value());
      EXPECT_TRUE(run.ended);
      EXPECT_EQ(run.painted, kPaths);
    }
  }
}

TEST(PageStopTest, PollReadsTheFlagEveryIntervalAndStaysStopped) {
  std::atomic<bool> flag{false};
  StopPoll poll(&flag);
  for (std::uint32_t i = 0; i < kStopPollInterval; ++i) ASSERT_FALSE(poll.step());
  // Set just after a read: seen at the next one, a whole interval later.
  flag.store(true);
  for (std::uint32_t i = 1; i < kStopPollInterval; ++i) ASSERT_FALSE(poll.step());
  EXPECT_TRUE(poll.step());
  // Once seen, every step says so, whatever the flag now holds.
  flag.store(false);
  EXPECT_TRUE(poll.step());
  EXPECT_TRUE(poll.stopped());
  // No flag: never stopped.
  StopPoll none(nullptr);
  for (std::uint32_t i = 0; i < 2 * kStopPollInterval; ++i) ASSERT_FALSE(none.step());
}

}  // namespace
}  // namespace kordune
