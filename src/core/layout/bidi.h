// Display order of extracted text: every line put into visual order by the Unicode
// Bidirectional Algorithm, and Arabic presentation forms folded back by NFKC. Texts are UTF-8;
// each function returns a new text and never fails.
#pragma once

#include <string>
#include <string_view>

namespace kordune {

// Each line (split at line feeds, which stay where they are) in display order. Within a line,
// every paragraph (ended by a paragraph separator other than the line feed, which belongs to
// it) takes its direction from its first strong character and is reordered on its own; no
// character is mirrored and combining marks are not moved. Embedding controls and boundary
// neutrals stay, with the level of the character before them. Text without right-to-left
// letters, Arabic numbers or explicit controls is returned as it is.
std::string reorder_text_per_line(std::string_view text);

// True when a code point lies in U+FB50..U+FDFF or U+FE70..U+FEFF.
bool contains_arabic_presentation_forms(std::string_view text);

// The NFKC form of the whole text when it holds an Arabic presentation form, else the text.
std::string normalize_presentation_forms_for_output(std::string_view text);

// reorder_text_per_line, then normalize_presentation_forms_for_output.
std::string reorder_text_for_output(std::string_view text);

}  // namespace kordune
