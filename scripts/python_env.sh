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
