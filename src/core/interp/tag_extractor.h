// TagExtractor: a device that writes marked-content tags as markup text, e.g.
// <Span Lang="Name(&quot;en&quot;)" MCID="Int(3)"></Span>, through a byte writer.
//
// Writer errors are not reported to the caller, but the first failed write ends the output:
// nothing is written after it (until resume_output), so the text never silently misses a piece
// in its middle. The open-tag stack is still kept as if every write had succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interp/byte_writer.h"
#include "core/interp/pdf_device.h"

namespace kordune {

class TagExtractor : public PDFDevice {
 public:
  // `codec` is kept as given; all text is written as UTF-8.
  TagExtractor(std::unique_ptr<ByteWriter> outfp, std::string codec);

  // Writes the opening tag (properties sorted by key) and pushes the tag.
  void begin_tag(const PSLiteral& tag, const PDFStackValue::Dict* props);
  // Pops the innermost tag and writes its closing tag; nothing without an open tag.
  void end_tag();
  // Writes the opening tag as begin_tag does; the stack stays as it was.
  void do_tag(const PSLiteral& tag, const PDFStackValue::Dict* props);

  // Writes `text` (UTF-8) as it is.
  void write(std::string_view text);
  void flush();
  // Lets writing start again after a failed write. For a caller that has reported the failure
  // (the Python class raises it); while a page is interpreted the output stays stopped.
  void resume_output() { write_failed_ = false; }

  std::uint32_t pageno() const { return pageno_; }
  // Adds 1, wrapping at the 32-bit limit.
  void increment_pageno() { ++pageno_; }

  const std::string& codec() const { return codec_; }
  const std::vector<PSLiteral>& stack() const { return stack_; }
  const std::optional<Matrix>& ctm() const { return ctm_; }
  ByteWriter& outfp() { return *outfp_; }

 private:
  void write_opening(const PSLiteral& tag, const PDFStackValue::Dict* props);

  std::unique_ptr<ByteWriter> outfp_;
  std::string codec_;
  std::uint32_t pageno_ = 0;
  std::vector<PSLiteral> stack_;
  std::optional<Matrix> ctm_;
  // Set by the first failed write; later writes are skipped.
  bool write_failed_ = false;
};

}  // namespace kordune
