// What the tests that compare real documents with outside tools (poppler, qpdf) share: running a
// tool and reading its text leniently.
#pragma once

#include <string>
#include <string_view>

namespace kordune::testing {

// What a shell command writes to standard output (whatever it wrote before failing, when it
// fails; nothing when it cannot be started).
std::string command_output(const std::string& command);

// True when `name` is a command on the PATH.
bool have_tool(const char* name);

// The code points of UTF-8 text, read leniently: the lead byte alone gives a sequence's length,
// and one cut short at the end still gives a code point. Enough for tool output and the
// engine's own well-formed text.
std::u32string code_points(std::string_view text);

// `text` with the Latin ligatures U+FB00-U+FB06 spelled out, as pdftotext writes them.
std::u32string expand_ligatures(std::u32string_view text);

}  // namespace kordune::testing
