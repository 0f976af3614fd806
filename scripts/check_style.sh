#!/usr/bin/env bash
# Checks the rules a machine can check: no bare assert in the engine, no `using namespace` in
# headers, nothing under src/core including pybind11 or Python.h, no source file over 800 lines.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
report() { echo "style: $*" >&2; status=1; }

while IFS= read -r hit; do report "bare assert: $hit"; done < <(
  grep -rnE '(^|[^_A-Za-z])assert\(|<cassert>|<assert\.h>' src/core --include='*.h' --include='*.cpp' || true)
while IFS= read -r hit; do report "using namespace in a header: $hit"; done < <(
  grep -rnE '^\s*using namespace' src --include='*.h' || true)
while IFS= read -r hit; do report "core includes Python: $hit"; done < <(
  grep -rnE '#include\s*[<"](pybind11/|Python\.h)' src/core || true)
while IFS= read -r file; do
  lines=$(wc -l < "$file")
  [ "$lines" -le 800 ] || report "$file has $lines lines (split it)"
done < <(find src -name '*.cpp' -o -name '*.h')
exit $status
