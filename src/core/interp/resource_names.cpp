/*
 * Finds the raw dictionary key behind a content name that holds U+FFFD. The first such question
 * about a category scans its dictionary and files the keys that are not UTF-8 under their lossy
 * text; later questions only look in that map.
 */
#include "core/interp/resource_names.h"

#include "core/interp/detail/resolved_value.h"
#include "core/utils/text.h"

namespace kordune {
namespace {

// The keys of `table` that are not UTF-8, under the text they read as; the first key wins.
void add_aliases(const Dict* table, std::unordered_map<std::string, std::string>& aliases) {
  if (table == nullptr) return;
  for (const auto& [key, value] : *table) {
    if (!is_valid_utf8(key)) aliases.try_emplace(utf8_lossy(key), key);
  }
}

}  // namespace

std::optional<std::string> ResourceNameIndex::key_for(std::string_view category,
                                                      std::string_view name,
                                                      const Dict& resources,
                                                      const PDFDocument* doc) {
  if (name.find("\uFFFD") == std::string_view::npos) return std::nullopt;
  auto [entry, added] = categories_.try_emplace(std::string(category));
  Aliases& aliases = entry->second;
  // A category the resources lack keeps its empty map, so it is not looked for again, even if a
  // later call passes other resources.
  if (added) {
    if (const PDFObject* table = resources.get(category)) {
      add_aliases(interp_detail::ResolvedValue(*table, doc).dict(), aliases);
    }
  }
  const auto found = aliases.find(std::string(name));
  if (found == aliases.end()) return std::nullopt;
  return found->second;
}

}  // namespace kordune
