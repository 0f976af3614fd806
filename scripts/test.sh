#!/usr/bin/env bash
# Runs every test: the C++ tests (optimised, then under ASan+UBSan), the Python tests, and a
# short smoke run of each fuzz target with its seed corpus. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${KORDUNE_FUZZ_SECONDS:-20}

bash scripts/setup.sh

section() { printf '\n=== %s ===\n' "$*"; }

section "Style checks"
bash scripts/check_style.sh

section "C++ tests (release)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORDUNE_WERROR=ON \
  -DKORDUNE_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure

section "Python tests"
set +e
python3 -m pytest -q -p no:cacheprovider tests/python
status=$?
set -e
if [ $status -eq 5 ]; then
  echo "pytest collected no tests: the test setup is broken" >&2
  exit 1
fi
[ $status -eq 0 ] || exit $status

section "C++ tests (ASan + UBSan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORDUNE_WERROR=ON \
  -DKORDUNE_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure

section "Fuzz targets (${fuzz_seconds}s each)"
bash scripts/fuzz.sh --build-only
for target in build/fuzz/fuzz/*_fuzzer; do
  [ -x "$target" ] || continue
  bash scripts/fuzz.sh "$(basename "$target")" "$fuzz_seconds"
done
echo "all test suites passed"
