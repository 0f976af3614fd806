# The project's Python environment: a virtual environment in .venv, made by scripts/setup.sh
# from the python3 on PATH (Debian's own python3 refuses packages installed beside its own).
# The scripts source this file from the repository root.

kordune_venv=$PWD/.venv
kordune_python=$kordune_venv/bin/python3

# Puts the environment first on PATH, as its bin/activate does: python3, pip, cmake, ctest and
# ninja are then the environment's.
kordune_use_venv() {
  export VIRTUAL_ENV=$kordune_venv
  export PATH="$kordune_venv/bin:$PATH"
  unset PYTHONHOME
}

# The lock that keeps .venv from being changed while it is used (scripts/setup.sh): a run of
# run.sh or test.sh holds it shared on descriptor 9, which its commands inherit; a set-up that
# changes .venv holds it exclusive. It is a file beside .venv, which `venv --clear` would empty.
kordune_venv_lock=$PWD/.venv.lock

# Opens the lock on descriptor 9, unless descriptor 9 already holds this checkout's lock (the
# set-up started by run.sh or test.sh shares theirs, and so the lock they hold).
kordune_open_venv_lock() {
  local held
  held=$(readlink "/proc/$$/fd/9" 2>/dev/null) || held=""
  [ -n "$held" ] && [ "$held" = "$(readlink -f "$kordune_venv_lock")" ] && return 0
  exec 9>>"$kordune_venv_lock"
}
