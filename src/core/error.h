// PdfError: the one error type of the engine. A closed set of kinds, each with a fixed
// display text; the text is built only when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kordune {

class PdfError {
 public:
  // The order is the kind number wherever a kind is stored.
  enum class Kind : std::uint8_t {
    TokenError,
    UnexpectedEof,
    UnknownGlyph,
    InvalidUnicode,
    TypeError,
    KeyError,
    Io,
    ObjectNotFound,
    NoValidXRef,
    SyntaxError,
    NoPageLabels,
    NotInitialized,
    DecodeError,
    InvalidArgument,
    SaslPrepError,
    CMapNotFound,
    DestinationNotFound,
    EncryptionError,
    NoReadablePage,
  };

  PdfError() = default;

  static PdfError token_error(std::size_t pos, std::string msg) {
    return PdfError(Kind::TokenError, pos, std::move(msg));
  }
  static PdfError unexpected_eof() { return PdfError(Kind::UnexpectedEof); }
  static PdfError unknown_glyph(std::string name) {
    return PdfError(Kind::UnknownGlyph, 0, std::move(name));
  }
  static PdfError invalid_unicode(std::uint32_t code_point) {
    return PdfError(Kind::InvalidUnicode, code_point);
  }
  // `expected` and `got` must be static texts (type names).
  static PdfError type_error(const char* expected, const char* got) {
    PdfError error(Kind::TypeError);
    error.expected_ = expected;
    error.got_ = got;
    return error;
  }
  static PdfError key_error(std::string key) { return PdfError(Kind::KeyError, 0, std::move(key)); }
  // `description` is the operating system's own text for the error.
  static PdfError io(std::string description) {
    return PdfError(Kind::Io, 0, std::move(description));
  }
  static PdfError io_from_errno(int errno_value);
  static PdfError object_not_found(std::uint32_t objid) {
    return PdfError(Kind::ObjectNotFound, objid);
  }
  static PdfError no_valid_xref() { return PdfError(Kind::NoValidXRef); }
  static PdfError syntax_error(std::string text) {
    return PdfError(Kind::SyntaxError, 0, std::move(text));
  }
  static PdfError no_page_labels() { return PdfError(Kind::NoPageLabels); }
  static PdfError not_initialized() { return PdfError(Kind::NotInitialized); }
  static PdfError decode_error(std::string text) {
    return PdfError(Kind::DecodeError, 0, std::move(text));
  }
  static PdfError invalid_argument(std::string text) {
    return PdfError(Kind::InvalidArgument, 0, std::move(text));
  }
  static PdfError saslprep_error(std::string text) {
    return PdfError(Kind::SaslPrepError, 0, std::move(text));
  }
  static PdfError cmap_not_found(std::string name) {
    return PdfError(Kind::CMapNotFound, 0, std::move(name));
  }
  static PdfError destination_not_found(std::string name) {
    return PdfError(Kind::DestinationNotFound, 0, std::move(name));
  }
  static PdfError encryption_error(std::string text) {
    return PdfError(Kind::EncryptionError, 0, std::move(text));
  }

  // A document that names pages of which none can be read; `cause` says what was found instead.
  static PdfError no_readable_page(std::string cause) {
    return PdfError(Kind::NoReadablePage, 0, std::move(cause));
  }

  Kind kind() const { return kind_; }
  // TokenError: the byte position; InvalidUnicode: the code point; ObjectNotFound: the objid.
  std::size_t number() const { return number_; }
  // The text field of the kinds that carry one (the message, name, key or description).
  const std::string& text() const { return text_; }
  const char* expected() const { return expected_; }
  const char* got() const { return got_; }

  // The display text, e.g. "invalid token at position 7: invalid number".
  std::string message() const;

  friend bool operator==(const PdfError& a, const PdfError& b) {
    return a.kind_ == b.kind_ && a.number_ == b.number_ && a.text_ == b.text_ &&
           std::string_view(a.expected_) == b.expected_ && std::string_view(a.got_) == b.got_;
  }

 private:
  explicit PdfError(Kind kind, std::size_t number = 0, std::string text = {})
      : kind_(kind), number_(number), text_(std::move(text)) {}

  Kind kind_ = Kind::UnexpectedEof;
  std::size_t number_ = 0;
  std::string text_;
  const char* expected_ = "";
  const char* got_ = "";
};

}  // namespace kordune
