#!/usr/bin/env bash
# Sets everything up (Debian and Python packages, the engine, the installed module), then runs
# the main job: page count, media boxes and labels of the PDFs given (files or folders), or of
# the Debian documentation PDFs when none is given.
#   scripts/run.sh [PATH...] [--password PASSWORD]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ $# -eq 0 ]; then
  set --
  for candidate in /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf \
                   /usr/share/doc/libtasn1-doc/libtasn1.pdf \
                   /usr/share/doc/camlidl/camlidl-1.04.doc.pdf; do
    [ -f "$candidate" ] && set -- "$@" "$candidate"
  done
  if [ $# -eq 0 ]; then
    mkdir -p build
    qpdf --empty build/sample.pdf
    set -- build/sample.pdf
  fi
fi
exec python3 tools/pdf_summary.py "$@"
