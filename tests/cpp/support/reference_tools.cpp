/*
 * Runs shell commands for their output and turns UTF-8 text into code points that can be compared,
 * with ligatures spelled out.
 */
#include "support/reference_tools.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>
#include <memory>

namespace kordune::testing {

std::string command_output(const std::string& command) {
  std::string out;
  // The pipe is closed on every return, and the deleter is not run for a null pipe. The exit
  // status is dropped, so a failed command shows only in what it printed.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[65536];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

bool have_tool(const char* name) {
  return !command_output(fmt::format("command -v {} 2>/dev/null", name)).empty();
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits: 0xC3 0xA9 has length 2, so 0xC3 & 0x1F is 3,
    // and 3 << 6 | 0x29 gives U+00E9.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // May step past the end after a sequence cut short; the loop condition then stops.
    i += length;
    out.push_back(cp);
  }
  return out;
}

std::u32string expand_ligatures(std::u32string_view text) {
  static const std::map<char32_t, std::u32string> kLigatures = {
      {0xFB00, U"ff"},  {0xFB01, U"fi"}, {0xFB02, U"fl"}, {0xFB03, U"ffi"},
      {0xFB04, U"ffl"}, {0xFB05, U"st"}, {0xFB06, U"st"}};
  std::u32string out;
  for (char32_t c : text) {
    if (auto it = kLigatures.find(c); it != kLigatures.end()) {
      out += it->second;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace kordune::testing
