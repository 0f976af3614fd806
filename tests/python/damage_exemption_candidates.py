"""The copies a build reads below the floor, each beside MuPDF's reading, to judge which may be
exempt: a page may be, only where MuPDF reads no more host words there than the build, and its
bound is then what MuPDF reads.

usage: damage_exemption_candidates.py [--jobs N] MODULE_DIR
Prints one line per copy below the floor (exempt ones too): the pages below it with the build's,
the floor's and MuPDF's host words, then "candidate BOUND" when MuPDF reads no more than the build
on every such page (BOUND: the floor, MuPDF's count on those pages), else "MuPDF reads more".
Run it with the project's Python; needs `mutool` (Debian: mupdf-tools)."""
import os
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from damage_floor import load_floor, pages_below  # noqa: E402
from damage_reading import read_with  # noqa: E402
from damage_sources import make, sources  # noqa: E402
from unseen_damage_copies import MuPdf  # noqa: E402


def main(argv):
    jobs = 2
    if "--jobs" in argv:
        i = argv.index("--jobs")
        jobs, argv = int(argv[i + 1]), argv[:i] + argv[i + 2:]
    module_dir = os.path.abspath(argv[0])
    _, rows = load_floor()
    by_name = {s.name: s for s in sources()}
    read = read_with([module_dir], list(by_name), jobs=jobs)[module_dir]
    below = [(c, r) for c, (_, r) in read.items() if pages_below(r, rows[c].floor())]
    with tempfile.TemporaryDirectory() as folder:
        mupdf = MuPdf(folder)
        for name in sorted({c.rsplit("/", 1)[0] for c, _ in below}):
            mupdf.host_words(by_name[name], by_name[name].data)

        def judged(item):
            copy, reading = item
            source = by_name[copy.rsplit("/", 1)[0]]
            return copy, reading, mupdf.host_words(source, make(source, int(copy.rsplit("/", 1)[1])).data)

        with ThreadPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(judged, sorted(below)))
    for copy, reading, theirs in results:
        floor = rows[copy].floor()
        pages = pages_below(reading, floor)
        shown = ", ".join(f"page {k}: {got} of {want}, MuPDF {theirs[k - 1]}" for k, got, want in pages)
        if all(theirs[k - 1] <= got for k, got, _ in pages):
            bound = list(floor)
            for k, _, _ in pages:
                bound[k - 1] = theirs[k - 1]
            verdict = "candidate " + ",".join(map(str, bound))
        else:
            verdict = "MuPDF reads more"
        print(f"{copy}\t{shown}\t{verdict}\t[{rows[copy].damages}]")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
