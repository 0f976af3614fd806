// The files that damaged copies are made of: generated ones of several shapes (among them files
// whose streams lost their end, and a file attached whole in a stream), the test data and a few
// Debian documentation PDFs when they are installed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kordune::testing {

// Six pages; page 0's "endstream" spelt in capitals, page 5's data holding a stray "endstream"
// and its /Length 5 bytes too long.
std::string two_open_streams(bool stray_on_its_own_line);
// Three pages; an object before page two's content has no "endobj", and a line of it starts
// with a word that starts with "stream". The /Length of pages two and three is wrong.
std::string streamlined(bool sound_dictionary);
// A file held whole in a stream of another, its /Length right.
std::string attached_file();
// (name, bytes) of every original.
std::vector<std::pair<std::string, std::string>> damage_originals();

}  // namespace kordune::testing
