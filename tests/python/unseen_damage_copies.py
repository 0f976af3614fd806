"""Damaged copies the floor never recorded, read by one build beside others and MuPDF: the copies
of the range START:STOP of each source (each original, and each damage family's copies of the
long ones; indices past the recorded ones), made by the same generators. It prints each copy on
which the build reads fewer host words on some page than the best of the other builds, unless
MuPDF (`mutool draw -F txt`) reads no more host words there than the build does; then the totals.

usage: unseen_damage_copies.py --build DIR --indices START:STOP [--jobs N] [--only NAME,...]
                               OTHER_DIR [OTHER_DIR ...]
       DIR, OTHER_DIR: folders holding a build's _kordune module
Host words are counted as the floor counts them (damage_floor.py): on the copy's page k, the
words that the same reader reads on the original's page k, a guest's words never. MuPDF reads
only the copies the build reads less of, each in a process of its own. Exits 1 when a copy is
printed. Run it with the project's Python (the venv of scripts/setup.sh)."""
import argparse
import collections
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from damage_attachments import guest_words  # noqa: E402
from damage_floor import host_pages, page_floor, pages_below, read  # noqa: E402
from damage_groups import group_of  # noqa: E402
from damage_reading import read_with  # noqa: E402
from damage_sources import make, sources  # noqa: E402


def mutool_text(data, folder):
    """MuPDF's text of `data`, pages ended by form feeds."""
    handle, path = tempfile.mkstemp(suffix=".pdf", dir=folder)
    with os.fdopen(handle, "wb") as f:
        f.write(data)
    try:
        done = subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", path],
                              capture_output=True, timeout=120, check=False)
        # It ends each page with a form feed and a line end; the pages it gave before an error
        # that stopped it are its reading too.
        return done.stdout.decode("utf-8", "replace").replace("\f\n", "\f")
    except subprocess.TimeoutExpired:
        return ""
    finally:
        os.remove(path)


class MuPdf:
    """MuPDF as a reader with the floor's counts."""

    def __init__(self, folder):
        self.folder = folder
        self.hosts = {}

    def host_words(self, original, data):
        if original.name not in self.hosts:
            self.hosts[original.name] = host_pages(lambda d: mutool_text(d, self.folder), original.data, guest_words())
        return read(lambda d: mutool_text(d, self.folder), data, self.hosts[original.name]).host


def unexcused(below, mupdf_host):
    """Of the pages a build reads less of ((page from 1, host words, best other's)), those on
    which MuPDF reads more host words than the build, with MuPDF's count appended."""
    return [(k, got, want, mupdf_host[k - 1]) for k, got, want in below
            if k <= len(mupdf_host) and mupdf_host[k - 1] > got]


def _arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--indices", required=True, help="START:STOP, the copies of each original")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--only", help="sources to read, comma-separated (all by default)")
    parser.add_argument("others", nargs="+")
    args = parser.parse_args(argv)
    start, stop = args.indices.split(":")
    args.indices = range(int(start), int(stop))
    return args


def main(argv):
    args = _arguments(argv)
    chosen = [s for s in sources() if not args.only or s.name in args.only.split(",")]
    build = os.path.abspath(args.build)
    others = [os.path.abspath(d) for d in args.others]
    read_by = read_with([build] + others, [o.name for o in chosen], args.indices, args.jobs)
    less = []  # (original, index, pages where the build reads less than the best other)
    for o in chosen:
        for index in args.indices:
            copy = f"{o.name}/{index:04d}"
            best = page_floor([read_by[d][copy][1] for d in others])
            below = pages_below(read_by[build][copy][1], best)
            if below:
                less.append((o, index, best, below))
    with tempfile.TemporaryDirectory() as folder:
        mupdf = MuPdf(folder)
        for o in chosen:  # MuPDF's reading of each original, before the threads share the cache
            mupdf.host_words(o, o.data)

        def judged(item):
            o, index, best, below = item
            copy = make(o, index)
            return copy, best, below, unexcused(below, mupdf.host_words(o, copy.data))

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            results = list(pool.map(judged, less))
    counted = collections.Counter()
    for copy, best, below, shown in results:
        counted["reads less than the best other build"] += 1
        if not shown:
            counted["... and MuPDF reads no more there"] += 1
            continue
        counted["... and MuPDF reads more: printed"] += 1
        counted["printed, " + group_of(copy)] += 1
        mine = read_by[build][copy.id][1]
        pages = ", ".join(f"page {k}: {got} host words, best other {want}, MuPDF {m}" for k, got, want, m in shown)
        print(f"{copy.id} [{copy.labels()}]: {pages}; the build reads {mine.pages} pages, "
              f"host {','.join(map(str, mine.host))}")
    total = len(chosen) * len(args.indices)
    print(f"\n{total} copies ({len(chosen)} sources, indices {args.indices.start}:{args.indices.stop}) "
          f"read by {build} beside {', '.join(others)} and MuPDF")
    for what in ("reads less than the best other build", "... and MuPDF reads no more there",
                 "... and MuPDF reads more: printed"):
        print(f"{counted[what]:6d}  {what}")
    for what, n in sorted(counted.items()):
        if what.startswith("printed, "):
            print(f"{n:6d}  {what}")
    return 1 if counted["... and MuPDF reads more: printed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
