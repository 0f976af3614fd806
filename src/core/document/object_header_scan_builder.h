// The pass that fills an ObjectHeaderScan (object_header_scan.h says where a stream ends). Only
// the scan's own files include this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/document/held_file_ends.h"
#include "core/document/object_header_scan.h"
#include "core/document/stream_end_rule.h"
#include "core/document/white_space_runs.h"
#include "core/model/object.h"

namespace kordune {

class ObjectHeaderScan::Builder {
 public:
  Builder(ObjectHeaderScan& scan, std::span<const std::uint8_t> data) : scan_(scan), data_(data) {}
  void run();

 private:
  // A /Length that lands on "endstream", and where the keyword starts.
  struct Landing {
    std::size_t length;
    std::size_t endstream;
  };
  // Where the object of the i-th header ends: where the next header starts.
  std::size_t object_end(std::size_t i) const {
    return i + 1 < found_.size() ? found_[i + 1].start : data_.size();
  }
  // The first of found_ that starts at or after `pos`.
  std::vector<ObjectHeader>::const_iterator header_from(std::size_t pos) const {
    return std::lower_bound(found_.begin(), found_.end(), pos,
                            [](const ObjectHeader& h, std::size_t at) { return h.start < at; });
  }
  std::span<const std::uint8_t> object_bytes(std::size_t i) const {
    return data_.subspan(found_[i].end, object_end(i) - found_[i].end);
  }
  // object_header_scan_build.cpp: the streams and their lengths.
  void read_stream(std::size_t i);
  void end_stream(std::size_t i, std::size_t start, bool vouched = false);
  void end_unlanded(std::size_t i, std::size_t start);
  std::optional<HeldFile> held_end(std::size_t start, bool vouched);
  std::optional<std::size_t> endstream_before_objects(const std::vector<std::size_t>& endstreams,
                                                      std::vector<std::size_t>& memo,
                                                      std::size_t pos, bool header_only = false);
  void keep_objects_in_data(std::size_t begin, std::size_t end);
  std::optional<std::size_t> value_at(std::size_t i);
  std::optional<Landing> landing_length(const PDFObject* value, std::size_t start,
                                        std::size_t next, std::optional<std::size_t>& closing);
  std::optional<std::size_t> endstream_at(std::size_t start, std::size_t length);
  bool closes_object(std::size_t start, std::size_t length, std::size_t next);
  void add_data(std::size_t begin, std::size_t end) {
    if (begin < end) scan_.stream_data_.emplace_back(begin, end);
  }

  // object_header_scan_ends.cpp: where a stream whose /Length does not land ends.
  std::optional<std::size_t> broken_stream_keyword(std::size_t i, std::size_t value_end) const;
  void find_keywords();
  void find_held_files();
  std::optional<StreamEnd> unlanded_end(std::size_t start);
  std::optional<StreamEnd> region_end(std::size_t from, std::size_t limit);
  std::optional<StreamEnd> end_after_opener(std::size_t k);
  bool objects_follow(std::size_t pos, StreamSurroundings::Follow follow);
  class Surroundings;

  // object_header_scan_whole.cpp: objects a plain reading gets whole.
  struct Plain {
    bool whole = false;   // its value parses, and "endobj", "stream" or the next header follows
    bool stream = false;  // "stream" follows
    // Where its value and the blanks and comments after it end: an "endstream" before it is in
    // the object's syntax (a string, a comment). Its header's end when the value does not parse.
    std::size_t syntax_end = 0;
  };
  const Plain& plain_reading(std::size_t i);
  bool reads_whole(std::size_t i) { return plain_reading(i).whole; }
  bool holds_stream(std::size_t i) { return plain_reading(i).stream; }
  bool begins_line(std::size_t i) const;
  bool begins_line_at(std::size_t at) const;
  bool whole_on_its_lines(std::size_t i);
  // The size of the value after the i-th header, parsed from its bytes up to `end`; nothing
  // when it does not parse.
  std::optional<std::size_t> value_size(std::size_t i, std::size_t end);
  // What a value reads as, from its first byte: the bytes it takes, when it parses (a number
  // alone when "N G R" does not follow), and the number, when it is a positive integer.
  struct ParsedValue {
    std::optional<std::size_t> size;
    std::optional<std::size_t> positive;
  };
  ParsedValue read_value(std::span<const std::uint8_t> bytes);
  // The value of the i-th header's object, read once for the lengths streams name and for the
  // plain reading alike.
  const ParsedValue& parsed_value(std::size_t i);

  ObjectHeaderScan& scan_;
  std::span<const std::uint8_t> data_;
  WhiteSpaceRuns white_;
  std::vector<ObjectHeader> found_;  // every header, also those in stream data
  // Object number -> the indexes in found_ of its headers, in file order.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> all_found_;
  // The value after a header, parsed once however many streams name its object.
  std::unordered_map<std::size_t, ParsedValue> values_;
  // Index in found_ -> how a plain reading gets its object, once asked.
  std::unordered_map<std::size_t, Plain> plain_;
  // Where the keywords the ends of streams depend on stand, in file order, once needed.
  KeywordPositions keywords_;
  std::vector<std::size_t> openers_;  // "stream" opening a stream (after ">>" or a line start)
  bool keywords_found_ = false;
  // Where the files held in streams end (held_file_ends.h), once needed.
  HeldFileEnds held_ends_;
  // For each "endstream" of keywords_, and of those outside landed streams: the index of the
  // first from it on after which the file goes on as objects (the size when none), once needed.
  std::vector<std::size_t> before_objects_;
  std::vector<std::size_t> free_before_objects_;
  // Where the "endstream" of each cross-reference stream whose /Length lands stands, and the
  // same memo for them.
  std::vector<std::size_t> xref_ends_;
  std::vector<std::size_t> xref_before_objects_;
  bool held_found_ = false;
  // For each opener of openers_: where a stream whose own region held no end ends, looking
  // from that opener on; computed for all openers at once, from the last back, the first time
  // one is needed.
  std::vector<std::optional<StreamEnd>> ends_after_opener_;
  // Index in found_ -> the next header that begins a line, once needed.
  std::vector<std::size_t> next_line_start_;
  std::size_t data_end_ = 0;  // headers before it are stream data
};

}  // namespace kordune
