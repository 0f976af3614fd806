"""The cost of os.fork() inside a running asyncio loop once the process has read an async page
stream (the module's fork hooks then run around every fork), against the same forks outside any
loop and in a process that never imported the module: each fork's child leaves at once with
os._exit and the parent waits for it. The median of ROUNDS rounds of FORKS forks: the time they
took, and the CPU time that the parent and its children spent (which a busy machine disturbs
less).

    PYTHONPATH=build/release/src/python:tests/python:tests/python/stubs \\
        taskset -c 1 python3 bench/fork_in_loop.py [FORKS] [ROUNDS]
"""
import asyncio
import os
import resource
import statistics
import subprocess
import sys
import time

FORKS = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3


def forks():
    """(wall seconds, CPU seconds of the parent and its children)."""
    start, parent_start = time.perf_counter(), resource.getrusage(resource.RUSAGE_SELF)
    children = 0.0
    for _ in range(FORKS):
        pid = os.fork()
        if pid == 0:
            os._exit(0)
        usage = os.wait4(pid, 0)[2]
        children += usage.ru_utime + usage.ru_stime
    parent_end = resource.getrusage(resource.RUSAGE_SELF)
    parent = (parent_end.ru_utime - parent_start.ru_utime +
              parent_end.ru_stime - parent_start.ru_stime)
    return time.perf_counter() - start, parent + children


async def in_loop():
    return forks()


def measure(kind):
    if kind != "no module":
        import _kordune
        from extract_fixtures import numbered_pages, text_pdf

        async def read():
            return [page async for page in _kordune.extract_pages_async(text_pdf(numbered_pages(3)))]
        asyncio.run(read())
    if kind == "stream used, outside a loop":
        return forks()
    return asyncio.run(in_loop())


KINDS = ["no module", "stream used, outside a loop", "stream used, in a running loop"]
if len(sys.argv) > 3:  # one round of one kind, in a process of its own
    print(*measure(sys.argv[3]))
    sys.exit(0)
times = {kind: [] for kind in KINDS}
for _ in range(ROUNDS):
    for kind in KINDS:  # interleaved, so that a busy moment weighs on every kind alike
        out = subprocess.run([sys.executable, __file__, str(FORKS), "1", kind],
                             capture_output=True, text=True, check=True)
        times[kind].append([float(value) for value in out.stdout.split()])
for kind in KINDS:
    wall = statistics.median(t[0] for t in times[kind])
    cpu = statistics.median(t[1] for t in times[kind])
    print(f"{kind:32s} wall {wall:5.2f} s, CPU {cpu:5.2f} s per {FORKS} forks "
          f"({cpu / FORKS * 1e3:.2f} ms of CPU a fork)")
