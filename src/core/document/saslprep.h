// SASLprep (RFC 4013): the stringprep profile that prepares revision 6 passwords. Text is
// UTF-8; bytes that are not valid UTF-8 stand for U+FFFD, which the profile prohibits.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace kordune {

// Maps (table B.1 removed, C.1.2 to SPACE), normalises to NFKC and checks the result. Fails
// with SaslPrepError "failed bidirectional check" when the text starts with a table D.1
// character but does not end with one, or "failed prohibited character check" for a character
// of tables C.1.2 to C.9, a D.1 character in a text that does not start with one, a D.2
// character in one that does, or (when asked) a code point unassigned in Unicode 3.2.
Result<std::string> saslprep(std::string_view text, bool prohibit_unassigned_code_points);

// Membership in RFC 3454 table D.1 (bidirectional category R or AL).
bool in_table_d1(char32_t code_point);

}  // namespace kordune
