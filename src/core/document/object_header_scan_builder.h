// The pass that fills an ObjectHeaderScan (object_header_scan.h says where a stream ends). Only
// the scan's own files include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/document/object_header_scan.h"
#include "core/document/white_space_runs.h"
#include "core/model/object.h"

namespace kordune {

class ObjectHeaderScan::Builder {
 public:
  Builder(ObjectHeaderScan& scan, std::span<const std::uint8_t> data) : scan_(scan), data_(data) {}
  void run();

 private:
  // A stream whose end is not known yet: the index of its header in found_ and in headers_,
  // where its data would go in stream_data_, and where they start.
  struct Open {
    std::size_t found;
    std::size_t header;
    std::size_t data_index;
    std::size_t start;
  };
  // A /Length that lands on "endstream", and where the keyword starts.
  struct Landing {
    std::size_t length;
    std::size_t endstream;
  };
  // An object read as an object, as far as an "endstream" among its bytes needs: where its value
  // ends, and the comments after it (around its "endobj").
  struct ObjectSyntax {
    std::size_t value_end = 0;
    std::vector<std::pair<std::size_t, std::size_t>> comments;
  };

  // Where the object of the i-th header ends: where the next header starts.
  std::size_t object_end(std::size_t i) const {
    return i + 1 < found_.size() ? found_[i + 1].start : data_.size();
  }
  std::span<const std::uint8_t> object_bytes(std::size_t i) const {
    return data_.subspan(found_[i].end, object_end(i) - found_[i].end);
  }
  // object_header_scan_build.cpp: the streams and their lengths.
  void read_stream(std::size_t i);
  void open_stream(std::size_t i, std::size_t start, std::size_t next);
  std::optional<std::size_t> value_at(std::size_t i);
  std::optional<Landing> landing_length(const PDFObject* value, std::size_t start,
                                        std::size_t next, std::optional<std::size_t>& closing);
  std::optional<std::size_t> endstream_at(std::size_t start, std::size_t length);
  bool closes_object(std::size_t start, std::size_t length, std::size_t next);
  void add_data(std::size_t begin, std::size_t end) {
    if (begin < end) scan_.stream_data_.emplace_back(begin, end);
  }

  // object_header_scan_pairing.cpp: which "endstream" ends which open stream.
  std::optional<std::size_t> broken_stream_keyword(std::size_t i, std::size_t value_end) const;
  void find_keywords();
  std::optional<std::size_t> own_endobj(std::size_t start, std::size_t next) const;
  void take_header(std::size_t i);
  void meet_endstreams_before(std::size_t pos);
  std::optional<std::size_t> first_stream_free_of_whole_objects(std::size_t outermost) const;
  bool ends_a_stream(std::size_t at);
  bool in_object_syntax(std::size_t i, std::size_t at, std::optional<std::size_t> data_end);
  // The size of the value after the i-th header, parsed from its bytes up to `end`; nothing
  // when it does not parse.
  std::optional<std::size_t> value_size(std::size_t i, std::size_t end);
  std::vector<std::pair<std::size_t, std::size_t>> comments_after(std::size_t from);
  std::size_t outermost_holding(std::size_t innermost) const;

  // object_header_scan_whole.cpp: objects no stream's data may take.
  bool whole_at_line_start(std::size_t i);
  bool begins_line(std::size_t i) const;

  ObjectHeaderScan& scan_;
  std::span<const std::uint8_t> data_;
  WhiteSpaceRuns white_;
  std::vector<ObjectHeader> found_;  // every header, also those in stream data
  // Object number -> the indexes in found_ of its headers, in file order.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> all_found_;
  // The integer after a header, parsed once however many streams name its object.
  std::unordered_map<std::size_t, std::optional<std::size_t>> values_;
  // The index in found_ of each of headers_ (the headers taken as objects).
  std::vector<std::size_t> taken_;
  // Index in found_ -> where the data of its stream start, for the objects holding a "stream"
  // keyword whose data are known or open.
  std::unordered_map<std::size_t, std::size_t> stream_starts_;
  // Index in found_ -> the syntax of an object read as an object, parsed once.
  std::unordered_map<std::size_t, ObjectSyntax> syntax_;
  std::vector<std::size_t> endstreams_;  // where every "endstream" starts, once needed
  std::vector<std::size_t> endobjs_;     // where every "endobj" starts, once needed
  bool keywords_found_ = false;
  std::size_t next_endstream_ = 0;  // the first of endstreams_ not met yet
  std::vector<Open> open_;          // innermost last
  // The indexes in headers_ of the objects taken while a stream was open that are whole on
  // lines of their own and the only header of their number (whole_at_line_start): an
  // "endstream" never makes them a stream's data. Ascending.
  std::vector<std::size_t> whole_taken_;
  // Index in found_ -> the next header that begins a line, once needed.
  std::vector<std::size_t> next_line_start_;
  std::size_t data_end_ = 0;        // headers before it are stream data
};

}  // namespace kordune
