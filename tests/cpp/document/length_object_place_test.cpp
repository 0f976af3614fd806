// Which object gives a stream's /Length by reference when the file is scanned: the object right
// after the stream's data, or one before the stream. One further on (another stream's, or an
// attached file's object of that number) decides nothing, whatever its value lands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/landed_streams.h"
#include "core/document/object_header_scan.h"
#include "core/document/white_space_runs.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::span_of;

// Stream 20's data show a line "endstream endobj 7 0 obj (in data) endobj": with a length that
// lands on the stream's own "endstream" that object is data; with none, the keywords end the
// data before it and object 7 is found.
const std::string kData =
    "BT (first) Tj ET\nendstream\nendobj\n7 0 obj\n(in data)\nendobj\nBT (second) Tj ET";

std::string object(int number, const std::string& body) {
  return std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
}

std::string stream_20() {
  return object(20, "<< /Length 30 0 R >>\nstream\n" + kData + "\nendstream");
}

TEST(LengthObjectPlaceTest, OnlyTheObjectRightAfterTheDataOrOneBeforeTheStreamCounts) {
  const std::string whole = std::to_string(kData.size());
  const std::string inside = std::to_string(kData.find("\nendstream"));
  const struct {
    const char* name;
    std::string body;  // after the file's header
    bool data_whole;
  } cases[] = {
      {"right after", stream_20() + object(30, whole), true},
      {"before", object(30, whole) + stream_20(), true},
      {"right after, a later one lands inside",
       stream_20() + object(30, whole) + object(31, "<< >>") + object(30, inside), true},
      {"before, a later one lands inside",
       object(30, whole) + stream_20() + object(31, "<< >>") + object(30, inside), true},
      {"only a later one, landing inside", stream_20() + object(31, "<< >>") + object(30, inside),
       false},
      {"only a later one, landing on the end", stream_20() + object(31, "<< >>") + object(30, whole),
       false},
  };
  for (const auto& c : cases) {
    const std::string file = "%PDF-1.4\n" + c.body;
    const ObjectHeaderScan scan(span_of(file));
    const std::size_t second = file.find("(second)");
    EXPECT_EQ(scan.in_stream_data(second), c.data_whole) << c.name;
    EXPECT_EQ(scan.find(7) == nullptr, c.data_whole) << c.name;
    EXPECT_NE(scan.find(30), nullptr) << c.name;
  }
}

// A file held in another stream skips the streams of its own whose /Length lands: the same
// places count for a length given by reference.
TEST(LengthObjectPlaceTest, AHeldFilesStreamLandsByTheSameObjects) {
  const std::string whole = std::to_string(kData.size());
  const struct {
    const char* name;
    std::string body;
    bool lands;
  } cases[] = {
      {"right after", stream_20() + object(30, whole), true},
      {"before", object(30, whole) + stream_20(), true},
      {"right after, a later one of another value", stream_20() + object(30, whole) +
                                                        object(31, "<< >>") + object(30, "3"),
       true},
      {"only a later one", stream_20() + object(31, "<< >>") + object(30, whole), false},
  };
  for (const auto& c : cases) {
    const std::string file = "%PDF-1.4\n" + c.body;
    std::vector<ObjectHeader> headers;
    scan_object_headers(span_of(file), [&](const ObjectHeaderMatch& m) {
      headers.push_back({m.start, m.end, static_cast<std::uint32_t>(std::stoul(std::string(m.number))),
                         0});
    });
    const std::vector<std::size_t> openers = {file.find("stream\n")};
    WhiteSpaceRuns white;
    const LandedStreams found = find_landed_streams(span_of(file), openers, headers, white);
    EXPECT_EQ(found.landed.size(), c.lands ? 1U : 0U) << c.name;
  }
}

}  // namespace
}  // namespace kordune
