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
  libtiff-tools
)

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
source scripts/clang.sh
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

python3 -m pip install -q --disable-pip-version-check \
  "scikit-build-core>=0.9" "pybind11>=3.0,<4" "cmake>=3.20" ninja pytest "Pillow==11.3.0"

# The Python module, built in build/python-* and installed for the python3 on PATH
# (scripts/test.sh builds its own copy and passes --deps-only).
[ "${1:-}" = "--deps-only" ] && exit 0
python3 -m pip install -q --disable-pip-version-check --no-build-isolation .
