// Operators and their operands run without heap allocation once the interpreter's buffers have
// grown: the count of allocations of a run does not depend on how many operators it holds
// (content that paints its paths, so that the path itself does not grow). Saving the graphics
// state shares its dash array, names and colours, so a save allocates nothing either, whatever
// they hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"
#include "support/pdf_builder.h"
#include "support/replaced_allocation.h"

namespace {
long g_allocations = 0;
std::size_t g_allocated_bytes = 0;
}  // namespace

// Counts every allocation of the test binary; none fails.
bool allow_allocation(std::size_t size, bool) {
  ++g_allocations;
  g_allocated_bytes += size;
  return true;
}

namespace kordune {
namespace {

struct Allocated {
  long count = 0;
  std::size_t bytes = 0;
  friend bool operator==(const Allocated&, const Allocated&) = default;
};

std::vector<std::vector<std::uint8_t>> streams_of(const std::string& content) {
  std::vector<std::vector<std::uint8_t>> streams(1);
  streams[0].assign(content.begin(), content.end());
  return streams;
}

// The allocations of running `unit` `repeats` times, after `prefix` has set up the state.
Allocated allocated_for(const std::string& prefix, const std::string& unit, int repeats) {
  std::string content;
  for (int k = 0; k < repeats; ++k) content += unit;
  auto streams = streams_of(content);
  PDFResourceManager manager(true);
  PDFDevice device;
  PDFPageInterpreter<PDFDevice> interp(manager, device);
  interp.init_state(Matrix::identity());
  interp.execute(streams_of(prefix));
  const Allocated before{g_allocations, g_allocated_bytes};
  interp.execute(std::move(streams));
  return {g_allocations - before.count, g_allocated_bytes - before.bytes};
}

long allocations_for(const std::string& unit, int repeats) {
  return allocated_for("", unit, repeats).count;
}

TEST(InterpreterAllocationTest, GraphicsStateAndPathOperatorsAllocateNothingPerOperator) {
  const std::string units[] = {
      "q 1 0 0 1 5 5 cm 0.5 w 1 J 2 j 10 M 0 0 m 10 10 l 1 2 3 4 5 6 c h S Q\n",
      "0 0 10 10 re f 1 1 m 2 2 3 3 v 4 4 5 5 y b* /GS0 gs 0 0 m W n\n",
      "q q q 0 3 -3 0 0 0 cm Q Q Q 1 2 unknownop 3 4 5 6 7 8 9 m n\n",
  };
  for (const std::string& unit : units) {
    EXPECT_EQ(allocations_for(unit, 1000), allocations_for(unit, 10)) << unit;
  }
}

// The prefixes give the state a large part of each kind a save could copy.
std::string dash_of(int numbers) {
  std::string out = "[";
  for (int k = 0; k < numbers; ++k) out += "3 ";
  return out + "] 0 d ";
}

TEST(InterpreterAllocationTest, SavesAllocateNothingWhateverTheStateHolds) {
  const std::string long_name(20000, 'N');
  const std::string prefixes[] = {
      dash_of(20000),
      "/" + long_name + " 12 Tf ",
      "/" + long_name + " ri ",
      "/Pattern cs /" + long_name + " scn ",
      "/Pattern CS 0.5 /" + long_name + " SCN ",
  };
  for (const std::string& prefix : prefixes) {
    const std::string what = prefix.substr(0, 12);
    // Balanced pairs: a run of a thousand allocates what a run of ten does.
    EXPECT_EQ(allocated_for(prefix, "q Q ", 1000), allocated_for(prefix, "q Q ", 10)) << what;
    // Nested saves: what the stack of saved states allocates does not depend on the part's size.
    EXPECT_EQ(allocated_for(prefix, "q ", 500), allocated_for("", "q ", 500)) << what;
  }
}

// A hostile page: a dash array of N numbers, then N "q Q" pairs. Doubling N about
// doubles the bytes allocated for the page; copying the dash on every save made it fourfold.
TEST(InterpreterAllocationTest, DashThenManySavesCostsLinearTime) {
  auto page_bytes = [](int n) {
    std::string content = dash_of(n);
    for (int k = 0; k < n; ++k) content += "q Q ";
    content += "\nBT /F1 12 Tf 72 720 Td (marker) Tj ET\n";
    const std::string pdf =
        testing::PdfBuilder()
            .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>")
            .stream(4, "/Filter /FlateDecode", testing::deflate_text(content))
            .build("/Root 1 0 R");
    auto doc = PDFDocument::new_with_cache(testing::to_bytes(pdf), "", 0);
    EXPECT_TRUE(doc.has_value());
    auto page = PDFPage::get_page_by_index(**doc, 0);
    EXPECT_TRUE(page.has_value());
    PDFResourceManager manager(true);
    PDFDevice device;
    PDFPageInterpreter<PDFDevice> interp(manager, device);
    const std::size_t before = g_allocated_bytes;
    interp.process_page(*page, doc->get());
    return g_allocated_bytes - before;
  };
  const std::size_t small = page_bytes(4000);
  const std::size_t large = page_bytes(8000);
  EXPECT_LT(static_cast<double>(large), 2.5 * static_cast<double>(small))
      << small << " bytes for 4000, " << large << " for 8000";
}

}  // namespace
}  // namespace kordune
