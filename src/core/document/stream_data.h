// Where the data of a stream object lies in a file: after its dictionary and the keyword "stream",
// up to the end its declared /Length and the "endstream" keyword agree on, never past the end of
// the object that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/document/stream_end_rule.h"
#include "core/model/dict.h"

namespace kordune {

class WhiteSpaceRuns;

// Where stream data starts in `rest`, the bytes just after a stream's dictionary: past blanks
// and comments, the keyword "stream", and the blanks and end-of-line marker (CR LF, LF or CR)
// after it; just past the keyword when no line end follows its blanks. Nothing when the keyword
// does not follow.
std::optional<std::size_t> stream_data_start(std::span<const std::uint8_t> rest);

// Where the data start in `rest`, the bytes of an object after its dictionary `dict` up to the
// object's end, when the keyword "stream" was lost or damaged there: the dictionary is a
// stream's (it holds /Length and is no catalog or page tree node), only one word (what is left
// of the keyword) or nothing follows it on its line, and an "endstream" comes later, before any
// "endobj" and before any stream opens. The data start on the next line. Nothing otherwise.
std::optional<std::size_t> lost_stream_keyword(const Dict& dict,
                                               std::span<const std::uint8_t> rest);

// Where "endstream" starts when it follows, after blanks (however many; a comment is data),
// `length` bytes at `start`, the keyword ending at or before `end`; nothing otherwise.
// `walked`, when given, gets the bytes read added to it.
std::optional<std::size_t> endstream_after(std::span<const std::uint8_t> file, std::size_t start,
                                           std::size_t length, std::size_t end,
                                           const WhiteSpaceRuns& white,
                                           std::size_t* walked = nullptr);
inline bool endstream_follows(std::span<const std::uint8_t> file, std::size_t start,
                              std::size_t length, std::size_t end, const WhiteSpaceRuns& white,
                              std::size_t* walked = nullptr) {
  return endstream_after(file, start, length, end, white, walked).has_value();
}

// Where stream data that run up to a keyword at `keyword` end: before the one end-of-line marker
// (CR LF, LF or CR) in front of it, never before `begin`.
std::size_t data_end_before(std::span<const std::uint8_t> bytes, std::size_t begin,
                            std::size_t keyword);

// Where stream data ends in `bytes`, an object's bytes from its data on: before its own
// "endstream" (own_endstream), else the first one, and the one end-of-line marker (CR LF, LF or
// CR) in front of it. Nothing when "endstream" does not occur.
std::optional<std::size_t> find_endstream(std::span<const std::uint8_t> bytes);
// Before the first "endstream" after which only its "endobj" and white space stand up to the
// end of `bytes` (or a cross-reference section or a trailer): data may show the word in a string
// ("(endstream) Tj"). Nothing when no "endstream" is followed so.
std::optional<std::size_t> own_endstream(std::span<const std::uint8_t> bytes);

// The end of a file held in the data that start at `start` (its header there, or `vouched` by the
// stream's dictionary), before `end` (stream_end_rule.h, held_file_ends.h), or nothing.
std::optional<HeldFile> held_file_within(std::span<const std::uint8_t> file, std::size_t start,
                                         std::size_t end, bool vouched = false);

// The size of the data of a stream that starts at `start` in an object whose bytes end at `end`:
// the declared `length` when "endstream" follows it, whatever the data hold; else where a file
// held in them ends; else where stream_end_rule.h says; else the declared length when it fits before `end` and the object's
// end or what is left of "endstream" follows it; else up to the last "endobj" before `end` (less
// its end-of-line marker and a damaged "endstream"); else everything up to `end`.
// `settled`, when given, tells whether the bytes before `end` decided it: whether a later end
// would give the same size.
std::size_t stream_data_size(std::span<const std::uint8_t> file, std::size_t start, std::size_t end,
                             std::optional<std::size_t> length, const WhiteSpaceRuns& white,
                             bool* settled = nullptr, bool vouched = false);

}  // namespace kordune
