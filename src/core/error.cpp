/*
 * Builds the texts of PdfError. message() makes the display text on each call, reading just the
 * fields that the error's kind uses (number_, text_, or expected_ with got_), which the header's
 * factories fill in. io_from_errno() instead formats its text at once and keeps it in an Io error,
 * to which message() later adds a prefix.
 */
#include "core/error.h"

#include <cstring>

#include <fmt/format.h>

namespace kordune {

// strerror may reuse its buffer on a later call, so the description is copied into the error here.
// Errno 2 on Linux gives "No such file or directory (os error 2)".
PdfError PdfError::io_from_errno(int errno_value) {
  // The system's own description plus the code, as the operating system error displays.
  return io(fmt::format("{} (os error {})", std::strerror(errno_value), errno_value));
}

std::string PdfError::message() const {
  // There is no default case, so a compiler that warns about unhandled enum values can point out a
  // new kind without a text.
  switch (kind_) {
    case Kind::TokenError:
      return fmt::format("invalid token at position {}: {}", number_, text_);
    case Kind::UnexpectedEof:
      return "unexpected end of input";
    case Kind::UnknownGlyph:
      return fmt::format("unknown glyph name: {}", text_);
    case Kind::InvalidUnicode:
      return fmt::format("invalid unicode codepoint: {:#x}", number_);
    case Kind::TypeError:
      return fmt::format("type error: expected {}, got {}", expected_, got_);
    case Kind::KeyError:
      return fmt::format("key not found: {}", text_);
    case Kind::Io:
      return fmt::format("io error: {}", text_);
    case Kind::ObjectNotFound:
      return fmt::format("PDF object not found: {}", number_);
    case Kind::NoValidXRef:
      return "no valid xref table found";
    case Kind::SyntaxError:
      return fmt::format("PDF syntax error: {}", text_);
    case Kind::NoPageLabels:
      return "document has no page labels";
    case Kind::NotInitialized:
      return "PDF document not initialized";
    case Kind::DecodeError:
      return fmt::format("decode error: {}", text_);
    case Kind::InvalidArgument:
      return fmt::format("invalid argument: {}", text_);
    case Kind::SaslPrepError:
      return fmt::format("SASLprep: {}", text_);
    case Kind::CMapNotFound:
      return fmt::format("CMap not found: {}", text_);
    case Kind::DestinationNotFound:
      return fmt::format("named destination not found: {}", text_);
    case Kind::EncryptionError:
      return fmt::format("encryption error: {}", text_);
    case Kind::NoReadablePage:
      return fmt::format("no page could be read ({})", text_);
  }
  return "unknown error";
}

}  // namespace kordune
