#!/usr/bin/env bash
# Installs what a fresh machine lacks (Debian packages, Python packages), then builds the engine
# and installs the Python module. Safe to run again: it installs only what is missing.
#   scripts/setup.sh [--deps-only]
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  g++ pkg-config zlib1g-dev libssl-dev libicu-dev libfmt-dev libgtest-dev libgmock-dev
  libbenchmark-dev libtbb-dev libboost-dev nlohmann-json3-dev ccache qpdf poppler-utils
  camlidl-doc asymptote-doc fonts-dejavu-core texlive-luatex texlive-font-utils
)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# clang with its fuzzer runtime, for the fuzz targets: the newest one Debian offers that can
# compile the engine (clang 16 or later).
have_clang=""
for v in 19 18 17 16; do
  if command -v "clang++-$v" >/dev/null && ls /usr/lib/llvm-$v/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
    have_clang=$v
    break
  fi
done

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if [ ${#missing[@]} -gt 0 ] || [ -z "$have_clang" ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  if [ -z "$have_clang" ]; then
    for v in 19 18 17 16; do
      if apt-cache show "clang-$v" >/dev/null 2>&1; then
        missing+=("clang-$v" "libclang-rt-$v-dev")
        break
      fi
    done
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

python3 -m pip install -q --disable-pip-version-check \
  "scikit-build-core>=0.9" "pybind11>=3.0,<4" "cmake>=3.20" ninja pytest

# The Python module, built in build/python-* and installed for the python3 on PATH
# (scripts/test.sh builds its own copy and passes --deps-only).
[ "${1:-}" = "--deps-only" ] && exit 0
python3 -m pip install -q --disable-pip-version-check --no-build-isolation .
