/*
 * Exercises PDFObject's typed accessors and kinds, the key lookup and body replacement of
 * PDFStream, the duplicate handling of Dict, and the display text of each PdfError listed. Most
 * tests walk a table of inputs with expected results. The stream and dictionary tests instead copy
 * a value, change one side and check that the other is unaffected.
 */
#include "core/model/object.h"

#include <gtest/gtest.h>

namespace kordune {
namespace {

TEST(PDFObjectTest, AsNumAcceptsIntAndReal) {
  EXPECT_EQ(*PDFObject(std::int64_t{3}).as_num(), 3.0);
  EXPECT_EQ(*PDFObject(2.5).as_num(), 2.5);
}

// One failing access: the object, the accessor to try on it and the exact message expected.
struct AccessorCase {
  PDFObject object;
  // The accessors return different types, so each is called through a wrapper that reduces its
  // result to Result<int> and fits this one pointer type.
  Result<int> (*access)(const PDFObject&);
  const char* message;
};

// Passes the accessor's error on unchanged. The 0 on success carries no meaning, because the table
// holds only mismatches. The three wrappers below work the same way.
Result<int> as_num(const PDFObject& o) {
  auto r = o.as_num();
  if (!r) return fail(r.error());
  return 0;
}
Result<int> as_int(const PDFObject& o) {
  auto r = o.as_int();
  if (!r) return fail(r.error());
  return 0;
}
Result<int> as_dict(const PDFObject& o) {
  auto r = o.as_dict();
  if (!r) return fail(r.error());
  return 0;
}
Result<int> as_stream(const PDFObject& o) {
  auto r = o.as_stream();
  if (!r) return fail(r.error());
  return 0;
}

// Conversion goes one way: as_num takes an int, but as_int refuses a real even when it is whole,
// as with 1.0. Each message names the wanted type first and the actual one second.
TEST(PDFObjectTest, AccessorMismatchIsTypeError) {
  const AccessorCase cases[] = {
      {PDFObject(true), as_num, "type error: expected number, got bool"},
      {PDFObject(1.0), as_int, "type error: expected int, got real"},
      {PDFObject::name("A"), as_num, "type error: expected number, got name"},
      {PDFObject(PDFObjRef{1, 0}), as_num, "type error: expected number, got ref"},
      {PDFObject(), as_dict, "type error: expected dict, got null"},
      {PDFObject::string("x"), as_stream, "type error: expected stream, got string"},
  };
  for (const auto& c : cases) {
    auto r = c.access(c.object);
    // Stops before error() is read from a result that holds a value.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), PdfError::Kind::TypeError);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// The rows stand in the numeric order of PDFObject::Kind, and the running index checks each
// against its enum value. A kind inserted in the middle needs its row at the same place, or the
// rows after it fail.
TEST(PDFObjectTest, TypeNamesFollowKindOrder) {
  Dict d;
  const std::pair<PDFObject, const char*> cases[] = {
      {PDFObject(), "null"},
      {PDFObject(false), "bool"},
      {PDFObject(1), "int"},
      {PDFObject(1.5), "real"},
      {PDFObject::name("N"), "name"},
      {PDFObject::string("s"), "string"},
      {PDFObject(PDFObject::Array{}), "array"},
      {PDFObject(d), "dict"},
      {PDFObject(PDFStream(Dict{}, std::vector<std::uint8_t>{})), "stream"},
      {PDFObject(PDFObjRef{1, 2}), "ref"},
  };
  int index = 0;
  for (const auto& [object, name] : cases) {
    EXPECT_STREQ(object.type_name(), name);
    EXPECT_EQ(static_cast<int>(object.kind()), index++);
  }
}

// Keys are tried in the order given. Here "Filter" is absent, so the value of "F" is returned.
TEST(PDFStreamTest, GetAnyTakesFirstPresentKey) {
  Dict only_f;
  only_f.set("F", PDFObject::name("AHx"));
  PDFStream s1(only_f, std::vector<std::uint8_t>{});
  ASSERT_NE(s1.get_any({"Filter", "F"}), nullptr);
  EXPECT_TRUE(s1.get_any({"Filter", "F"})->is_name("AHx"));

  Dict both = only_f;
  both.set("Filter", PDFObject());  // a present Null counts
  PDFStream s2(both, std::vector<std::uint8_t>{});
  // A null pointer means that no key was present, while a stored Null comes back as an object. The
  // search therefore ends at "Filter" and does not fall through to "F".
  EXPECT_TRUE(s2.get_any({"Filter", "F"})->is_null());
  // With no keys to try, the result is a null pointer, just as for a default stream without
  // entries.
  EXPECT_EQ(s2.get_any(std::span<const std::string_view>{}), nullptr);
  EXPECT_EQ(PDFStream().get_any({"Filter"}), nullptr);
}

// Decoded data belongs to the body it was made from. Replacing the body must clear it, or the 9
// set here would be served for the new bytes 4 and 5.
TEST(PDFStreamTest, DecryptedBodyDropsDecodedData) {
  PDFStream s(Dict{}, std::vector<std::uint8_t>{1, 2, 3});
  s.data = std::vector<std::uint8_t>{9};
  s.set_rawdata_decrypted({4, 5});
  EXPECT_FALSE(s.data.has_value());
  EXPECT_TRUE(s.rawdata_decrypted);
  EXPECT_EQ(s.rawdata.view(), std::string_view("\x04\x05", 2));
}

TEST(PDFStreamTest, CopySharesBodyAndIsolatesReplacement) {
  PDFObject original(PDFStream(Dict{}, std::vector<std::uint8_t>{'a', 'b'}));
  PDFObject copy = original;
  EXPECT_TRUE(copy.stream_if()->rawdata.shares_owner_with(original.stream_if()->rawdata));
  // The two objects hold separate streams although the body bytes have one owner, so replacing the
  // body of one cannot reach the other.
  EXPECT_NE(copy.stream_if(), original.stream_if());
  copy.stream_if()->set_rawdata_decrypted({'z'});
  EXPECT_EQ(original.stream_if()->rawdata.view(), "ab");
  EXPECT_EQ(copy.stream_if()->rawdata.view(), "z");
}

TEST(DictTest, LaterDuplicateWinsSmallAndLarge) {
  // The same rules must hold for a dictionary of a few entries and for one of a few hundred.
  for (int n : {3, 200}) {
    Dict d;
    for (int i = 0; i < n; ++i) d.set("K" + std::to_string(i), PDFObject(i));
    // Overwrites the existing entry. With n = 3 the keys stay K0 to K2, the size stays 3 and K1
    // now gives -1.
    d.set("K1", PDFObject(-1));
    EXPECT_EQ(d.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(*d.get("K1")->int_if(), -1);
    // The last key inserted must still be found after the overwrite: K2 gives 2 when n is 3, and
    // K199 gives 199 when n is 200.
    EXPECT_EQ(*d.get("K" + std::to_string(n - 1))->int_if(), n - 1);
    EXPECT_EQ(d.get("missing"), nullptr);
    Dict copy = d;
    EXPECT_TRUE(copy.erase("K0"));
    EXPECT_EQ(copy.get("K0"), nullptr);
    EXPECT_NE(d.get("K0"), nullptr);
    // K1 is looked up again after K0 is gone, so removing an entry must not break access to those
    // that follow it.
    EXPECT_EQ(*copy.get("K1")->int_if(), -1);
  }
}

// message() puts a fixed prefix for the kind before the detail passed in. The code point is
// printed in hexadecimal, so 55296 becomes 0xd800.
TEST(PdfErrorTest, DisplayTexts) {
  const std::pair<PdfError, const char*> cases[] = {
      {PdfError::token_error(7, "invalid number"), "invalid token at position 7: invalid number"},
      {PdfError::unexpected_eof(), "unexpected end of input"},
      {PdfError::unknown_glyph("foo"), "unknown glyph name: foo"},
      {PdfError::invalid_unicode(55296), "invalid unicode codepoint: 0xd800"},
      {PdfError::type_error("int", "real"), "type error: expected int, got real"},
      {PdfError::key_error("Root"), "key not found: Root"},
      {PdfError::io("No such file or directory (os error 2)"),
       "io error: No such file or directory (os error 2)"},
      {PdfError::object_not_found(12), "PDF object not found: 12"},
      {PdfError::no_valid_xref(), "no valid xref table found"},
      {PdfError::syntax_error("bad"), "PDF syntax error: bad"},
      {PdfError::no_page_labels(), "document has no page labels"},
      {PdfError::not_initialized(), "PDF document not initialized"},
      {PdfError::decode_error("x"), "decode error: x"},
      {PdfError::invalid_argument("y"), "invalid argument: y"},
      {PdfError::saslprep_error("z"), "SASLprep: z"},
      {PdfError::cmap_not_found("UniGB"), "CMap not found: UniGB"},
      {PdfError::destination_not_found("d"), "named destination not found: d"},
      {PdfError::encryption_error("e"), "encryption error: e"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
  // Building the error from errno 2 has to give the same text as passing the message in by hand
  // above.
  EXPECT_EQ(PdfError::io_from_errno(2).message(), "io error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kordune
