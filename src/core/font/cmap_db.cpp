/*
 * Classifies CMaps by exact, case-sensitive comparison of their names, without opening or parsing
 * a CMap. The predicates share no state and do not call one another, so they can be asked in any
 * order. A name that matches nothing yields false rather than an error.
 */
#include "core/font/cmap_db.h"

#include <algorithm>
#include <array>

namespace kordune {

bool CMapDB::is_identity_cmap(std::string_view name) {
  return name == "Identity-H" || name == "Identity-V" || name == "DLIdent-H" || name == "DLIdent-V";
}

// These names have no hyphen before the final letter and is_identity_cmap rejects them, so a
// caller interested in both kinds of identity must ask both.
bool CMapDB::is_identity_cmap_byte(std::string_view name) {
  return name == "OneByteIdentityH" || name == "OneByteIdentityV";
}

// The empty test has to come first, since back() on an empty view is undefined. "V" and
// "OneByteIdentityV" pass, "Identity-H" does not.
bool CMapDB::is_vertical(std::string_view name) { return !name.empty() && name.back() == 'V'; }

bool CMapDB::is_cjk_2byte_cmap(std::string_view name) {
  // Keep the array size equal to the number of names: a size too large would leave empty views at
  // the end, and an empty name would then match.
  static constexpr std::array<std::string_view, 26> kNames = {"H",
                                                              "V",
                                                              "UniJIS-UTF16-H",
                                                              "UniJIS-UTF16-V",
                                                              "UniJIS-UCS2-H",
                                                              "UniJIS-UCS2-V",
                                                              "90ms-RKSJ-H",
                                                              "90ms-RKSJ-V",
                                                              "90pv-RKSJ-H",
                                                              "90pv-RKSJ-V",
                                                              "EUC-H",
                                                              "EUC-V",
                                                              "GBK-EUC-H",
                                                              "GBK-EUC-V",
                                                              "UniGB-UTF16-H",
                                                              "UniGB-UTF16-V",
                                                              "UniGB-UCS2-H",
                                                              "UniGB-UCS2-V",
                                                              "B5pc-H",
                                                              "B5pc-V",
                                                              "UniCNS-UTF16-H",
                                                              "UniCNS-UTF16-V",
                                                              "UniKS-UTF16-H",
                                                              "UniKS-UTF16-V",
                                                              "KSCms-UHC-H",
                                                              "KSCms-UHC-V"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

}  // namespace kordune
