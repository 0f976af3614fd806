#!/usr/bin/env bash
# Sets everything up, then runs the main job on a PDF (a sample when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
pdf=${1:-}
if [ -z "$pdf" ]; then
  for candidate in /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf \
                   /usr/share/doc/libtasn1-doc/libtasn1.pdf; do
    [ -f "$candidate" ] && { pdf=$candidate; break; }
  done
fi
if [ -z "$pdf" ]; then
  pdf=build/sample.pdf
  qpdf --empty "$pdf"
fi
exec build/release/tools/kordune_objects "$pdf"
