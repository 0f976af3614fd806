#!/usr/bin/env bash
# Shows a long build's progress without its flood of lines: reads the build's output on standard
# input, keeps all of it in LOG, and prints the build's own step counter ("LABEL [120/311]") at
# each tenth of the steps and at least every 20 seconds, so no stretch of a build is silent, even
# one long compile. On a terminal the counter is redrawn in place every few seconds instead.
# Ninja's "no work to do" is passed on. The build's caller ends its output with the line
# "progress.sh: status N", N being the build's exit status (not kept in LOG): when N is 0 and a
# counter was shown, the last line says the build is done and how long it took ("LABEL: done in
# 738s"), and the exit status is N, so that the caller shows the end of LOG when it failed.
# Without that line the exit status is 0.
# With --pass, every line goes through as well, and only the "still at work" lines are added
# (for a step whose own lines come far apart); a line still unfinished after 20 seconds is shown
# as far as it came.
#   { some-build; echo "progress.sh: status $?"; } 2>&1 | bash scripts/progress.sh [--pass] LABEL LOG
set -uo pipefail
pass=""
if [ "${1:-}" = --pass ]; then
  pass=1
  shift
fi
label=${1:?label} log=${2:?log file}
: >"$log"
tty=""
[ -t 1 ] && [ -z "$pass" ] && tty=1
start=$SECONDS
last_print=$SECONDS
done_steps="" total="" tenth=-1 shown="" status=""

show() {
  if [ -n "$tty" ]; then
    printf '\r%s\033[K' "$1"
  else
    printf '%s\n' "$1"
  fi
  last_print=$SECONDS
}

status_line() {
  local elapsed=$((SECONDS - start))
  if [ -n "$total" ]; then
    echo "$label [$done_steps/$total] ${elapsed}s"
  else
    echo "$label: still at work, ${elapsed}s"
  fi
}

partial=""
while :; do
  line=""
  if IFS= read -r -t 2 line; then
    line=$partial$line
    partial=""
  elif [ $? -gt 128 ]; then
    # No whole line within 2 s: keep what came of one, and say the build is still at work. A
    # long line that passes through (pytest's dots) is shown as far as it came instead.
    partial+=$line
    if [ $((SECONDS - last_print)) -ge 20 ]; then
      if [ -n "$pass" ] && [ -n "$partial" ]; then
        printf '%s\n' "$partial" >>"$log"
        printf '%s\n' "$partial"
        partial=""
        last_print=$SECONDS
      else
        show "$(status_line)"
        shown=1
      fi
    fi
    continue
  else
    # End of input; a last line without a newline is still a line.
    line=$partial$line
    [ -n "$line" ] || break
    partial=""
  fi
  if [[ $line =~ ^(.*)"progress.sh: status "([0-9]+)$ ]]; then
    # The build's status, after a last line of its own that may lack its newline.
    status=${BASH_REMATCH[2]}
    line=${BASH_REMATCH[1]}
    [ -n "$line" ] || continue
  fi
  printf '%s\n' "$line" >>"$log"
  if [ -n "$pass" ]; then
    printf '%s\n' "$line"
    last_print=$SECONDS
  elif [[ $line =~ ^[[:space:]]*\[([0-9]+)/([0-9]+)\] ]]; then
    done_steps=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    now_tenth=$((done_steps * 10 / total))
    if [ "$now_tenth" -ne "$tenth" ] ||
       { [ -n "$tty" ] && [ $((SECONDS - last_print)) -ge 2 ]; } ||
       [ $((SECONDS - last_print)) -ge 20 ]; then
      tenth=$now_tenth
      show "$(status_line)"
      shown=1
    fi
  elif [[ $line == *"ninja: no work to do."* ]]; then
    show "$label: nothing to rebuild"
    shown=""
    [ -n "$tty" ] && echo
  fi
done
if [ -n "$shown" ] && [ -z "$pass" ]; then
  if [ "$status" = 0 ]; then
    show "$label: done in $((SECONDS - start))s"
  elif [ -n "$tty" ]; then
    show "$(status_line)"  # the caller says what failed, on a line of its own
  fi
  [ -n "$tty" ] && echo
fi
exit "${status:-0}"
