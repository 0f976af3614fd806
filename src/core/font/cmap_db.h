// CMapDB: predicates over CMap names (all on the exact name text).
#pragma once

#include <string_view>

namespace kordune {

struct CMapDB {
  // "Identity-H", "Identity-V", "DLIdent-H", "DLIdent-V".
  static bool is_identity_cmap(std::string_view name);
  // "OneByteIdentityH", "OneByteIdentityV".
  static bool is_identity_cmap_byte(std::string_view name);
  // The name's last character is V.
  static bool is_vertical(std::string_view name);
  // "H", "V" and the predefined two-byte CJK CMaps whose codes are taken as their own CIDs.
  static bool is_cjk_2byte_cmap(std::string_view name);
};

}  // namespace kordune
