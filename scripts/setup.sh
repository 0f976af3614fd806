#!/usr/bin/env bash
# Installs what a fresh machine lacks (Debian packages, the clang of scripts/test.sh's sanitizer
# build, the Python packages of scripts/python-packages.txt in the virtual environment .venv),
# then builds the engine and installs the Python module into .venv. Each long step is announced on
# standard error as it starts. Sets up once: what the set-up depends on is recorded in .venv, and a
# later run with nothing changed only compares that record and prints nothing. The packages are
# looked at again only when this script, the package lists, the python3 on PATH, the Debian
# packages or the chosen clang changed; the module is built again only when something its build
# reads changed (scripts/setup_record.sh: a source file, a build setting of the environment such
# as CXXFLAGS or CMAKE_ARGS, the compiler) or the module is no longer installed in .venv.
# A .venv in use is never changed (the lock of python_env.sh): the set-up waits while another one
# changes it, and stops with one line, status 1, when it would change it while another run of
# run.sh or test.sh holds it. It ends holding the lock shared, for its caller.
#   scripts/setup.sh [--deps-only]
set -euo pipefail
# The set-up's commands read nothing of the caller's standard input (a PDF piped to run.sh, a
# folder, a terminal): python3 fails to start on some of them, and venv or pip may wait on them.
exec </dev/null
cd "$(dirname "$0")/.."
source scripts/python_env.sh
source scripts/clang.sh
source scripts/setup_record.sh

# The environment's base is the python3 on PATH, not the environment itself when it is active.
PATH=$(printf '%s' "$PATH" | tr ':' '\n' | grep -vxF "$kordune_venv/bin" | paste -sd: -)
unset VIRTUAL_ENV

apt_packages=(
  g++ pkg-config zlib1g-dev libssl-dev libicu-dev libfmt-dev libgtest-dev libgmock-dev
  libbenchmark-dev libtbb-dev libboost-dev nlohmann-json3-dev ccache qpdf poppler-utils
  camlidl-doc asymptote-doc fonts-dejavu-core texlive-luatex texlive-font-utils
  texlive-plain-generic libtiff-tools python3-dev python3-venv valgrind
)

# How long building the module takes, as measured on a fresh clone (README.md, "Quick start").
build_time="17 to 19 minutes on 2 cores, about 3 on 8"

deps_record=$kordune_venv/kordune-deps.sha256
module_record=$kordune_venv/kordune-module.record

say() { echo "setup: $*" >&2; }

# .venv held shared from here on; a set-up that is changing it is waited for.
kordune_open_venv_lock
if ! flock -s -n 9; then
  say "waiting for another run.sh or test.sh of this checkout, which is setting up .venv"
  flock -s 9
fi
changing=""

# Takes .venv for a change (`what` says which) unless it is taken already: when another run holds
# it, the set-up stops here, with .venv as that run uses it.
change_venv() {
  [ -n "$changing" ] && return 0
  if ! flock -x -n 9; then
    say ".venv is in use by another run.sh or test.sh of this checkout: it is not changed under" \
      "it ($1); run this again once that run has ended"
    exit 1
  fi
  changing=1
}

# Why the environment is to change, before the packages are installed.
deps_change() {
  local was
  was=$(cat "$kordune_venv/kordune-base" 2>/dev/null || true)
  if [ ! -x "$kordune_python" ]; then
    echo "it is to be made"
  elif [ -n "$was" ] && [ "$was" != "$base_python" ]; then
    echo "it would be made again: python3 is now $(describe_python "$base_python"), was" \
      "$(describe_python "$was")"
  else
    echo "its packages would be installed again"
  fi
}

# Ctrl-C: one line instead of the end of a step's log, and the end by the signal that the caller
# (scripts/run.sh, the shell) expects. Runs once the step under way has ended. scripts/run.sh says
# the line itself (KORDUNE_SETUP_INTERRUPTED_BY), whenever the signal comes.
trap '[ -n "${KORDUNE_SETUP_INTERRUPTED_BY:-}" ] || say "interrupted"; trap - INT; kill -INT $$' INT

# Runs a long step with its output kept in build/setup-NAME.log and its progress on standard
# error (scripts/progress.sh: the build's step counter, and a line at least every 20 seconds);
# when it fails, the end of its log.
logged() {
  local name=$1 log=build/setup-$1.log
  shift
  mkdir -p build
  if ! { "$@"; echo "progress.sh: status $?"; } 2>&1 |
      bash scripts/progress.sh "setup: $name" "$log" >&2; then
    tail -n 40 "$log" >&2
    say "$name failed (full log: $log)"
    exit 1
  fi
}

# The python3 on PATH the environment is made from (none yet on a bare machine, before the
# Debian packages), and the C++ compiler its build settings name: scikit-build-core builds with
# that one when CXX is not set. A python3 that fails to answer ends the set-up: it is no sign of
# another interpreter, and .venv is never made again for it.
read_python() {
  local info errors
  if ! command -v python3 >/dev/null; then
    base_python="no python3"
    python_cxx=c++
    return
  fi
  errors=$(mktemp)
  if ! info=$(python3 -c 'import sys, sysconfig
print(sys.executable, sys.version.replace("\n", " "))
print(sysconfig.get_config_var("CXX") or "c++")' 2>"$errors"); then
    say "$(command -v python3) failed: $(tail -n 1 "$errors")"
    rm -f "$errors"
    exit 1
  fi
  rm -f "$errors"
  base_python=${info%%$'\n'*}
  python_cxx=${info#*$'\n'}
}

# "EXECUTABLE (Python VERSION)" of a line that read_python made.
describe_python() {
  local executable version
  read -r executable version _ <<<"$1"
  echo "$executable (Python $version)"
}

# Everything the installed packages depend on, as one line.
deps_state() {
  {
    sha256sum scripts/setup.sh scripts/clang.sh scripts/python_env.sh scripts/python-packages.txt
    echo "$base_python"
    dpkg-query -W -f='${Package} ${Version} ${Status}\n' "${apt_packages[@]}" 2>&1 || true
    cat "$kordune_clang_record" 2>/dev/null || true
  } | sha256sum | cut -d" " -f1
}

install_dependencies() {
  missing=()
  for p in "${apt_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done

  sudo_cmd=()
  with_sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
    with_sudo=" (with sudo)"
  fi
  apt_updated=""
  apt_update() {
    if [ -z "$apt_updated" ]; then
      "${sudo_cmd[@]}" apt-get update -qq
      apt_updated=1
    fi
  }
  apt_install() {
    apt_update
    logged apt-get env DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$@"
  }
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}$with_sudo"
    apt_install "${missing[@]}"
  fi

  # The clang of the sanitizer build (scripts/clang.sh): clang-19 and libclang-rt-19-dev, the same
  # on every machine; only where Debian lacks them, the newest clang it offers that works. Only
  # scripts/test.sh uses it: the messages say so, for whoever asked for the main job.
  say "checking the installed clang for the sanitizer build of scripts/test.sh"
  clang_version=$(kordune_pick_installed_clang || true)
  if [ "$clang_version" != "$kordune_clang_pinned_version" ]; then
    apt_update
    if apt-cache show "clang-$kordune_clang_pinned_version" \
         "libclang-rt-$kordune_clang_pinned_version-dev" >/dev/null 2>&1; then
      say "installing clang $kordune_clang_pinned_version for the sanitizer build of" \
        "scripts/test.sh$with_sudo"
      apt_install "clang-$kordune_clang_pinned_version" \
        "libclang-rt-$kordune_clang_pinned_version-dev"
      kordune_clang_works "$kordune_clang_pinned_version" &&
        clang_version=$kordune_clang_pinned_version
    fi
  fi
  if [ -z "$clang_version" ]; then
    for v in $(kordune_installable_clang_versions); do
      say "installing clang $v for the sanitizer build of scripts/test.sh$with_sudo"
      apt_install "clang-$v" "libclang-rt-$v-dev"
      if kordune_clang_works "$v"; then
        clang_version=$v
        break
      fi
      say "clang $v cannot build the fuzz targets here (Boost headers or fuzzer runtime)"
    done
  fi
  if [ -n "$clang_version" ]; then
    mkdir -p "$(dirname "$kordune_clang_record")"
    echo "clang++-$clang_version" >"$kordune_clang_record"
    say "the sanitizer build of scripts/test.sh uses clang++-$clang_version"
  else
    # Only the sanitizer build needs it (scripts/fuzz.sh stops with the same message).
    say "no clang $kordune_clang_min_version or later that builds the fuzz targets is installed" \
      "or offered by apt: scripts/test.sh's sanitizer build cannot run (the main job can)"
  fi

  # The virtual environment, made again when the python3 on PATH is another one (the Debian
  # packages may just have brought it; another pyenv version or conda environment first on PATH
  # does too). The module is then built again for it.
  read_python
  local was
  was=$(cat "$kordune_venv/kordune-base" 2>/dev/null || true)
  if [ ! -x "$kordune_python" ] || [ "$was" != "$base_python" ]; then
    if [ -n "$was" ] && [ "$was" != "$base_python" ]; then
      say "making the Python environment .venv again: python3 is now" \
        "$(describe_python "$base_python"), was $(describe_python "$was")"
      remade_for=$(describe_python "$base_python")
    else
      say "making the Python environment .venv from $(describe_python "$base_python")"
    fi
    # Its output goes to the log, as each step's does: venv shows Ctrl-C as a traceback.
    logged venv python3 -m venv --clear "$kordune_venv"
    echo "$base_python" >"$kordune_venv/kordune-base"
  fi
  say "installing the Python packages of scripts/python-packages.txt into .venv"
  logged packages "$kordune_python" -m pip install -q --disable-pip-version-check \
    -r scripts/python-packages.txt
}

read_python
remade_for=""
deps_now=$(deps_state)
if [ ! -x "$kordune_python" ] || [ "$(cat "$deps_record" 2>/dev/null)" != "$deps_now" ]; then
  change_venv "$(deps_change)"
  install_dependencies
  deps_now=$(deps_state)
  echo "$deps_now" >"$deps_record"
fi

# The caller goes on with .venv held shared.
hand_back_venv() { [ -z "$changing" ] || flock -s 9; }

# The Python module, built in build/python-* and installed into .venv (scripts/test.sh builds
# its own copy and passes --deps-only).
if [ "${1:-}" = "--deps-only" ]; then
  hand_back_venv
  exit 0
fi
module_now=$(kordune_module_state "$deps_now" "$kordune_venv" "$python_cxx")
changes=$(kordune_module_changes "$module_record" "$module_now")
if [ -n "$changes" ]; then
  change_venv "the module would be built again: $(kordune_describe_changes "$changes")"
  if [ -n "$remade_for" ]; then
    say "building the module again and installing it into .venv (made again for $remade_for;" \
      "$build_time)"
  elif [ "$changes" = new ]; then
    say "building the module and installing it into .venv ($build_time)"
  else
    say "building the module again and installing it into .venv" \
      "($(kordune_describe_changes "$changes"))"
  fi
  fresh=()
  kordune_configure_afresh "$changes" && fresh=(SKBUILD_CMAKE_FRESH=true)
  # pip -v lets the build's own output through, for its step counter.
  logged module env "${fresh[@]}" "$kordune_python" -m pip install -v \
    --disable-pip-version-check --no-build-isolation .
  kordune_write_module_record "$module_record" "$module_now" "$kordune_venv"
fi
hand_back_venv
