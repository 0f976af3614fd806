// MarkupOutput: what the HTML, hOCR and XML converters share, the writer they render on and
// the values they keep as given (the codec their head names, the page number, the layout
// parameters). Writer failures are ignored: a writer that must report them keeps them itself
// (the Python file writer does).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/interp/byte_writer.h"
#include "core/layout/la_params.h"

namespace kordune {

class MarkupOutput {
 public:
  void flush() { (void)outfp_->flush(); }

  std::int32_t pageno() const { return pageno_; }
  const std::string& codec() const { return codec_; }
  const std::optional<LAParams>& laparams() const { return laparams_; }
  ByteWriter& outfp() { return *outfp_; }

 protected:
  MarkupOutput(std::unique_ptr<ByteWriter> outfp, std::string codec, std::int32_t pageno,
               std::optional<LAParams> laparams)
      : outfp_(std::move(outfp)),
        codec_(std::move(codec)),
        pageno_(pageno),
        laparams_(std::move(laparams)) {}

  void write(std::string_view bytes) { (void)outfp_->write_all(as_byte_span(bytes)); }

  std::unique_ptr<ByteWriter> outfp_;
  std::string codec_;
  std::int32_t pageno_;
  std::optional<LAParams> laparams_;
};

}  // namespace kordune
