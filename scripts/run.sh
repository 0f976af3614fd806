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
# Ctrl-C, or SIGINT sent to this process alone (as supervisors send it): one line, and the end by
# the signal, at once; set first, so that it holds from the start. During the set-up the line is
# the set-up's, said here however early the signal came, and the set-up's processes get the
# signal too, as they get Ctrl-C from a terminal, so that a long build stops now, not at its end.
stage=setup
on_interrupt() {
  trap '' INT  # the line once, even when the signal comes again
  if [ "$stage" = setup ]; then
    echo "setup: interrupted" >&2 || true
    # $!: the set-up, the one process started in the background, once it has started.
    local setup_pid=${!:-}
    if [ -n "$setup_pid" ]; then
      kill -INT $(process_tree "$setup_pid") 2>/dev/null || true
      wait "$setup_pid" || true
    fi
  else
    echo "run.sh: interrupted" >&2 || true
  fi
  trap - INT
  kill -INT $$
}
trap on_interrupt INT

# Started with standard error closed (2>&-), bash reads this script through descriptor 2, which
# nobody can write: what the set-up and the main job say goes to /dev/null instead, rather than
# failing the set-up or landing in the text.
standard_error_takes_writes() {
  local flags
  flags=$(sed -n 's/^flags:[[:space:]]*//p' "/proc/$$/fdinfo/2" 2>/dev/null) || return 1
  [ -n "$flags" ] && (((8#$flags & 3) != 0))  # O_WRONLY or O_RDWR
}
standard_error_takes_writes || exec 2>/dev/null
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# PID and every process under it, from /proc (ps may not be installed yet).
process_tree() {
  local -A children=()
  local stat fields pid parent
  for stat in /proc/[0-9]*/stat; do
    { read -r fields <"$stat"; } 2>/dev/null || continue
    pid=${stat#/proc/}
    pid=${pid%/stat}
    fields=${fields##*) }  # after the command's name, which may hold anything
    read -r _ parent _ <<<"$fields"
    children[$parent]+=" $pid"
  done
  local queue=("$1")
  while [ ${#queue[@]} -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    echo "$pid"
    queue+=(${children[$pid]:-})
  done
}

# .venv stays as the set-up leaves it until the main job ends: the lock scripts/python_env.sh
# describes, on descriptor 9, which the set-up shares and the main job inherits.
exec 9>>"$root/.venv.lock"

# The set-up works in the checkout (the paths given are the caller's), reads nothing of the
# caller's standard input, and leaves the line above to this script. It runs in the background,
# so that the signal is handled at once rather than once the set-up has ended.
(
  trap - INT
  cd "$root" && KORDUNE_SETUP_INTERRUPTED_BY=run.sh exec bash scripts/setup.sh
) >&2 </dev/null &
wait $!
stage=start
kordune_python=$(cd "$root" && source scripts/python_env.sh && echo "$kordune_python")
# The main job reads the options and paths itself, as the other tools do. It starts with SIGINT
# blocked (env, where it can), so that a signal that comes while Python starts waits for the
# main job's Ctrl-C hook instead of ending it with no line; the main job unblocks it then.
block_sigint=()
env --block-signal=INT true 2>/dev/null && block_sigint=(env --block-signal=INT)
exec "${block_sigint[@]}" "$kordune_python" "$root/tools/main_job.py" "$@"
