// PDFResourceManager: hands out font ids, small integers that stand for font objects. With
// caching on, one font object number always gets the same id; ids are never reused.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/model/object.h"

namespace kordune {

class PDFResourceManager {
 public:
  explicit PDFResourceManager(bool caching) : caching_(caching) {}
  static PDFResourceManager with_caching(bool caching) { return PDFResourceManager(caching); }

  // The id of the font with object number `objid` (the font dictionary plays no part). Without
  // an object number, or with caching off, every call takes a new id. Never fails.
  std::uint64_t get_font(std::optional<std::uint64_t> objid, const Dict& spec);

  bool caching_enabled() const { return caching_; }

 private:
  bool caching_;
  std::unordered_map<std::uint64_t, std::uint64_t> cached_fonts_;
  std::uint64_t next_font_id_ = 1;
};

}  // namespace kordune
