# The clang of the sanitizer build and the fuzz targets, chosen by one rule that scripts/setup.sh
# and scripts/fuzz.sh share (both source this file from the repository root):
#
#   the newest clang++-N (N >= 16) on PATH that links a libFuzzer target with ASan and UBSan and
#   compiles the engine's use of Boost.Geometry (cmake/boost_geometry_probe.cpp, as it is or
#   with the one flag CMake may add for it, see cmake/KorduneBoostGeometry.cmake).
#
# The Boost test matters: Debian 12 offers clang up to 22 but ships Boost 1.74, whose headers no
# clang from 20 on compiles. setup.sh installs the newest clang Debian offers that passes when no
# installed one does, and records its choice in build/fuzz-compiler; fuzz.sh uses the record.

kordune_clang_min_version=16
# The clang every machine is given: clang-19 with libclang-rt-19-dev, which Debian 12 and 13 both
# offer and which compiles Boost 1.74. The rule above is only the fallback where it is missing.
kordune_clang_pinned_version=19
kordune_clang_record=build/fuzz-compiler

# Versions N with a clang++-N on PATH, newest first.
kordune_installed_clang_versions() {
  compgen -c clang++- | sed -n 's/^clang++-\([0-9][0-9]*\)$/\1/p' | sort -rnu |
    awk -v min="$kordune_clang_min_version" '$1 >= min'
}

# Versions N for which Debian offers clang-N and its runtime libraries, newest first.
kordune_installable_clang_versions() {
  apt-cache search --names-only '^clang-[0-9]+$' 2>/dev/null |
    sed -n 's/^clang-\([0-9][0-9]*\) .*/\1/p' | sort -rnu |
    awk -v min="$kordune_clang_min_version" '$1 >= min' |
    while read -r v; do
      apt-cache show "libclang-rt-$v-dev" >/dev/null 2>&1 && echo "$v"
    done
}

# Whether clang++-N builds the sanitizer build here (see the rule above).
kordune_clang_works() {
  local cxx="clang++-$1" dir status=1
  command -v "$cxx" >/dev/null || return 1
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$dir/probe_fuzzer.cpp"
  if "$cxx" -fsanitize=fuzzer,address,undefined "$dir/probe_fuzzer.cpp" -o "$dir/probe_fuzzer" \
       >/dev/null 2>&1; then
    if "$cxx" -std=c++2b -fsyntax-only cmake/boost_geometry_probe.cpp >/dev/null 2>&1 ||
       "$cxx" -std=c++2b -fsyntax-only -Werror=unknown-warning-option \
         -Wno-enum-constexpr-conversion cmake/boost_geometry_probe.cpp >/dev/null 2>&1; then
      status=0
    fi
  fi
  rm -rf "$dir"
  return $status
}

# The pinned version when it is installed and works, else the newest installed one that works,
# or nothing.
kordune_pick_installed_clang() {
  local v
  for v in "$kordune_clang_pinned_version" $(kordune_installed_clang_versions); do
    if kordune_clang_works "$v"; then
      echo "$v"
      return 0
    fi
  done
  return 1
}

# The compiler fuzz.sh builds with: the recorded one while it is still on PATH, else the rule
# applied to what is installed (and recorded). Nothing when no installed clang works.
kordune_fuzz_compiler() {
  local recorded v
  if [ -f "$kordune_clang_record" ]; then
    recorded=$(cat "$kordune_clang_record")
    if command -v "$recorded" >/dev/null; then
      echo "$recorded"
      return 0
    fi
  fi
  v=$(kordune_pick_installed_clang) || return 1
  mkdir -p "$(dirname "$kordune_clang_record")"
  echo "clang++-$v" >"$kordune_clang_record"
  echo "clang++-$v"
}

# Whether the CMake cache CACHE was configured with the C++ compiler COMPILER (a name found on
# PATH, or a path). Both are compared by the file they resolve to, not by the cache line's text:
# CMake writes "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/clang++-19" on the first configure, and
# "CMAKE_CXX_COMPILER:UNINITIALIZED=clang++-19" when it is given the name again.
kordune_cache_uses_compiler() {
  local cache=$1 wanted cached
  cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Za-z]*=//p' "$cache" 2>/dev/null | head -n 1)
  [ -n "$cached" ] || return 1
  wanted=$(type -P "$2") && cached=$(type -P "$cached") || return 1
  [ "$(readlink -f "$wanted")" = "$(readlink -f "$cached")" ]
}
