// PDFParser: reads PDF objects one at a time, recognising indirect references ("12 0 R") by
// reading up to two tokens ahead; tokens read ahead and not used wait for the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/model/object.h"
#include "core/parser/ps_base_parser.h"
#include "core/result.h"

namespace kordune {

class PDFParser {
 public:
  explicit PDFParser(PSData data) : base_(std::move(data)) {}
  // Over borrowed bytes (positions are relative to them); the caller keeps them alive.
  explicit PDFParser(std::span<const std::uint8_t> bytes) : base_(bytes) {}
  explicit PDFParser(std::string_view bytes) : base_(bytes) {}

  // Over a new shared copy of `bytes`.
  static PDFParser from_bytes(std::span<const std::uint8_t> bytes) {
    return PDFParser(PSData::copy_of(bytes));
  }
  static PDFParser from_bytes(std::string_view bytes) { return PDFParser(PSData::copy_of(bytes)); }

  // The next complete object. The end of the data is UnexpectedEof.
  Result<PDFObject> parse_object();
  // Turns an already-read token into an object, reading on when it opens an array or a
  // dictionary or may start a reference.
  Result<PDFObject> token_to_object(PSToken token);
  // The rest of an array or dictionary whose opening token has been read.
  Result<PDFObject::Array> parse_array();
  Result<Dict> parse_dict();
  // The most recently pushed token is taken first.
  void push_back(PSToken token) { lookahead_.push_back(std::move(token)); }

  // The bytes from the tokenizer's position to the end; tokens waiting in the lookahead have
  // already been read past.
  std::span<const std::uint8_t> remaining() const { return base_.remaining(); }
  std::size_t tell() const { return base_.tell(); }
  const PSBaseParser& base() const { return base_; }

 private:
  // An array or dictionary being built.
  struct Frame {
    PDFObject container;
    std::string key;
    bool has_key = false;
  };

  // The next token, from the lookahead first (held in held_ while viewed); false at the end.
  Result<bool> next_view(TokenView& out);
  // As next_view, with the end of the data as UnexpectedEof.
  Result<void> take_view(TokenView& out);
  // For the reference check: the next token; false at the end of the data or on a tokenizer
  // error (which is dropped, the position put back so that the next call meets it again).
  bool read_ahead(TokenView& out);
  // Makes `out` view a pushed-back token kept in held_.
  void view_held(TokenView& out) const;
  // Builds nested containers with an explicit stack (no recursion), starting from `first` when
  // given, inside the frames already opened; returns the outermost finished value.
  Result<PDFObject> build(const TokenView* first);
  // Adds a finished value to the innermost open container.
  void attach(PDFObject&& value);
  // A token that neither opens nor closes a container.
  Result<PDFObject> scalar_to_object(const TokenView& token);
  Result<PDFObject> int_or_reference(std::int64_t value);
  // An error drops the whole object being built.
  Result<PDFObject> abandon(PdfError error);

  PSBaseParser base_;
  std::vector<PSToken> lookahead_;
  PSToken held_;
  std::vector<Frame> frames_;
};

}  // namespace kordune
