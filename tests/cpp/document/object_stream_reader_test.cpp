// Reading the members of one object stream: the work stays in proportion to the stream, also
// when the values never end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document/object_stream_reader.h"

namespace kordune {
namespace {

struct Stream {
  Dict attrs;
  std::vector<std::uint8_t> decoded;
};

// `n` members 100.. holding `value` each, in slots of `slot` bytes.
Stream stream_of(std::size_t n, std::size_t slot, const std::string& value) {
  std::string header;
  for (std::size_t i = 0; i < n; ++i) {
    header += std::to_string(100 + i) + " " + std::to_string(i * slot) + " ";
  }
  std::string data = header;
  for (std::size_t i = 0; i < n; ++i) data += (value + std::string(slot, ' ')).substr(0, slot);
  Stream s;
  s.attrs.set("N", PDFObject(static_cast<std::int64_t>(n)));
  s.attrs.set("First", PDFObject(static_cast<std::int64_t>(header.size())));
  s.decoded.assign(data.begin(), data.end());
  return s;
}

// Strings that are never closed would each run to the end of the stream: reading every member
// parsed the square of its length. Once the reads have parsed many times the stream, a value
// ends at the next member.
TEST(ObjectStreamReaderTest, ValuesThatNeverEndCostTheStreamInProportion) {
  constexpr std::size_t kMembers = 2000;
  constexpr std::size_t kSlot = 200;
  Stream s = stream_of(kMembers, kSlot, std::string(kSlot, '('));
  const std::size_t length = s.decoded.size();
  ObjectStreamReader reader(s.attrs, std::move(s.decoded));
  for (std::size_t i = 0; i < kMembers; ++i) EXPECT_FALSE(reader.read_member(i).has_value()) << i;
  EXPECT_LT(reader.parsed_bytes(), 10 * length);
}

// Values that end are read whole, also once reads repeated without a cache have parsed the
// stream many times over and values end at the next member.
TEST(ObjectStreamReaderTest, ValuesThatEndAreReadWholeAfterAnyNumberOfReads) {
  constexpr std::size_t kMembers = 300;
  Stream s = stream_of(kMembers, 64, "(a string that ends) ");
  ObjectStreamReader reader(s.attrs, std::move(s.decoded));
  for (int round = 0; round < 100; ++round) {
    for (std::size_t i = kMembers; i-- > 0;) {
      auto member = reader.read_member(i, static_cast<std::uint32_t>(100 + i));
      ASSERT_TRUE(member.has_value()) << i;
      ASSERT_NE(member->string_if(), nullptr);
      EXPECT_EQ(*member->string_if(), "a string that ends");
    }
  }
}

}  // namespace
}  // namespace kordune
