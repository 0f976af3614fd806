#!/usr/bin/env bash
# Installs what a fresh machine lacks (Debian packages, the clang of the sanitizer build, the
# Python packages of scripts/python-packages.txt in the virtual environment .venv), then builds
# the engine and installs the Python module into .venv. Sets up once: what the set-up depends on
# is recorded in .venv, and a later run with nothing changed only compares that record (the
# packages are looked at again only when this script, the package lists, the python3 on PATH,
# the Debian packages or the chosen clang changed; the module is built again only when a file of
# its sources did).
#   scripts/setup.sh [--deps-only]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
source scripts/clang.sh

# The environment's base is the python3 on PATH, not the environment itself when it is active.
PATH=$(printf '%s' "$PATH" | tr ':' '\n' | grep -vxF "$kordune_venv/bin" | paste -sd: -)
unset VIRTUAL_ENV

apt_packages=(
  g++ pkg-config zlib1g-dev libssl-dev libicu-dev libfmt-dev libgtest-dev libgmock-dev
  libbenchmark-dev libtbb-dev libboost-dev nlohmann-json3-dev ccache qpdf poppler-utils
  camlidl-doc asymptote-doc fonts-dejavu-core texlive-luatex texlive-font-utils
  libtiff-tools python3-dev python3-venv valgrind
)

deps_record=$kordune_venv/kordune-deps.sha256
module_record=$kordune_venv/kordune-module.sha256

# Everything the installed packages depend on, as one line.
deps_state() {
  {
    sha256sum scripts/setup.sh scripts/clang.sh scripts/python_env.sh scripts/python-packages.txt
    python3 -c 'import sys; print(sys.executable, sys.version)'
    dpkg-query -W -f='${Package} ${Version} ${Status}\n' "${apt_packages[@]}" 2>&1 || true
    cat "$kordune_clang_record" 2>/dev/null || true
  } | sha256sum
}

# The sources of the module as the file system shows them (name, size, time of change).
module_state() {
  {
    echo "$1"
    find CMakeLists.txt pyproject.toml LICENSE README.md cmake data src tools \
      -name __pycache__ -prune -o -type f -printf '%p %s %T@\n' | LC_ALL=C sort
  } | sha256sum
}

install_dependencies() {
  missing=()
  for p in "${apt_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done

  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  apt_updated=""
  apt_install() {
    if [ -z "$apt_updated" ]; then
      "${sudo_cmd[@]}" apt-get update -qq
      apt_updated=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$@" >/dev/null
  }
  [ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"

  # The clang of the sanitizer build (scripts/clang.sh): clang-19 and libclang-rt-19-dev, the same
  # on every machine; only where Debian lacks them, the newest clang it offers that works.
  clang_version=$(kordune_pick_installed_clang || true)
  if [ "$clang_version" != "$kordune_clang_pinned_version" ]; then
    [ -n "$apt_updated" ] || { "${sudo_cmd[@]}" apt-get update -qq; apt_updated=1; }
    if apt-cache show "clang-$kordune_clang_pinned_version" \
         "libclang-rt-$kordune_clang_pinned_version-dev" >/dev/null 2>&1; then
      apt_install "clang-$kordune_clang_pinned_version" \
        "libclang-rt-$kordune_clang_pinned_version-dev"
      kordune_clang_works "$kordune_clang_pinned_version" &&
        clang_version=$kordune_clang_pinned_version
    fi
  fi
  if [ -z "$clang_version" ]; then
    for v in $(kordune_installable_clang_versions); do
      apt_install "clang-$v" "libclang-rt-$v-dev"
      if kordune_clang_works "$v"; then
        clang_version=$v
        break
      fi
      echo "setup: clang $v cannot build the fuzz targets here (Boost headers or fuzzer runtime)" >&2
    done
  fi
  if [ -n "$clang_version" ]; then
    mkdir -p "$(dirname "$kordune_clang_record")"
    echo "clang++-$clang_version" >"$kordune_clang_record"
    echo "setup: the sanitizer build uses clang++-$clang_version" >&2
  else
    # Only the sanitizer build needs it (scripts/fuzz.sh stops with the same message).
    echo "setup: no clang $kordune_clang_min_version or later that builds the fuzz targets is" \
      "installed or offered by apt" >&2
  fi

  # The virtual environment, made again when the python3 on PATH is another one.
  local base
  base=$(python3 -c 'import sys; print(sys.executable, sys.version)')
  if [ ! -x "$kordune_python" ] || [ "$(cat "$kordune_venv/kordune-base" 2>/dev/null)" != "$base" ]
  then
    python3 -m venv --clear "$kordune_venv"
    echo "$base" >"$kordune_venv/kordune-base"
  fi
  "$kordune_python" -m pip install -q --disable-pip-version-check -r scripts/python-packages.txt
}

deps_now=$(deps_state)
if [ ! -x "$kordune_python" ] || [ "$(cat "$deps_record" 2>/dev/null)" != "$deps_now" ]; then
  rm -f "$module_record"
  install_dependencies
  deps_now=$(deps_state)
  echo "$deps_now" >"$deps_record"
fi

# The Python module, built in build/python-* and installed into .venv (scripts/test.sh builds
# its own copy and passes --deps-only).
[ "${1:-}" = "--deps-only" ] && exit 0
module_now=$(module_state "$deps_now")
if [ "$(cat "$module_record" 2>/dev/null)" != "$module_now" ]; then
  "$kordune_python" -m pip install -q --disable-pip-version-check --no-build-isolation .
  echo "$module_now" >"$module_record"
fi
