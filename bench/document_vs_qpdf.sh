#!/usr/bin/env bash
# Reads the same PDFs with the document benchmark (open, resolve every object, decode every
# stream) and with `qpdf --check`, and prints both rates in MB/s of file bytes.
#   bench/document_vs_qpdf.sh [build-dir] [files or folders...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
shift || true
inputs=("$@")
[ ${#inputs[@]} -gt 0 ] || inputs=(/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf
  /usr/share/doc/libtasn1-doc/libtasn1.pdf /usr/share/doc/asymptote /usr/share/doc/camlidl)

files=()
for i in "${inputs[@]}"; do
  if [ -d "$i" ]; then
    while IFS= read -r f; do files+=("$f"); done < <(find "$i" -maxdepth 1 -name '*.pdf' | sort)
  elif [ -f "$i" ]; then
    files+=("$i")
  fi
done
[ ${#files[@]} -gt 0 ] || { echo "no PDF files" >&2; exit 1; }
bytes=$(cat "${files[@]}" | wc -c)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORDUNE_BENCH=ON -DKORDUNE_TESTS=OFF >/dev/null
cmake --build "$build" --target document_bench >/dev/null
spec=$(IFS=:; echo "${files[*]}")
echo "files: ${#files[@]}, $bytes bytes"
KORDUNE_BENCH_PDFS="$spec" "$build/bench/document_bench" --benchmark_min_time=2 2>/dev/null \
  | grep BM_

rounds=5
start=$(date +%s.%N)
for _ in $(seq $rounds); do
  for f in "${files[@]}"; do qpdf --check "$f" >/dev/null 2>&1 || true; done
done
end=$(date +%s.%N)
python3 -c "import sys; b, s, r = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]); \
print(f'qpdf --check: {b * r / s / 1e6:.1f} MB/s ({s / r * 1000:.1f} ms per pass)')" \
  "$bytes" "$(python3 -c "print($end - $start)")" "$rounds"
