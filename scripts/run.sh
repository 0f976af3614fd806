#!/usr/bin/env bash
# Sets everything up (Debian and Python packages, the engine, the module installed into .venv;
# once: a later run with nothing changed skips it silently), then runs the main job
# (tools/main_job.py): the text of the PDFs given (files or folders, whose subfolders are not
# searched; "-" is standard input), or of three small Debian documentation PDFs when none is
# given. Works as a filter: paths are read from the folder it is run in, only the text goes to
# standard output (what the set-up says, a line as each long step starts and the build's progress,
# goes to standard error), and a reader that closes the pipe (`| head`) ends it quietly, as Ctrl-C
# does (one line, status 130). Exits 1 when a file cannot be read, a folder has no PDF or
# standard output cannot take the text, 2 when an option lacks its value or is unknown. "--" ends
# the options: every word after it is a path.
#   scripts/run.sh [PATH...] [--pages LIST] [--password PASSWORD] [-- PATH...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Ctrl-C before the main job starts: one line, as in the main job (the set-up says its own).
stage=setup
trap '[ "$stage" = setup ] || echo "run.sh: interrupted" >&2; trap - INT; kill -INT $$' INT
# The set-up works in the checkout; the paths given are the caller's.
(cd "$root" && bash scripts/setup.sh) >&2
stage=start
kordune_python=$(cd "$root" && source scripts/python_env.sh && echo "$kordune_python")
# The main job reads the options and paths itself, as the other tools do.
exec "$kordune_python" "$root/tools/main_job.py" "$@"
