#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, with the C++ tests in the same
# instrumented build) and runs one of them.
#   scripts/fuzz.sh --build-only
#   scripts/fuzz.sh <target> [seconds]    e.g. scripts/fuzz.sh parser_object_fuzzer 600
#   scripts/fuzz.sh --no-build <target> [seconds]    runs a target of the existing build
# The target first replays its seed corpus (fuzz/corpus/<target>) and saved regressions
# (fuzz/regressions/<target>), then fuzzes for the given time. New inputs go to build/fuzz/corpus.
# The engine compiles in unity batches, as in the test script, so that either reuses the other's
# build; KORDUNE_UNITY=OFF compiles it file by file (and builds build/fuzz again).
set -euo pipefail
cd "$(dirname "$0")/.."
# The CMake and Ninja of .venv, once scripts/setup.sh has made it.
source scripts/python_env.sh
[ ! -x "$kordune_python" ] || kordune_use_venv

build_targets() {
  # The clang scripts/setup.sh chose (see scripts/clang.sh for the rule).
  source scripts/clang.sh
  local clang
  clang=$(kordune_fuzz_compiler) || {
    echo "no clang++ $kordune_clang_min_version or later that builds the fuzz targets:" \
      "run scripts/setup.sh" >&2
    exit 1
  }
  # A build configured with another compiler starts afresh (CMake cannot switch compilers); one
  # with the same compiler, however its cache names it, is reused.
  local cache=build/fuzz/CMakeCache.txt
  if [ -f "$cache" ] && ! kordune_cache_uses_compiler "$cache" "$clang"; then
    echo "fuzz build: the compiler changed to $clang, building afresh" >&2
    rm -rf "$cache" build/fuzz/CMakeFiles
  fi

  mkdir -p build/fuzz
  local log=build/fuzz/build.log
  # -O1 with line tables: readable sanitizer reports, and a build far shorter than -O2 -g. The
  # compiler goes in by its path, so that the cache keeps naming it the same way.
  if ! { cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
           -DCMAKE_CXX_COMPILER="$(type -P "$clang")" -DKORDUNE_FUZZ=ON -DKORDUNE_TESTS=ON \
           -DKORDUNE_UNITY="${KORDUNE_UNITY:-ON}" &&
         cmake --build build/fuzz -j "$(nproc 2>/dev/null || echo 2)"
         echo "progress.sh: status $?"; } 2>&1 |
       bash scripts/progress.sh "sanitizer build" "$log"; then
    tail -n 40 "$log" >&2
    echo "fuzz build failed (full log: $log)" >&2
    exit 1
  fi
}

case "${1:-}" in
  --build-only) build_targets; exit 0 ;;
  --no-build) shift ;;
  *) build_targets ;;
esac

target=${1:?target name}
seconds=${2:-60}
binary=build/fuzz/fuzz/$target
[ -x "$binary" ] || { echo "no fuzz target $target" >&2; exit 1; }

work=build/fuzz/corpus/$target
mkdir -p "$work" "fuzz/corpus/$target"
seeds=(fuzz/corpus/$target)
[ -d "fuzz/regressions/$target" ] && seeds+=("fuzz/regressions/$target")
dict=()
[ -f fuzz/pdf.dict ] && dict=(-dict=fuzz/pdf.dict)
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$binary" "${dict[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ "$work" "${seeds[@]}" 2>&1 | tail -n 12
