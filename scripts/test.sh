#!/usr/bin/env bash
# Runs every test: the Python tests against the optimised module built in build/release, the C++
# tests under ASan+UBSan, a short run of each fuzz target over its seeds and saved regressions,
# and the work test (instructions counted by callgrind). Exits non-zero on any failure. The C++ tests are built once, in the sanitizer
# build: building them again with g++ doubled their share of a run that must stay short on two
# cores, and the optimised engine is what the Python tests exercise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${KORDUNE_FUZZ_SECONDS:-10}

# The Python tests run as on a fresh machine, whose stdout and stderr are buffered: some faults
# (an error printed by a daemon thread at exit) show only then.
unset PYTHONUNBUFFERED

# .venv, held shared for the whole run (scripts/python_env.sh): no set-up changes it meanwhile.
source scripts/python_env.sh
kordune_open_venv_lock
bash scripts/setup.sh --deps-only
# The Python, CMake and Ninja of .venv, which setup.sh made.
kordune_use_venv

section() { printf '\n=== %s ===\n' "$*"; }

# Runs a build with its output kept in LOG and only its step counter shown (scripts/progress.sh);
# when it fails, the end of the log.
build() {
  local label=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  if ! { "$@"; echo "progress.sh: status $?"; } 2>&1 | bash scripts/progress.sh "$label" "$log"; then
    tail -n 40 "$log" >&2
    echo "$label failed (full log: $log)" >&2
    exit 1
  fi
}

section "Style checks"
bash scripts/check_style.sh

section "Release build (g++: engine, benchmarks, tools, Python module)"
release_build() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORDUNE_WERROR=ON \
    -DKORDUNE_TESTS=OFF -DKORDUNE_BENCH=ON -DKORDUNE_PYTHON=ON -DKORDUNE_UNITY=ON \
    -Dpybind11_DIR="$("$kordune_python" -m pybind11 --cmakedir)" &&
    cmake --build build/release -j "$jobs"
}
build "release build" build/release.log release_build

# Runs pytest over tests/python with the module built above; extra arguments go to pytest. Its
# lines of dots can take long on two cores: one that has not ended after 20 seconds is shown as
# far as it came.
python_tests() {
  local status
  set +e
  PYTHONPATH="$root/build/release/src/python${PYTHONPATH:+:$PYTHONPATH}" \
    "$kordune_python" -m pytest -q -p no:cacheprovider tests/python "$@" 2>&1 |
    bash scripts/progress.sh --pass "python tests" build/python-tests.log
  status=${PIPESTATUS[0]}
  set -e
  if [ $status -eq 5 ]; then
    echo "pytest collected no tests: the test setup is broken" >&2
    exit 1
  fi
  [ $status -eq 0 ] || exit $status
}

section "Python tests"
python_tests

# The debug allocator overwrites freed memory at once and checks every block, so a binding that
# uses a Python object it holds no reference to (an item a range made and let go of) fails here
# at once, not by chance. Left out, to keep the run short: the tests of threads, signals, exits
# and forks, which spend most of the suite's time waiting on threads and child processes and
# hand the module no Python values the others do not, and the async stream's comparisons on
# whole real documents (the rest of its tests still run).
section "Python tests under the debug allocator (PYTHONMALLOC=debug)"
PYTHONMALLOC=debug python_tests \
  --ignore=tests/python/test_call_threads.py --ignore=tests/python/test_exit_during_calls.py \
  --ignore=tests/python/test_extract_threads.py --ignore=tests/python/test_forked_children.py \
  --ignore=tests/python/test_interrupted_calls.py --ignore=tests/python/test_interrupted_pages.py \
  --ignore=tests/python/test_interrupted_stream_steps.py \
  --deselect=tests/python/test_async_pages.py::test_real_documents_equal_extract_pages

section "Sanitizer build (clang: ASan + UBSan; C++ tests and fuzz targets)"
KORDUNE_UNITY=ON bash scripts/fuzz.sh --build-only

section "C++ tests (ASan + UBSan)"
# A few tests take half a minute under the sanitizers: a line at least every 20 seconds says
# the run is still at work when they are all that is left.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/fuzz -j "$jobs" --output-on-failure 2>&1 |
  bash scripts/progress.sh --pass "C++ tests" build/fuzz/ctest.log

section "Fuzz targets (${fuzz_seconds}s each, $jobs at a time, seeds and regressions first)"
logs=build/fuzz/logs
rm -rf "$logs"
mkdir -p "$logs"
targets=()
for target in build/fuzz/fuzz/*_fuzzer; do
  [ -x "$target" ] && targets+=("$(basename "$target")")
done
# Each target is one single-threaded process: run as many at once as there are cores. Each
# target's result and the end of its log show as it ends, under a lock so that two ending
# together do not mix their lines.
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c '
  result=passed
  bash scripts/fuzz.sh --no-build "$1" "$2" >"$3/$1.log" 2>&1 || { result=FAILED; touch "$3/$1.failed"; }
  flock "$3/.print" bash -c "printf -- \"--- %s: %s\n\" \"\$1\" \"\$2\"; cat \"\$3\"" \
    _ "$1" "$result" "$3/$1.log"' _ {} "$fuzz_seconds" "$logs"
failed=()
for target in "${targets[@]}"; do
  [ -e "$logs/$target.failed" ] && failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi

# Exact instruction counts under callgrind, with the peak heap, of reading files of many shapes
# at two sizes: the work grows in proportion to the file (tests/work/run_work_test.py).
section "Work in proportion to the file (callgrind, $jobs at a time)"
# It prints when it is done: a line at least every 20 seconds says it is still at work.
"$kordune_python" tests/work/run_work_test.py \
  --driver build/release/tests/work/kordune_work_driver --jobs "$jobs" 2>&1 |
  bash scripts/progress.sh --pass "work test" build/work-test.log
echo "all test suites passed"
