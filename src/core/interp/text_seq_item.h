// PDFTextSeqItem: one element of a text-showing sequence handed to a device's render_string.
#pragma once

#include <string>
#include <variant>

namespace kordune {

class PDFTextSeqItem {
 public:
  enum class Kind : unsigned char { Number, Bytes };

  // A position adjustment as written in the content, in thousandths of a text-space unit.
  static PDFTextSeqItem number(double value) { return PDFTextSeqItem(value); }
  // The character codes of a string operand, undecoded.
  static PDFTextSeqItem bytes(std::string codes) { return PDFTextSeqItem(std::move(codes)); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const double* number_if() const { return std::get_if<0>(&value_); }
  const std::string* bytes_if() const { return std::get_if<1>(&value_); }

  friend bool operator==(const PDFTextSeqItem&, const PDFTextSeqItem&) = default;

 private:
  explicit PDFTextSeqItem(double value) : value_(std::in_place_index<0>, value) {}
  explicit PDFTextSeqItem(std::string codes) : value_(std::in_place_index<1>, std::move(codes)) {}

  std::variant<double, std::string> value_;
};

}  // namespace kordune
