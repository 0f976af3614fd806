#!/usr/bin/env python3
"""Books whose pages all share one resources dictionary that names every page's image or font.

    bench/shared_resources.py [--build DIR] [--sizes N ...] [--kinds images fonts] [--rounds N]

Each book has N pages and one /Resources object that every page names: "images" lists N small
grey images (page i draws image i, as a producer that put every scan of a book into one
dictionary writes it), "fonts" lists N Helvetica font objects (page i writes one line in font i).
A page should cost what it draws, not what the shared dictionary holds, so the CPU per page
should stay flat as N grows.

For each book, in this one invocation (best of --rounds, each in a fresh process):
  - ours, CPU per page: extract_text_from_path pinned to one CPU (taskset), so one worker;
  - PyMuPDF, CPU per page: get_text of every page, pinned likewise; the column is left out when
    pymupdf cannot be imported;
  - ours, wall time with one worker and with all cores, and their ratio (images books only).
The ratios ours / PyMuPDF and all cores / one worker are what to read: the machine is shared,
so its load average is printed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def pdf_file(objects, root):
    """A PDF with a classic cross-reference table; `objects` maps numbers to their bodies."""
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        if num in offsets:
            out += b"%010d 00000 n \n" % offsets[num]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)
    return bytes(out)


def stream(entries, data):
    return b"<< %s /Length %d >>\nstream\n" % (entries, len(data)) + data + b"\nendstream"


def book(kind, n):
    first = 10
    contents = first + n
    pages = contents + n
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = b" ".join(b"%d 0 R" % (pages + i) for i in range(n))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)
    if kind == "images":
        names = b" ".join(b"/Im%d %d 0 R" % (i, first + i) for i in range(n))
        objects[3] = b"<< /XObject << %s >> >>" % names
        scan = zlib.compress(bytes(64 * 64))
        for i in range(n):
            objects[first + i] = stream(
                b"/Type /XObject /Subtype /Image /Width 64 /Height 64 /BitsPerComponent 8 "
                b"/ColorSpace /DeviceGray /Filter /FlateDecode", scan)
            objects[contents + i] = stream(b"", b"q 612 0 0 792 0 0 cm /Im%d Do Q" % i)
    else:
        names = b" ".join(b"/F%d %d 0 R" % (i, first + i) for i in range(n))
        objects[3] = b"<< /Font << %s >> >>" % names
        for i in range(n):
            objects[first + i] = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                  b"/Encoding /WinAnsiEncoding >>")
            objects[contents + i] = stream(
                b"", b"BT /F%d 12 Tf 72 700 Td (Page %d of the book) Tj ET" % (i, i))
    for i in range(n):
        objects[pages + i] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                              b"/Resources 3 0 R /Contents %d 0 R >>" % (contents + i))
    return pdf_file(objects, 1)


# Prints the CPU seconds and the wall seconds of one extraction of the whole book.
CHILD = """
import resource, sys, time
peer, path = sys.argv[1], sys.argv[2]
def cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime
if peer == "ours":
    import _kordune
    c, w = cpu(), time.perf_counter()
    _kordune.extract_text_from_path(path)
else:
    import pymupdf
    c, w = cpu(), time.perf_counter()
    document = pymupdf.open(path)
    for page in document:
        page.get_text()
print(cpu() - c, time.perf_counter() - w)
"""


def measure(peer, path, module_dir, one_cpu, rounds):
    """Best (CPU seconds, wall seconds) over `rounds` fresh processes."""
    env = dict(os.environ)
    if peer == "ours":
        env["PYTHONPATH"] = str(module_dir)
    command = [sys.executable, "-c", CHILD, peer, str(path)]
    if one_cpu:
        command = ["taskset", "-c", str(min(os.sched_getaffinity(0))), *command]
    best = None
    for _ in range(rounds):
        out = subprocess.run(command, env=env, capture_output=True, text=True, check=True)
        cpu, wall = (float(v) for v in out.stdout.split())
        best = (cpu, wall) if best is None else (min(best[0], cpu), min(best[1], wall))
    return best


def has_pymupdf():
    probe = subprocess.run([sys.executable, "-c", "import pymupdf"], capture_output=True)
    return probe.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build/release"))
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 2000, 4000])
    parser.add_argument("--kinds", nargs="+", default=["images", "fonts"],
                        choices=["images", "fonts"])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    module_dir = Path(args.build) / "src/python"
    if shutil.which("taskset") is None:
        sys.exit("taskset is needed to pin the one-worker runs")
    peer = has_pymupdf()
    print(f"load average {os.getloadavg()[0]:.1f} on {len(os.sched_getaffinity(0))} CPUs; "
          f"PyMuPDF {'measured' if peer else 'not importable, left out'}")
    folder = Path(tempfile.mkdtemp(prefix="shared-resources-"))
    try:
        for kind in args.kinds:
            for n in args.sizes:
                path = folder / f"book-{kind}-{n}.pdf"
                path.write_bytes(book(kind, n))
                cpu, one_wall = measure("ours", path, module_dir, True, args.rounds)
                row = f"{kind:6} {n:6} pages: ours {1000 * cpu / n:7.3f} ms CPU/page"
                if peer:
                    theirs, _ = measure("pymupdf", path, module_dir, True, args.rounds)
                    row += (f", PyMuPDF {1000 * theirs / n:7.3f} ms CPU/page"
                            f", ours/PyMuPDF {cpu / theirs:5.2f}")
                if kind == "images":
                    _, all_wall = measure("ours", path, module_dir, False, args.rounds)
                    row += (f"; wall one worker {one_wall:6.2f} s, all cores {all_wall:6.2f} s"
                            f", all/one {all_wall / one_wall:5.2f}")
                print(row, flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
