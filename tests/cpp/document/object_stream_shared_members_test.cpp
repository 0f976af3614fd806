// Members of one object stream that give one position share one value: it is parsed once, every
// lookup of any of them gives that very value, and the object cache holds it once however many
// members give the position. Callers that own a value still get a copy of their own.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/codec/arcfour.h"
#include "core/codec/digest.h"
#include "core/document/object_stream_reader.h"
#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::open_doc;
using testing::PdfBuilder;

constexpr std::uint32_t kFirstShared = 100;
constexpr int kShared = 40;
constexpr std::uint32_t kOwn = 200;  // a member at a position of its own, after them

// The data of an object stream whose members 100..139 all give offset 0, where `value` stands,
// and whose member 200 holds (own) at its own offset.
struct ObjStm {
  std::string entries;
  std::string data;
  std::size_t first;  // where the values start
};

ObjStm shared_members(const std::string& value) {
  std::string header;
  for (int k = 0; k < kShared; ++k) header += fmt::format("{} 0 ", kFirstShared + k);
  header += fmt::format("{} {} ", kOwn, value.size() + 1);
  return {fmt::format("/Type /ObjStm /N {} /First {}", kShared + 1, header.size()),
          header + value + " (own)", header.size()};
}

const std::string kValue = "[1 2 (three) << /Four 4 >>]";

TEST(ObjectStreamSharedMembersTest, Issue70TheReaderParsesAPositionOnceForAllItsMembers) {
  const ObjStm stm = shared_members(kValue);
  Dict attrs;
  attrs.set("N", PDFObject(std::int64_t{kShared + 1}));
  attrs.set("First", PDFObject(static_cast<std::int64_t>(stm.first)));
  ObjectStreamReader reader(attrs, std::vector<std::uint8_t>(stm.data.begin(), stm.data.end()));
  auto first = reader.read_member_shared(0, kFirstShared);
  ASSERT_TRUE(first.has_value());
  const std::size_t parsed = reader.parsed_bytes();
  for (int k = 0; k < kShared; ++k) {
    auto member = reader.read_member_shared(k, kFirstShared + k);
    ASSERT_TRUE(member.has_value()) << k;
    EXPECT_EQ(member->get(), first->get()) << k;
  }
  EXPECT_EQ(reader.parsed_bytes(), parsed);  // read once
  // An owned read is a copy of the shared value, equal to it.
  auto owned = reader.read_member(7, kFirstShared + 7);
  ASSERT_TRUE(owned.has_value());
  EXPECT_EQ(*owned, **first);
  auto own = reader.read_member_shared(kShared, kOwn);
  ASSERT_TRUE(own.has_value());
  EXPECT_NE(own->get(), first->get());
  ASSERT_NE((*own)->string_if(), nullptr);
  EXPECT_EQ(*(*own)->string_if(), "own");
  // A member the header does not list there is not read from the shared value.
  EXPECT_FALSE(reader.read_member_shared(3, kOwn).has_value());
}

// What opening makes of the object stream: listed by no section (found through the index of
// every object stream), listed by a cross-reference stream, or listed by the section a scan of
// the file builds.
enum class Listing { Index, XRefStream, Scan };

std::string file_listing(Listing listing, const ObjStm& stm) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>").stream(10, stm.entries, stm.data);
  switch (listing) {
    case Listing::Index:
      return b.build("/Root 1 0 R");
    case Listing::Scan:
      return b.build_without_xref();
    case Listing::XRefStream:
      break;
  }
  // Entries 1 and 10 stored directly, then the members: type 2, stream 10, their index.
  std::string entries;
  const auto entry = [&](int type, std::size_t field, int index) {
    entries += static_cast<char>(type);
    entries += static_cast<char>((field >> 8) & 0xFF);
    entries += static_cast<char>(field & 0xFF);
    entries += static_cast<char>(index);
  };
  std::string pdf = b.build_without_xref();
  const std::size_t xref = pdf.size();
  entry(1, b.offset_of(1), 0);
  entry(1, b.offset_of(10), 0);
  for (int k = 0; k < kShared; ++k) entry(2, 10, k);
  entry(2, 10, kShared);
  entry(1, xref, 0);
  pdf += fmt::format(
      "11 0 obj\n<< /Type /XRef /Size 201 /W [1 2 1] /Index [1 1 10 1 {} {} {} 1 11 1] "
      "/Root 1 0 R /Length {} >>\nstream\n",
      kFirstShared, kShared, kOwn, entries.size());
  return pdf + entries + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
}

TEST(ObjectStreamSharedMembersTest, Issue70EveryLookupOfMembersAtOnePositionGivesOneValue) {
  for (Listing listing : {Listing::Index, Listing::XRefStream, Listing::Scan}) {
    SCOPED_TRACE(static_cast<int>(listing));
    auto doc = open_doc(file_listing(listing, shared_members(kValue)));
    ASSERT_TRUE(doc);
    auto first = doc->getobj_shared(kFirstShared);
    ASSERT_TRUE(first.has_value());
    ASSERT_NE((*first)->array_if(), nullptr);
    ASSERT_EQ((*first)->array_if()->size(), 4u);
    for (int k = 0; k < kShared; ++k) {
      auto member = doc->getobj_shared(kFirstShared + k);
      ASSERT_TRUE(member.has_value()) << k;
      EXPECT_EQ(member->get(), first->get()) << k;
    }
    auto own = doc->getobj_shared(kOwn);
    ASSERT_TRUE(own.has_value());
    EXPECT_NE(own->get(), first->get());
    ASSERT_NE((*own)->string_if(), nullptr);
    EXPECT_EQ(*(*own)->string_if(), "own");
    // The cache holds every member, each as the one value: asked again, nothing is read.
    const std::size_t reads = doc->object_reads();
    for (int k = 0; k < kShared; ++k) {
      EXPECT_EQ(doc->getobj_shared(kFirstShared + k)->get(), first->get()) << k;
    }
    EXPECT_EQ(doc->object_reads(), reads);
    // A caller that owns its value changes its copy, never the shared value.
    auto owned = doc->getobj(kFirstShared + 3);
    ASSERT_TRUE(owned.has_value());
    EXPECT_EQ(*owned, **first);
    owned->array_if()->clear();
    EXPECT_EQ((*doc->getobj_shared(kFirstShared + 5))->array_if()->size(), 4u);
    auto resolved = doc->resolve(PDFObject(PDFObjRef{kFirstShared + 9, 0}));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(*resolved, **first);
  }
}

// ---- An encrypted document: the object stream is decrypted as a whole, its members never
// again, so the one value is right for every member whatever its number.

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

std::vector<std::uint8_t> rc4(std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> data) {
  return Arcfour::create(key).value().process(data);
}

// A file encrypted with RC4 and a 40-bit key (revision 2), whose user password is empty; its
// object stream 10 holds `stm`.
std::string encrypted_file(const ObjStm& stm) {
  static constexpr std::array<std::uint8_t, 32> kPadding = {
      0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
      0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
      0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  const std::vector<std::uint8_t> owner(32, 0x5A);  // any owner entry: only the user opens
  const std::vector<std::uint8_t> id = bytes_of("0123456789abcdef");
  const std::array<std::uint8_t, 4> permissions = {0xFC, 0xFF, 0xFF, 0xFF};  // -4
  std::vector<std::uint8_t> key = md5({kPadding, owner, permissions, id});
  key.resize(5);
  const std::vector<std::uint8_t> user = rc4(key, kPadding);
  const std::array<std::uint8_t, 5> number = {10, 0, 0, 0, 0};  // object 10, generation 0
  std::vector<std::uint8_t> object_key = md5({key, number});
  object_key.resize(10);
  const std::vector<std::uint8_t> data = rc4(object_key, bytes_of(stm.data));
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>")
      .object(3, fmt::format("<< /Filter /Standard /V 1 /R 2 /O <{}> /U <{}> /P -4 >>",
                             hex(owner), hex(user)))
      .stream(10, stm.entries, std::string(data.begin(), data.end()));
  return b.build(fmt::format("/Root 1 0 R /Encrypt 3 0 R /ID [<{0}> <{0}>]", hex(id)));
}

TEST(ObjectStreamSharedMembersTest, Issue70InAnEncryptedDocumentTheSharedValueIsPlainForAll) {
  auto doc = open_doc(encrypted_file(shared_members("[(secret words) 5]")));
  ASSERT_TRUE(doc);
  ASSERT_NE(doc->security_handler(), nullptr);
  auto first = doc->getobj_shared(kFirstShared);
  ASSERT_TRUE(first.has_value());
  for (int k = 0; k < kShared; ++k) {
    auto member = doc->getobj_shared(kFirstShared + k);
    ASSERT_TRUE(member.has_value()) << k;
    EXPECT_EQ(member->get(), first->get()) << k;
    const PDFObject::Array* items = (*member)->array_if();
    ASSERT_NE(items, nullptr) << k;
    ASSERT_EQ(items->size(), 2u) << k;
    ASSERT_NE(items->front().string_if(), nullptr) << k;
    EXPECT_EQ(*items->front().string_if(), "secret words") << k;
  }
  EXPECT_EQ(*(*doc->getobj_shared(kOwn))->string_if(), "own");
}

}  // namespace
}  // namespace kordune
