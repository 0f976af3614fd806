// The scan that rebuilds a file's cross-reference data never reads less than the plainest
// reading: every object whose header begins a line, whose value parses and whose "endobj" comes
// before the next such header is an object a lookup of the scan finds, unless it lies in the
// data of a stream whose /Length lands on its "endstream", or in a file held in the data of
// another ("%PDF-" to its "%%EOF", whatever that stream's /Length says), or the scan keeps
// another object of its number. Checked on damaged copies of the test files, made with a fixed seed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/object_header_scan.h"
#include "document/document_test_util.h"
#include "support/damage_originals.h"
#include "support/line_start_reading.h"
#include "support/pdf_mutations.h"

namespace kordune {
namespace {

using testing::span_of;

// The objects of the plain reading that the scan loses, one line each.
std::vector<std::string> objects_lost(const std::string& file) {
  const ObjectHeaderScan scan(span_of(file));
  const testing::LineStartReading plain = testing::read_line_starts(span_of(file));
  std::vector<std::string> lost;
  for (const testing::WholeObject& object : plain.objects) {
    if (scan.find(object.objid) != nullptr || plain.in_landed_data(object.start) ||
        plain.in_held_file(object.start)) {
      continue;
    }
    lost.push_back(fmt::format("object {} at {}", object.objid, object.start));
  }
  return lost;
}

TEST(ScanKeepsWholeObjectsTest, StreamsThatLostTheirEndTakeNoWholeObject) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"capitals, stray endstream glued", testing::two_open_streams(false)},
      {"capitals, stray endstream on a line", testing::two_open_streams(true)},
      {"streamlined, broken dictionary", testing::streamlined(false)},
      {"streamlined, sound dictionary", testing::streamlined(true)},
      {"an attached file", testing::attached_file()},
  };
  for (const Case& c : cases) {
    ASSERT_GT(testing::read_line_starts(span_of(c.file)).objects.size(), 5u) << c.name;
    EXPECT_EQ(objects_lost(c.file), std::vector<std::string>{}) << c.name;
  }
}

TEST(ScanKeepsWholeObjectsTest, DamagedCopiesKeepEveryWholeObject) {
  constexpr int kCopiesPerFile = 30;
  testing::PdfMutator mutator(0x6b6f7264756e65);
  for (const auto& [name, original] : testing::damage_originals()) {
    ASSERT_FALSE(original.empty()) << name;
    EXPECT_EQ(objects_lost(original), std::vector<std::string>{}) << name;
    for (int copy = 0; copy < kCopiesPerFile; ++copy) {
      const std::string damaged = mutator.mutate(original);
      const std::vector<std::string> lost = objects_lost(damaged);
      if (lost.empty()) continue;
      std::string damages;
      for (const std::string& d : mutator.last_damages()) damages += "\n  " + d;
      ADD_FAILURE() << name << " copy " << copy << " loses " << lost.front() << " and "
                    << lost.size() - 1 << " more, after:" << damages;
    }
  }
}

}  // namespace
}  // namespace kordune
