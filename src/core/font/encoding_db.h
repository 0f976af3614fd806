// EncodingDB: the code-to-text map of a simple font, from the name of its base encoding and
// an optional Differences list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kordune {

// One item of a Differences list: a code that the next name receives, or a glyph name.
class DiffEntry {
 public:
  static DiffEntry code(std::uint8_t code) { return DiffEntry(true, code, {}); }
  static DiffEntry name(std::string name) { return DiffEntry(false, 0, std::move(name)); }

  bool is_code() const { return is_code_; }
  std::uint8_t code_value() const { return code_; }
  const std::string& name_value() const { return name_; }

 private:
  DiffEntry(bool is_code, std::uint8_t code, std::string name)
      : is_code_(is_code), code_(code), name_(std::move(name)) {}

  bool is_code_;
  std::uint8_t code_;
  std::string name_;
};

// Code to the UTF-8 text of its glyph (one character, or several for names like "f_f_i").
using Cid2Unicode = std::unordered_map<std::uint8_t, std::string>;

class EncodingDB {
 public:
  // "MacRomanEncoding", "WinAnsiEncoding" and "PDFDocEncoding" choose their column; any other
  // name means StandardEncoding. Names of the Differences replace the base mapping of their
  // codes; unresolvable names leave it as it was. Never fails.
  static Cid2Unicode get_encoding(std::string_view name,
                                  std::span<const DiffEntry> differences = {});
};

}  // namespace kordune
