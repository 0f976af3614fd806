#!/usr/bin/env python3
"""Counting pages: kordune's page_count() against poppler's pdfinfo, in one interleaved run.

    bench/page_count_vs_pdfinfo.py ROUNDS FILE... -- NAME=BUILD_DIR...

Each BUILD_DIR holds a built _kordune module (e.g. build/release/src/python); giving two (an
older build and the current one) compares them in the same run. Per round and file, every
build's worker process (started once, module imported once) opens the file and calls
page_count(), timed inside the worker (the document's release included); then pdfinfo runs on
the file, timed as a whole process. The first round warms up; medians of ROUNDS follow, with
each build's ratio to pdfinfo, the figure to read on a shared machine.
"""
import statistics
import subprocess
import sys
import time

WORKER = r'''
import sys, time
sys.path.insert(0, sys.argv[1])
import _kordune
for line in sys.stdin:
    path = line.rstrip("\n")
    start = time.perf_counter()
    count = _kordune.PDFDocument.from_path(path).page_count()
    print(f"{(time.perf_counter() - start) * 1000:.3f} {count}", flush=True)
'''


def pdfinfo_pages(output):
    for line in output.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def main():
    args = sys.argv[1:]
    if "--" not in args or len(args) < 4:
        sys.exit(__doc__)
    rounds = int(args[0])
    split = args.index("--")
    files = args[1:split]
    builds = dict(arg.split("=", 1) for arg in args[split + 1:])
    workers = {
        name: subprocess.Popen([sys.executable, "-c", WORKER, folder], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
        for name, folder in builds.items()
    }
    for path in files:
        times = {name: [] for name in [*builds, "pdfinfo"]}
        pages = {}
        for round_ in range(rounds + 1):
            for name, worker in workers.items():
                worker.stdin.write(path + "\n")
                worker.stdin.flush()
                ms, count = worker.stdout.readline().split()
                pages[name] = int(count)
                if round_:
                    times[name].append(float(ms))
            start = time.perf_counter()
            done = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
            if round_:
                times["pdfinfo"].append((time.perf_counter() - start) * 1000)
            pages["pdfinfo"] = pdfinfo_pages(done.stdout)
        medians = {name: statistics.median(values) for name, values in times.items()}
        print(path)
        for name, median in medians.items():
            print(f"  {name:10s} {median:8.2f} ms  pages {pages[name]:7d}  "
                  f"ratio to pdfinfo {median / medians['pdfinfo']:.2f}")
    for worker in workers.values():
        worker.stdin.close()
        worker.wait()


main()
