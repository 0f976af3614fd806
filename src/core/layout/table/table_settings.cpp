/*
 * Tests both strategy names for an exact, case-sensitive match with "text".
 */
#include "core/layout/table/table_settings.h"

namespace kordune::table {

bool uses_text_strategy(const TableSettings& settings) {
  return settings.vertical_strategy == "text" || settings.horizontal_strategy == "text";
}

}  // namespace kordune::table
