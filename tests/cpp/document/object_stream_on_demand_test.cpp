// Object streams are decoded on demand: as far as the members read so far lie, resuming from
// there, and never twice while their reader stays cached. Results are those of decoding the
// whole stream first.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/document/pdf_document.h"
#include "document/document_test_util.h"

namespace kordune {
namespace {

using testing::PdfBuilder;
using testing::XRefStreamOptions;

PDFDocument::Ptr open_with(const std::string& pdf, std::size_t capacity,
                           std::size_t objstm_cache_bytes = std::size_t{64} << 20) {
  DocumentLimits limits;
  limits.object_stream_cache_bytes = objstm_cache_bytes;
  auto doc =
      PDFDocument::new_from_bytes_with_cache(SharedBytes::copy_of(pdf), "", capacity, limits);
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : nullptr;
}

std::string describe(const Result<PDFDocument::SharedObject>& object) {
  if (!object) return "error: " + object.error().message();
  return fmt::format("{} {}", (*object)->type_name(),
                     (*object)->string_if() ? (*object)->string_if()->size() : 0);
}

// Object stream 10 holds members 100..139 of many sizes (long strings and arrays of references
// that cross the first stretch decoded).
PdfBuilder members_file() {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::uint32_t i = 0; i < 40; ++i) {
    std::string body;
    switch (i % 4) {
      case 0: body = "(" + std::string(1500 * i, 'x') + ")"; break;
      case 1:
        for (std::uint32_t k = 0; k < 50 * i; ++k) body += fmt::format("{} 0 R ", 100 + k % 40);
        body = "[" + body + "]";
        break;
      case 2: body = fmt::format("<< /Index {} /Next {} 0 R >>", i, 101 + i); break;
      default: body = fmt::format("{}", 1000 + i);
    }
    b.stream_member(10, 100 + i, body);
  }
  return b;
}

TEST(ObjectStreamOnDemandTest, MembersMatchTheWholeDecode) {
  const PdfBuilder b = members_file();
  XRefStreamOptions stored;
  const std::string reference_pdf = b.build_with_xref_stream("/Root 1 0 R", stored);
  for (int layers : {1, 2}) {
    for (std::size_t capacity : {std::size_t{0}, std::size_t{1024}}) {
      XRefStreamOptions options;
      options.flate = true;
      options.objstm_layers = layers;
      auto reference = open_with(reference_pdf, 0);
      auto doc = open_with(b.build_with_xref_stream("/Root 1 0 R", options), capacity);
      ASSERT_TRUE(doc && reference);
      // Backwards, so that later members are read before earlier ones.
      for (std::uint32_t objid = 139; objid >= 100; --objid) {
        auto expected = reference->getobj_shared(objid);
        auto got = doc->getobj_shared(objid);
        ASSERT_TRUE(got && expected) << objid;
        EXPECT_TRUE(**got == **expected) << objid;
      }
    }
  }
}

// Values that the end of the decoded part cuts wherever it falls (within a reference after
// "7 0", within a number) are read whole. Each object stream holds a first member and then,
// after some padding, a reference or a number; the paddings put the value across the end of
// the first decoded stretch, of the first stretch given to a value and of its doubling.
TEST(ObjectStreamOnDemandTest, ValuesCutByTheEndOfTheDecodedPart) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  struct Layout {
    std::size_t first_member;
    std::size_t pad;
  };
  std::vector<Layout> layouts;
  for (std::size_t pad = 65500; pad < 65540; ++pad) layouts.push_back({0, pad});
  for (std::size_t base : {std::size_t{4096}, std::size_t{8192}}) {
    for (std::size_t pad = base - 16; pad < base + 4; ++pad) layouts.push_back({70000, pad});
  }
  for (std::uint32_t k = 0; k < layouts.size(); ++k) {
    const std::string first = "(" + std::string(layouts[k].first_member, 'x') + ")";
    const std::string pad(layouts[k].pad, ' ');
    b.stream_member(10000 + 2 * k, 20000 + 4 * k, first)
        .stream_member(10000 + 2 * k, 20001 + 4 * k, pad + "7 0 R")
        .stream_member(10001 + 2 * k, 20002 + 4 * k, first)
        .stream_member(10001 + 2 * k, 20003 + 4 * k, pad + "123456");
  }
  XRefStreamOptions options;
  options.flate = true;
  auto doc = open_with(b.build_with_xref_stream("/Root 1 0 R", options), 0);
  ASSERT_TRUE(doc);
  for (std::uint32_t k = 0; k < layouts.size(); ++k) {
    auto ref = doc->getobj_shared(20001 + 4 * k);
    ASSERT_TRUE(ref && (*ref)->ref_if()) << layouts[k].pad;
    EXPECT_EQ((*ref)->ref_if()->objid, 7u) << layouts[k].pad;
    auto number = doc->getobj_shared(20003 + 4 * k);
    ASSERT_TRUE(number && (*number)->int_if()) << layouts[k].pad;
    EXPECT_EQ(*(*number)->int_if(), 123456) << layouts[k].pad;
  }
}

// The checks of /N, /First, the index and the member offsets give the same errors when the
// stream is decoded piece by piece.
TEST(ObjectStreamOnDemandTest, ChecksGiveTheSameErrors) {
  const std::pair<std::string, std::string> cases[] = {
      {"/N 1 /First 400", "7 0 42 "},
      {"/N 4000 /First 4", "7 0 42 "},
      {"/N 2 /First 4", "7 0 42 "},
      {"/N 1 /First 5", "7 -1 42"},
      {"/N 1 /First 5", "7 99 42"},
      {"/N 1 /First 4", "7 0 (unterminated"},
  };
  for (const auto& [entries, data] : cases) {
    PdfBuilder stored;
    stored.object(1, "<< >>").stream(5, "/Type /ObjStm " + entries, data);
    PdfBuilder flate;
    flate.object(1, "<< >>")
        .stream(5, "/Type /ObjStm /Filter [/FlateDecode /FlateDecode] " + entries,
                testing::deflate_text(testing::deflate_text(data)));
    auto a = open_with(stored.build("/Root 1 0 R"), 1024);
    auto b = open_with(flate.build("/Root 1 0 R"), 1024);
    ASSERT_TRUE(a && b);
    for (std::size_t index : {0, 1}) {
      auto ra = a->parse_object_from_stream(5, index);
      auto rb = b->parse_object_from_stream(5, index);
      ASSERT_FALSE(ra.has_value()) << entries << " " << data;
      ASSERT_FALSE(rb.has_value()) << entries << " " << data;
      EXPECT_EQ(rb.error().message(), ra.error().message()) << entries << " " << data;
    }
  }
}

// Twenty object streams, each holding one small dictionary followed by 4 MiB of
// zeros under two Flate layers. Reading every member decodes only the start of each stream:
// the readers hold a fraction of one stream's decoded size, and reading the members again
// (with the object cache off) decodes nothing more.
TEST(ObjectStreamOnDemandTest, MembersOfBombStreamsDecodeOnlyTheirStart) {
  constexpr std::uint32_t kStreams = 20;
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  for (std::uint32_t i = 0; i < kStreams; ++i) {
    b.stream_member(100 + i, 200 + i, fmt::format("<< /Type /Font /Name /F{} >>", i));
  }
  XRefStreamOptions options;
  options.flate = true;
  options.objstm_layers = 2;
  options.objstm_tail = std::string(std::size_t{4} << 20, '\0');
  const std::string pdf = b.build_with_xref_stream("/Root 1 0 R", options);
  EXPECT_LT(pdf.size(), 40000u);
  auto doc = open_with(pdf, 0, std::size_t{1} << 30);  // nothing evicted: every byte counted
  ASSERT_TRUE(doc);
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t i = 0; i < kStreams; ++i) {
      auto font = doc->getobj_shared(200 + i);
      ASSERT_TRUE(font.has_value()) << i;
      EXPECT_TRUE((*font)->dict_if()->get("Name")->is_name(fmt::format("F{}", i)));
    }
  }
  // Each stream decodes to 4 MiB; together the readers hold less than one of them.
  const std::size_t held = doc->object_stream_cache_bytes();
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, std::size_t{4} << 20);
}

// A member whose value lies in a long run of blanks at the end of its stream fails after the
// stream is decoded once; the reader then keeps one blank of the run, and a second attempt
// decodes nothing again.
TEST(ObjectStreamOnDemandTest, TrailingBlanksAreDecodedOnce) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  b.stream_member(10, 11, "(first)").stream_member(10, 12, "");
  XRefStreamOptions options;
  options.flate = true;
  options.objstm_tail = std::string(std::size_t{8} << 20, '\0');
  auto doc = open_with(b.build_with_xref_stream("/Root 1 0 R", options), 0, std::size_t{1} << 30);
  ASSERT_TRUE(doc);
  EXPECT_EQ(*doc->getobj_shared(11).value()->string_if(), "first");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(doc->getobj_shared(12).error().kind(), PdfError::Kind::ObjectNotFound);
    EXPECT_LT(doc->object_stream_cache_bytes(), std::size_t{1} << 20);
  }
}

// Threads reading the members of one object stream at once see the values one thread sees.
TEST(ObjectStreamOnDemandTest, ConcurrentReadersAgree) {
  const PdfBuilder b = members_file();
  XRefStreamOptions options;
  options.flate = true;
  const std::string pdf = b.build_with_xref_stream("/Root 1 0 R", options);
  auto single = open_with(pdf, 0);
  auto shared = open_with(pdf, 0);
  ASSERT_TRUE(single && shared);
  std::vector<std::thread> threads;
  std::vector<std::string> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t objid = 100; objid <= 139; ++objid) {
        seen[t] += describe(shared->getobj_shared(t % 2 ? 239 - objid : objid)) + ";";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::string forward, backward;
  for (std::uint32_t objid = 100; objid <= 139; ++objid) {
    forward += describe(single->getobj_shared(objid)) + ";";
  }
  for (std::uint32_t objid = 100; objid <= 139; ++objid) {
    backward += describe(single->getobj_shared(239 - objid)) + ";";
  }
  for (int t = 0; t < 4; ++t) EXPECT_EQ(seen[t], t % 2 ? backward : forward) << t;
}

}  // namespace
}  // namespace kordune
