#!/usr/bin/env bash
# Sets everything up (Debian and Python packages, the engine, the module installed into .venv;
# once: a later run with nothing changed skips it silently), then runs the main job: the text of
# the PDFs given (files or folders, whose subfolders are not searched), or of three small Debian
# documentation PDFs when none is given. Works as a filter: paths are read from the folder it is
# run in, only the text goes to standard output (what the set-up says, a line as each long step
# starts and the build's progress, goes to standard error), and a reader that closes the pipe
# (`| head`) ends it quietly. Exits non-zero when a file cannot be read or a folder has no PDF.
#   scripts/run.sh [PATH...] [--pages LIST] [--password PASSWORD]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The set-up works in the checkout; the paths given are the caller's.
(cd "$root" && bash scripts/setup.sh) >&2
kordune_python=$(cd "$root" && source scripts/python_env.sh && echo "$kordune_python")
paths=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --pages | --password) options+=("$1" "${2-}"); shift; [ $# -gt 0 ] && shift ;;
    --) shift; paths+=("$@"); break ;;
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
    mkdir -p "$root/build"
    qpdf --empty "$root/build/sample.pdf" >&2
    paths=("$root/build/sample.pdf")
  fi
fi
# "--" keeps a path that starts with a dash a path.
exec "$kordune_python" "$root/tools/pdf_text.py" "${options[@]}" -- "${paths[@]}"
