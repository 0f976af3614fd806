/*
 * Tests the parser that builds PDF objects from tokens: references, scalars, containers, errors,
 * read-ahead and the nesting limit. Most tests list inputs with the objects that successive
 * parse_object calls return and the error that ends them, and check runs the lists. An integer may
 * begin a reference such as "12 0 R", so the parser reads tokens ahead, which affects when errors
 * surface and where remaining starts. The other tests call the parser directly to observe its
 * position, pushed-back tokens and ownership of the input.
 */
#include "core/parser/pdf_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/parser/parser_limits.h"
#include "parser/token_helpers.h"

namespace kordune {
namespace {

using Array = PDFObject::Array;

PDFObject Name(std::string s) { return PDFObject::name(std::move(s)); }
PDFObject String(std::string s) { return PDFObject::string(std::move(s)); }
PDFObject Ref(std::uint32_t id, std::uint32_t gen) { return PDFObject(PDFObjRef{id, gen}); }
// Takes the entries by value so that their objects can be moved into the dictionary.
PDFObject DictOf(std::vector<std::pair<std::string, PDFObject>> entries) {
  Dict d;
  for (auto& [k, v] : entries) d.set(k, std::move(v));
  return PDFObject(std::move(d));
}

// One input and the full series of results it gives. The series has to close with an error,
// because the end of the input is itself an error for parse_object.
struct ObjectCase {
  std::string input;
  std::vector<PDFObject> objects;  // what successive parse_object calls return
  std::string error;               // the display text of the call after them
};

// Calls parse_object once for each expected object and once more for the error. A failed ASSERT
// returns from this function, so the cases after it are not run.
void check(const std::vector<ObjectCase>& cases) {
  for (const ObjectCase& c : cases) {
    // Names the input in each failure message, with unprintable bytes escaped.
    SCOPED_TRACE(::testing::PrintToString(c.input));
    // The parser reads the case's string in place, and the string outlives it.
    PDFParser parser{std::string_view(c.input)};
    for (const PDFObject& expected : c.objects) {
      auto got = parser.parse_object();
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_TRUE(*got == expected) << "object kind " << got->type_name();
    }
    auto last = parser.parse_object();
    ASSERT_FALSE(last.has_value()) << "kind " << last->type_name();
    EXPECT_EQ(last.error().message(), c.error);
  }
}

const char* kEof = "unexpected end of input";

// Two integers form a reference only when R follows directly. In "[1 0 R 2 5 0 R]" the 2 is
// followed by 5 and 0, so it is returned alone and the search starts again at 5. A real in the
// second place, as in "1 2.0 R", rules the reference out, and the R is then an unexpected keyword.
TEST(PDFParserTest, References) {
  check({
      {"12 0 R", {Ref(12, 0)}, kEof},
      {"12 0 obj",
       {PDFObject(12), PDFObject(0)},
       "invalid token at position 8: unexpected keyword: Obj"},
      // Numbers no object or generation can have name no object: null, never the object
      // their low bits would name.
      {"-1 -1 R", {PDFObject()}, kEof},
      {"-1 0 R", {PDFObject()}, kEof},
      {"5 -1 R", {PDFObject()}, kEof},
      {"4294967297 2 R", {PDFObject()}, kEof},
      {"4294967296 0 R", {PDFObject()}, kEof},
      {"5 4294967296 R", {PDFObject()}, kEof},
      {"4294967295 4294967295 R", {Ref(4294967295u, 4294967295u)}, kEof},
      {"[1 0 R 4294967301 0 R 2]", {PDFObject(Array{Ref(1, 0), PDFObject(), PDFObject(2)})}, kEof},
      {"1 2", {PDFObject(1), PDFObject(2)}, kEof},
      {"1 2.0 R",
       {PDFObject(1), PDFObject(2.0)},
       "invalid token at position 7: unexpected keyword: R"},
      {"[1 0 R 2 5 0 R]", {PDFObject(Array{Ref(1, 0), PDFObject(2), Ref(5, 0)})}, kEof},
      {"[1 2 3]", {PDFObject(Array{PDFObject(1), PDFObject(2), PDFObject(3)})}, kEof},
      {"1 (a\\)b) 2 /N#41 3 4 (x\\ny)",
       {PDFObject(1), String("a)b"), PDFObject(2), Name("NA"), PDFObject(3), PDFObject(4),
        String("x\ny")},
       kEof},
  });
}

// A word that is no keyword becomes a name, while a keyword that cannot start an object is an
// error. The reported position lies just after that keyword: 2 for "BT" and 7 for " endobj".
TEST(PDFParserTest, ScalarsAndWords) {
  check({
      {"null true false foo", {PDFObject(), PDFObject(true), PDFObject(false), Name("foo")}, kEof},
      {"/Type (a\\)b) <41> -2.5", {Name("Type"), String("a)b"), String("A"), PDFObject(-2.5)}, kEof},
      {"\x80x", {Name("\x80x")}, kEof},
      {"BT", {}, "invalid token at position 2: unexpected keyword: BT"},
      {" endobj", {}, "invalid token at position 7: unexpected keyword: EndObj"},
      {"]", {}, "invalid token at position 1: unexpected keyword: ArrayEnd"},
      {"{", {}, "invalid token at position 1: unexpected keyword: BraceOpen"},
      {"", {}, kEof},
      {"% nothing\n", {}, kEof},
  });
}

// A repeated key keeps its last value, and a null value is stored like any other. A wrong key is
// reported after the token, at 4 for the 1 in "<< 1 2 >>", whereas an invalid number is reported
// at its start. A container cut off by the end of the input gives the end-of-input error at any
// depth.
TEST(PDFParserTest, Dictionaries) {
  check({
      {"<< /A 1 >>", {DictOf({{"A", PDFObject(1)}})}, kEof},
      {"<</A 1/A 2>>", {DictOf({{"A", PDFObject(2)}})}, kEof},
      {"<< /A 1 0 R /B [1 2] /C << /D null >> >>",
       {DictOf({{"A", Ref(1, 0)},
                {"B", PDFObject(Array{PDFObject(1), PDFObject(2)})},
                {"C", DictOf({{"D", PDFObject()}})}})},
       kEof},
      {"<</A#20B (x\\)) /C#44 <41> /E [(a\\n) <42> (b\\t)]>>",
       {DictOf({{"A B", String("x)")},
                {"CD", String("A")},
                {"E", PDFObject(Array{String("a\n"), String("B"), String("b\t")})}})},
       kEof},
      {"<< 1 2 >>", {}, "invalid token at position 4: expected name as dict key"},
      {"<< /A >>", {}, "invalid token at position 8: unexpected keyword: DictEnd"},
      {"<< /A 1", {}, kEof},
      {"[1 2", {}, kEof},
      {"[<< /A [", {}, kEof},
      {"<< /A (x", {}, kEof},
      {"[1 +.]", {}, "invalid token at position 3: invalid number"},
  });
}

// A failed object is dropped whole; the parser goes on after the tokens it consumed.
TEST(PDFParserTest, ErrorAbandonsTheObject) {
  check({
      {"[1 BT] 7", {}, "invalid token at position 5: unexpected keyword: BT"},
  });
  PDFParser parser{std::string_view("[1 BT] 7")};
  EXPECT_FALSE(parser.parse_object().has_value());
  // The failed call consumed the tokens up to BT, so this one starts at the stray "]", which is an
  // error as well. Only the third call reaches the 7.
  auto next = parser.parse_object();
  ASSERT_FALSE(next.has_value());  // the "]" that followed BT
  auto seven = parser.parse_object();
  ASSERT_TRUE(seven.has_value());
  EXPECT_EQ(*seven, PDFObject(7));
}

// Errors met while looking for a reference are not reported with the integer before them;
// the next call meets the same input again.
TEST(PDFParserTest, ReadAheadErrorsComeWithTheNextCall) {
  // In "1 2 +." the 2 has already been read when the error arises. It is kept for the second call,
  // and the third reports the error at position 4. In the last case the oversized integer must
  // still be reported at position 2, not skipped in favour of the R after it.
  check({
      {"1 +.", {PDFObject(1)}, "invalid token at position 2: invalid number"},
      {"1 2 +.", {PDFObject(1), PDFObject(2)}, "invalid token at position 4: invalid number"},
      {"1 (abc", {PDFObject(1)}, kEof},
      {"1 <41", {PDFObject(1)}, kEof},
      {"1 99999999999999999999 R", {PDFObject(1)},
       "invalid token at position 2: invalid int: 99999999999999999999"},
  });
}

TEST(PDFParserTest, RemainingStartsAfterTheTokensReadAhead) {
  const std::string input = "<< /Length 5 >>\nstream\r\nhello";
  PDFParser parser{std::string_view(input)};
  ASSERT_TRUE(parser.parse_object().has_value());
  auto rest = parser.remaining();
  // The dictionary's 15 bytes are consumed, but the line break before "stream" is not, so a caller
  // that wants the body has to step over it.
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "\nstream\r\nhello");
  // The borrowed data is read in place: remaining points into the caller's bytes.
  EXPECT_EQ(reinterpret_cast<const char*>(rest.data()), input.data() + 15);

  PDFParser numbers{std::string_view("1 2 3 ")};
  ASSERT_TRUE(numbers.parse_object().has_value());
  // Parsing the 1 also reads 2 and 3 in search of an R. They wait inside the parser and are no
  // longer part of remaining, which holds just the final space.
  EXPECT_EQ(numbers.tell(), 5u);
  EXPECT_EQ(numbers.remaining().size(), 1u);
}

// The 9 was pushed last and is taken first, then the 0, and then R from the input. Pushed tokens
// thus take part in references, but must be pushed in reverse order.
TEST(PDFParserTest, PushBackIsTakenFirstLastInFirstOut) {
  PDFParser parser{std::string_view("R")};
  parser.push_back(testing::Int(0));
  parser.push_back(testing::Int(9));
  auto ref = parser.parse_object();
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(*ref, Ref(9, 0));
}

TEST(PDFParserTest, TokenToObjectAndDirectContainerReads) {
  PDFParser parser{std::string_view("1 2] /A (x) >> 5")};
  // parse_array and parse_dict start after the opening bracket, which the caller has already
  // consumed, and they take the closing one.
  auto array = parser.parse_array();
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(*array, (Array{PDFObject(1), PDFObject(2)}));
  auto dict = parser.parse_dict();
  ASSERT_TRUE(dict.has_value());
  EXPECT_EQ(PDFObject(*dict), DictOf({{"A", String("x")}}));
  auto five = parser.token_to_object(testing::Lit("N"));
  ASSERT_TRUE(five.has_value());
  EXPECT_EQ(*five, Name("N"));

  auto compound = parser.token_to_object(PSToken(PSToken::Array{}));
  ASSERT_FALSE(compound.has_value());
  // Position 14 is just after ">>": converting the name token before this read nothing from the
  // input, and the 5 is still unread.
  EXPECT_EQ(compound.error().message(), "invalid token at position 14: unexpected compound token");
  auto keyword_true = parser.token_to_object(testing::Kw(KeywordId::True));
  ASSERT_TRUE(keyword_true.has_value());
  EXPECT_EQ(*keyword_true, PDFObject(true));
}

TEST(PDFParserTest, FromBytesOwnsACopy) {
  std::string input = "[/A 1 0 R]";
  PDFParser parser = PDFParser::from_bytes(std::string_view(input));
  // Blanks the caller's string. A parser that only borrowed it would now find whitespace and reach
  // the end of the input.
  input.assign(input.size(), ' ');
  auto got = parser.parse_object();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, PDFObject(Array{Name("A"), Ref(1, 0)}));
}

TEST(PDFParserTest, NestingIsBounded) {
  // The expected messages spell out 512, so a change to this constant needs a change to them too.
  const std::size_t limit = kMaxNestingDepth;
  // `depth` containers, each holding the next: [[[]]] or <</K <</K <<>> >> >>.
  auto nested = [](std::size_t depth, bool dicts) {
    std::string s;
    // Opens depth - 1 outer containers; the innermost pair added next makes the total equal to
    // depth.
    for (std::size_t i = 1; i < depth; ++i) s += dicts ? "<</K " : "[";
    s += dicts ? "<<>>" : "[]";
    for (std::size_t i = 1; i < depth; ++i) s += dicts ? ">>" : "]";
    return s;
  };
  for (bool dicts : {false, true}) {
    SCOPED_TRACE(dicts ? "dicts" : "arrays");
    const std::string fits = nested(limit, dicts);
    PDFParser ok{std::string_view(fits)};
    EXPECT_TRUE(ok.parse_object().has_value());

    const std::string deep = nested(limit + 1, dicts);
    PDFParser too_deep{std::string_view(deep)};
    auto r = too_deep.parse_object();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), PdfError::Kind::TokenError);
    EXPECT_EQ(r.error().text(), "nesting deeper than 512 levels");
  }
  // Far deeper input fails the same way without exhausting the stack.
  const std::string huge_input(1'000'000, '[');
  PDFParser huge{std::string_view(huge_input)};
  auto r = huge.parse_object();
  ASSERT_FALSE(r.has_value());
  // The error comes at the first bracket beyond the limit, and its position lies just after that
  // bracket. The rest of the million bytes is not read.
  EXPECT_EQ(r.error(), PdfError::token_error(limit + 1, "nesting deeper than 512 levels"));
}

}  // namespace
}  // namespace kordune
