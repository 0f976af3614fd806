/*
 * Builds each tag as a whole string and hands it over in one write. begin_tag and do_tag share
 * write_opening, but only begin_tag pushes, and end_tag takes its name from that stack. After a
 * failed write the stack still changes while the output stands still.
 */
#include "core/interp/tag_extractor.h"

#include <algorithm>

#include "core/utils/text.h"

namespace kordune {

TagExtractor::TagExtractor(std::unique_ptr<ByteWriter> outfp, std::string codec)
    : outfp_(std::move(outfp)), codec_(std::move(codec)) {}

void TagExtractor::begin_tag(const PSLiteral& tag, const PDFStackValue::Dict* props) {
  write_opening(tag, props);
  stack_.push_back(tag);
}

void TagExtractor::end_tag() {
  if (stack_.empty()) return;
  // Moved out before pop_back destroys the element, because the closing tag still needs the name.
  const PSLiteral tag = std::move(stack_.back());
  stack_.pop_back();
  write("</" + enc(tag.name) + ">");
}

void TagExtractor::do_tag(const PSLiteral& tag, const PDFStackValue::Dict* props) {
  write_opening(tag, props);
}

void TagExtractor::write(std::string_view text) {
  if (write_failed_) return;
  if (!outfp_->write_all(as_byte_span(text))) write_failed_ = true;
}

void TagExtractor::flush() {
  // A failed flush changes nothing for the caller, who is never told about writer errors.
  (void)outfp_->flush();
}

void TagExtractor::write_opening(const PSLiteral& tag, const PDFStackValue::Dict* props) {
  std::string text = "<" + enc(tag.name);
  if (props) {
    // Sorting pointers makes the attribute order repeatable without copying entries out of an
    // unordered map.
    std::vector<const PDFStackValue::Dict::Entry*> entries;
    entries.reserve(props->size());
    for (const auto& entry : *props) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) {
      text += ' ';
      text += enc(entry->first);
      text += "=\"";
      // The debug text of a name has quotes of its own, which must be escaped to stay inside the
      // attribute.
      text += enc(entry->second.debug());
      text += '"';
    }
  }
  text += '>';
  write(text);
}

}  // namespace kordune
