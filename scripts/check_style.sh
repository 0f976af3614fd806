#!/usr/bin/env bash
# Checks the rules a machine can check: no bare assert in the engine, no `using namespace` in
# headers, nothing under src/core including pybind11 or Python.h, no function-local static that
# is built at run time, no source file over 800 lines, and the shape of src/python (folders,
# their names and which folder includes which).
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
# A static built at run time has a guard that a child forked while another thread builds it
# inherits taken, and waits on for ever: such a value is a BuiltOnce (core/utils/built_once.h),
# or a constinit pointer that a thread holding the interpreter lock fills in.
while IFS= read -r hit; do report "static built at run time (make it constinit): $hit"; done < <(
  grep -rnP '^\s+static\s+(?!constexpr\b|constinit\b|inline\b|thread_local\b)[^()=;{]*[\s*&]\w+\s*(=|\{|;)' \
    src --include='*.h' --include='*.cpp' || true)
while IFS= read -r file; do
  lines=$(wc -l < "$file")
  [ "$lines" -le 800 ] || report "$file has $lines lines (split it)"
done < <(find src -name '*.cpp' -o -name '*.h')

# src/python: one folder per bound subsystem, the module start-up alone at its root. Every folder
# may include values/, which includes no other folder; any other include between folders is
# listed here and on the "// Uses:" line that opens the folder's main file, <folder>/<folder>.cpp.
declare -A python_uses=(
  [values]=""
  [codec]="values"
  [document]="values"
  [font]="values"
  [layout]="values"
  [utils]="values"
  [converter]="values layout"
  [image]="values document"
  [api]="values document layout"
  [table]="values document layout"
  [testing]="values api layout table"
)
py=src/python
while IFS= read -r file; do
  case "${file#"$py"/}" in
    # RUNTIME.md: the rules that span the folders (threads, streams, forks, exit).
    CMakeLists.txt | module.cpp | registration.h | RUNTIME.md) ;;
    *) report "$file: only the module start-up lives at the root of $py (move it to its folder)" ;;
  esac
done < <(find "$py" -maxdepth 1 -type f)
while IFS= read -r dir; do
  report "$dir: $py has no detail/ (helpers go to values/ or to their folder)"
done < <(find "$py" -mindepth 1 -type d -name detail)
while IFS= read -r dir; do
  folder=${dir#"$py"/}
  if [ -z "${python_uses[$folder]+set}" ]; then
    report "$dir: a folder missing from python_uses in scripts/check_style.sh"
    continue
  fi
  while IFS= read -r file; do
    name=$(basename "$file")
    case "$name" in
      py_* | register_* | "${folder}"_*) report "$file: its folder says that (drop the prefix)" ;;
    esac
  done < <(find "$dir" -type f)
  while IFS=: read -r file line used; do
    [ "$used" = "$folder" ] && continue
    [[ " ${python_uses[$folder]} " == *" $used "* ]] ||
      report "$file:$line: $folder/ includes $used/ (not in its uses)"
  done < <(grep -rnoE '#include "python/[a-z_]+/' "$dir" | sed -E 's|#include "python/(.*)/$|\1|')
  [ "$folder" = values ] && continue
  main="$dir/$folder.cpp"
  uses_line=$(grep -m1 '^// Uses: ' "$main" 2>/dev/null | sed 's/(.*//')
  declared=$(grep -oE '[a-z_]+/' <<<"$uses_line" | tr -d / | sort | xargs)
  expected=$(printf '%s\n' ${python_uses[$folder]} | sort | xargs)
  [ "$declared" = "$expected" ] ||
    report "$main: its \"// Uses:\" line says \"$declared\", the folder uses \"$expected\""
done < <(find "$py" -mindepth 1 -maxdepth 1 -type d)
exit $status
