#!/usr/bin/env python3
"""The memory a page list costs per kept character: extract_pages over a text-heavy document,
every page kept, against the characters the pages hold.

    bench/layout_footprint.py [--build DIR] [--before DIR] [FILE...]

--build names the folder of the module to measure (default build/release/src/python); --before
names a second one (an older build) measured the same way in the same run, so that the two
figures can be read side by side. Without files it measures a generated document of 400 pages
of Helvetica text (about 1.5 million characters) and, when installed, two long Debian
documentation PDFs.

For each document and module, one child process reads the file, calls extract_pages with the
default layout parameters and keeps the list. Reported: the heap in use after the call minus
before it (glibc's mallinfo2, all arenas, mapped chunks included), the number of LTChar objects
the pages hold (counted by walking them afterwards), the heap bytes per kept character, and the
process's peak resident set.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEBIAN_DOCS = [
    "/usr/share/doc/texlive-doc/latex/koma-script/scrguide-en.pdf",
    "/usr/share/doc/texlive-doc/luatex/base/luatex.pdf",
]

CHILD = r"""
import ctypes, gc, json, resource, sys
import _kordune

class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]

libc = ctypes.CDLL("libc.so.6")
libc.mallinfo2.restype = MallInfo2

def heap_in_use():
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd

CONTAINERS = (_kordune.LTPage, _kordune.LTFigure, _kordune.LTTextBoxHorizontal,
              _kordune.LTTextBoxVertical, _kordune.LTTextLineHorizontal,
              _kordune.LTTextLineVertical)

def count_chars(container):
    count = 0
    for obj in container:
        if isinstance(obj, _kordune.LTChar):
            count += 1
        elif isinstance(obj, CONTAINERS):
            count += count_chars(obj)
    return count

data = open(sys.argv[1], "rb").read()
gc.collect()
before = heap_in_use()
pages = _kordune.extract_pages(data)
gc.collect()
after = heap_in_use()
chars = sum(count_chars(page) for page in pages)
print(json.dumps({"pages": len(pages), "chars": chars, "heap": after - before,
                  "peak_rss": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""

WORDS = ["layout", "memory", "character", "page", "the", "of", "and", "a", "document", "text",
         "analysis", "line", "box", "group", "reading", "order", "font", "colour", "space"]


def text_document(path, pages=400, lines=60):
    """`pages` pages of `lines` lines of Helvetica text each, every page its own content."""
    rng = random.Random(35)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
               b"/Encoding /WinAnsiEncoding >>"]
    kids = []
    for _ in range(pages):
        rows = []
        for _ in range(lines):
            line = " ".join(rng.choice(WORDS) for _ in range(14))[:80]
            rows.append(b"(" + line.encode() + b") Tj T*")
        content = zlib.compress(b"BT /F1 9 Tf 11 TL 50 760 Td " + b" ".join(rows) + b" ET")
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) +
                       content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>"
                       % len(objects))
        kids.append(len(objects))
    objects[1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids) +
                  b"] /Count %d >>" % len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += (b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, xref))
    Path(path).write_bytes(out)


def measure(module_dir, path):
    env = {**os.environ, "PYTHONPATH": str(module_dir)}
    done = subprocess.run([sys.executable, "-c", CHILD, path], env=env, capture_output=True,
                          text=True)
    if done.returncode != 0:
        sys.exit(f"measuring {path} with {module_dir} failed:\n{done.stderr}")
    return json.loads(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build/release/src/python"))
    parser.add_argument("--before")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="kordune-footprint-") as work:
        files = args.files
        if not files:
            generated = os.path.join(work, "text-400-pages.pdf")
            text_document(generated)
            files = [generated] + [d for d in DEBIAN_DOCS if os.path.exists(d)]
        builds = [("before", args.before)] if args.before else []
        builds.append(("after" if args.before else "build", args.build))
        print(f"{'document':28s} {'module':7s} {'pages':>6s} {'chars':>10s} {'heap MiB':>9s} "
              f"{'bytes/char':>10s} {'peak RSS MiB':>12s}")
        for path in files:
            for label, module_dir in builds:
                got = measure(module_dir, path)
                per_char = got["heap"] / got["chars"] if got["chars"] else float("nan")
                print(f"{Path(path).name[:28]:28s} {label:7s} {got['pages']:6d} "
                      f"{got['chars']:10d} {got['heap'] / 2**20:9.1f} {per_char:10.1f} "
                      f"{got['peak_rss'] / 2**20:12.1f}", flush=True)


if __name__ == "__main__":
    main()
