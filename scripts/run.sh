#!/usr/bin/env bash
# Sets everything up (Debian and Python packages, the engine, the module installed into .venv;
# once: a later run with nothing changed skips it silently), then runs the main job: the text of
# the PDFs given (files or folders), or of three small Debian documentation PDFs when none is
# given. Only the text goes to standard output; what the set-up says (a line as each long step
# starts) goes to standard error.
#   scripts/run.sh [PATH...] [--pages LIST] [--password PASSWORD]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
source scripts/python_env.sh
paths=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --pages | --password) options+=("$1" "${2-}"); shift; [ $# -gt 0 ] && shift ;;
    -*) options+=("$1"); shift ;;
    *) paths+=("$1"); shift ;;
  esac
done
if [ ${#paths[@]} -eq 0 ]; then
  for candidate in /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf \
                   /usr/share/doc/libtasn1-doc/libtasn1.pdf \
                   /usr/share/doc/camlidl/camlidl-1.04.doc.pdf; do
    [ -f "$candidate" ] && paths+=("$candidate")
  done
  if [ ${#paths[@]} -eq 0 ]; then
    mkdir -p build
    qpdf --empty build/sample.pdf >&2
    paths=(build/sample.pdf)
  fi
fi
exec "$kordune_python" tools/pdf_text.py "${paths[@]}" "${options[@]}"
