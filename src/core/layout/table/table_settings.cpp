#include "core/layout/table/table_settings.h"

namespace kordune::table {

bool uses_text_strategy(const TableSettings& settings) {
  return settings.vertical_strategy == "text" || settings.horizontal_strategy == "text";
}

bool should_skip_tables(const TableSettings& settings, bool has_edges) {
  if (has_edges) return false;
  switch (settings.probe_policy) {
    case TableProbePolicy::Auto:
      return !uses_text_strategy(settings);
    case TableProbePolicy::Always:
      return true;
    case TableProbePolicy::Never:
      return false;
  }
  return false;
}

bool needs_edge_probe(const TableSettings& settings) {
  return should_skip_tables(settings, false) != should_skip_tables(settings, true);
}

}  // namespace kordune::table
