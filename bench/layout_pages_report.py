#!/usr/bin/env python3
"""Pages per second from an opened document to an analysed LTPage, single thread, and the share
of each stage, from bench/layout_pages_bench (see its header for the stages).

Usage: layout_pages_report.py [BENCH_BINARY] [--repetitions N]
The binary defaults to build/release/bench/layout_pages_bench. With repetitions, the fastest run
of each stage counts (the machine may be shared).
"""

import argparse
import json
import subprocess
import sys

STAGES = ["BM_Interpret", "BM_Record", "BM_Materialise", "BM_Analyse"]
LABELS = {
    "BM_Interpret": "interpretation (content, fonts, operators)",
    "BM_Record": "characters and paths into the arena",
    "BM_Materialise": "materialisation into LTPage",
    "BM_Analyse": "grouping (lines, boxes, hierarchy)",
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/release/bench/layout_pages_bench")
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    out = subprocess.run(
        [args.binary, "--benchmark_format=json", "--benchmark_min_time=1",
         f"--benchmark_repetitions={args.repetitions}"],
        capture_output=True, check=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    best, pages, kept = {}, 0, 0
    for run in runs:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"]
        seconds = run["cpu_time"] / 1000.0  # reported in milliseconds
        best[name] = min(best.get(name, seconds), seconds)
        pages = int(run.get("pages", pages))
        kept = max(kept, int(run.get("arena_kept_bytes", 0)))
    if not pages or any(stage not in best for stage in STAGES):
        sys.exit("no documents: install the Debian documentation PDFs (scripts/setup.sh)")
    total = best["BM_Analyse"]
    print(f"{pages} pages, {pages / total:.0f} pages/s to an analysed LTPage (one thread)")
    previous = 0.0
    for stage in STAGES:
        share = (best[stage] - previous) / total
        print(f"  {share:6.1%}  {LABELS[stage]}")
        previous = best[stage]
    print(f"page arena kept between pages: at most {kept / 1024:.0f} KiB")


if __name__ == "__main__":
    main()
