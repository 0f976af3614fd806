// The tag writer: opening and closing tags, attributes from properties, escaping, and what it
// does when its writer fails.
#include "core/interp/tag_extractor.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/failing_writer.h"

namespace kordune {
namespace {

using testing::FailingWriter;
using V = PDFStackValue;

// Keeps a raw pointer to the MemoryWriter that the extractor takes over, so a test can read the
// output after each call. The pointer is usable only while tags_ is alive.
class TagExtractorTest : public ::testing::Test {
 protected:
  TagExtractorTest() {
    auto writer = std::make_unique<MemoryWriter>();
    // Taken before the move, which leaves the local unique_ptr null.
    out_ = writer.get();
    tags_ = std::make_unique<TagExtractor>(std::move(writer), "utf-8");
  }
  const std::string& written() const { return out_->contents(); }

  MemoryWriter* out_;
  std::unique_ptr<TagExtractor> tags_;
};

TEST_F(TagExtractorTest, BeginAndEndWriteMatchingTags) {
  tags_->begin_tag(PSLiteral("P"), nullptr);
  EXPECT_EQ(written(), "<P>");
  tags_->end_tag();
  EXPECT_EQ(written(), "<P></P>");
  tags_->end_tag();  // nothing open
  EXPECT_EQ(written(), "<P></P>");
  EXPECT_TRUE(tags_->stack().empty());
}

TEST_F(TagExtractorTest, NestedTagsCloseInnermostFirst) {
  tags_->begin_tag(PSLiteral("A"), nullptr);
  tags_->begin_tag(PSLiteral("B"), nullptr);
  tags_->end_tag();
  tags_->end_tag();
  EXPECT_EQ(written(), "<A><B></B></A>");
}

TEST_F(TagExtractorTest, DoTagWritesAnOpeningTagAndLeavesTheStack) {
  tags_->begin_tag(PSLiteral("Span"), nullptr);
  tags_->do_tag(PSLiteral("Artifact"), nullptr);
  // The tag from do_tag is never pushed, so the end_tag below closes Span and not Artifact.
  EXPECT_EQ(tags_->stack(), std::vector<PSLiteral>{PSLiteral("Span")});
  tags_->end_tag();
  EXPECT_EQ(written(), "<Span><Artifact></Span>");
}

TEST_F(TagExtractorTest, PropertiesBecomeSortedEscapedAttributes) {
  V::Dict props;
  props.set("MCID", V::integer(3));
  props.set("Lang", V::name("en"));
  tags_->begin_tag(PSLiteral("Span"), &props);
  // An attribute value is the debug rendering of the property, escaped afterwards: the name en
  // gives Name("en"), whose quotes then become &quot;.
  EXPECT_EQ(written(), R"x(<Span Lang="Name(&quot;en&quot;)" MCID="Int(3)">)x");

  // The order goes by character code, not by insertion or alphabet: B is 66, Z is 90 and a is 97,
  // so both capitals come before the small letter.
  V::Dict order;
  order.set("Z", V::integer(1));
  order.set("a", V::integer(2));
  order.set("B", V::integer(3));
  tags_->do_tag(PSLiteral("T"), &order);
  EXPECT_TRUE(written().ends_with(R"x(<T B="Int(3)" Z="Int(1)" a="Int(2)">)x"));
}

TEST_F(TagExtractorTest, EmptyPropertiesWriteNoAttributes) {
  const V::Dict none;
  tags_->begin_tag(PSLiteral("P"), &none);
  EXPECT_EQ(written(), "<P>");
}

TEST_F(TagExtractorTest, NamesAndKeysAreEscaped) {
  V::Dict props;
  props.set("a&b", V::string("x"));
  // The name holds all five characters that need escaping. The closing tag has to escape it in the
  // same way as the opening one, or the two would not match.
  tags_->begin_tag(PSLiteral("<T&'\">"), &props);
  tags_->end_tag();
  EXPECT_EQ(written(),
            "<&lt;T&amp;&#x27;&quot;&gt; a&amp;b=\"String([120])\"></&lt;T&amp;&#x27;&quot;&gt;>");
}

TEST_F(TagExtractorTest, WriteFlushAndPageCounter) {
  // Unlike tag names and attributes, text given to write passes through unescaped, and its UTF-8
  // bytes arrive unchanged.
  tags_->write("caf\xC3\xA9 <raw>");
  tags_->flush();
  EXPECT_EQ(written(), "caf\xC3\xA9 <raw>");
  EXPECT_EQ(out_->flush_count(), 1u);
  EXPECT_EQ(tags_->codec(), "utf-8");
  EXPECT_FALSE(tags_->ctm().has_value());

  EXPECT_EQ(tags_->pageno(), 0u);
  tags_->increment_pageno();
  EXPECT_EQ(tags_->pageno(), 1u);
}

// A failed write stops the output; the tag stack still follows the calls.
TEST(TagExtractorFailureTest, FirstFailedWriteEndsTheOutput) {
  // The list gives the attempts that fail, counted from 1, so here the first write succeeds and
  // the second does not.
  auto writer = std::make_unique<FailingWriter>(std::vector<int>{2});
  FailingWriter* out = writer.get();
  TagExtractor tags(std::move(writer), "utf-8");
  tags.begin_tag(PSLiteral("A"), nullptr);  // written
  tags.begin_tag(PSLiteral("B"), nullptr);  // fails
  EXPECT_EQ(tags.stack().size(), 2u);
  // The writer would accept these again, but "</B></A>" after a lost "<B>" would be corrupt.
  tags.end_tag();
  tags.end_tag();
  tags.flush();  // its failure is absorbed
  EXPECT_EQ(out->written, "<A>");
  // Still 2 after both end_tag calls: they popped the stack without reaching the writer.
  EXPECT_EQ(out->attempts, 2);
  EXPECT_TRUE(tags.stack().empty());
}

TEST(TagExtractorFailureTest, ResumeOutputWritesAgain) {
  auto writer = std::make_unique<FailingWriter>(std::vector<int>{1});
  FailingWriter* out = writer.get();
  TagExtractor tags(std::move(writer), "utf-8");
  tags.begin_tag(PSLiteral("A"), nullptr);  // fails
  tags.write("lost");
  tags.resume_output();
  tags.end_tag();
  // The text written while output was stopped is neither kept nor retried. The stack still held A,
  // so the closing tag has its name, and it is the second attempt after the failed opening tag.
  EXPECT_EQ(out->written, "</A>");
  EXPECT_EQ(out->attempts, 2);
}

}  // namespace
}  // namespace kordune
