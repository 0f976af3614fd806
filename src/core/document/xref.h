// One cross-reference section of a document: where each object it describes lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/model/dict.h"
#include "core/model/object.h"

namespace kordune {

struct XRefEntry {
  // For an object stored in an object stream: that stream's object number.
  std::optional<std::uint32_t> stream_objid;
  // The byte offset of the object header, or the object's index inside its object stream.
  std::size_t offset = 0;
  std::uint32_t genno = 0;
  bool in_stream = false;
};

struct XRef {
  // Free entries are never stored; a later entry for the same number replaces the earlier one.
  std::unordered_map<std::uint32_t, XRefEntry> offsets;
  // The trailer (classic table), the stream dictionary without its stream keys (cross-reference
  // stream) or the last trailer in the file (fallback scan); empty when none was found.
  Dict trailer;
  // True only for the section rebuilt by scanning the whole file for object headers.
  bool is_fallback = false;
};

}  // namespace kordune
