#!/usr/bin/env python3
"""Whole-document text extraction: kordune's text driver against poppler's pdftotext.

    bench/text_vs_pdftotext.py [--build DIR] [--rounds N] [--worst N] [FILE...]

Without files it takes a fixed set of Debian documentation PDFs (those installed) and three
generated documents of several hundred pages (pdfLaTeX, pdfLaTeX in two columns with tables,
PostScript through Ghostscript), made once into build/bench-data.

Speed, in pages per second, all runs in this one invocation (best of --rounds):
  - ours, 1 worker: one kordune_text process over all files, pinned to one CPU (taskset);
  - ours, all cores: the same process with the whole CPU affinity (files one after another,
    each on every worker);
  - Python, 1 worker and all cores: one python3 process calling _kordune.extract_text_from_path
    on every file (interpreter start and module import included), pinned likewise;
  - pdftotext serial: one process per file, one after another;
  - pdftotext on all cores: one process per file, as many at once as there are CPUs.
Each is wall time of the whole run, process start included. The ratios ours / pdftotext are
what to read; the machine's load average is printed because it is shared.

Python layer overhead: the time spent inside extract_text_from_path calls (and inside
extract_text on bytes already read) over kordune_text's own time for opening and extracting the
same files (the C++ driver alone), with one worker and all cores; and whether the Python text
equals the C++ driver's byte for byte.

Memory: the peak resident set of our process with 1 worker and with all, and the increase per
added worker; pdftotext's largest peak for comparison.

Agreement, per page: the non-space characters of our text and of pdftotext's, as multisets
(NFKC-normalised on both sides, so ligatures compare as their letters), agreement =
1 - |A symmetric-difference B| / (|A| + |B|). Counted on pages that hold text and whose fonts
all carry Unicode data by pdffonts (a ToUnicode map, or a simple non-Type 3 font with a named
encoding or Differences); the worst pages are listed with the characters that differ.
--rounds 0 skips the speed figures (one run each of ours and pdftotext for the agreement).
"""

import argparse
import collections
import concurrent.futures
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEBIAN_DOCS = [
    "/usr/share/doc/texlive-doc/latex/koma-script/scrguide-en.pdf",
    "/usr/share/doc/texlive-doc/fonts/fontname/fontname.pdf",
    "/usr/share/doc/texlive-doc/luatex/base/luatex.pdf",
    "/usr/share/doc/texlive-doc/support/latexindent/latexindent.pdf",
    "/usr/share/doc/texlive-doc/support/arara/arara-manual.pdf",
    "/usr/share/doc/texlive-doc/generic/tracklang/tracklang-code.pdf",
    "/usr/share/doc/texlive-doc/latex/pythontex/pythontex.pdf",
    "/usr/share/doc/texlive-doc/support/texosquery/texosquery.pdf",
    "/usr/share/doc/texlive-doc/fonts/fontinst/manual/fontinst.pdf",
    "/usr/share/doc/texlive-doc/dvips/dvips.pdf",
    "/usr/share/doc/texlive-doc/pdftex/manual/pdftex-a.pdf",
    "/usr/share/doc/texlive-doc/generic/soul/soul.pdf",
    "/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf",
    "/usr/share/doc/asymptote/asymptote.pdf",
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/lmodern/lm-info.pdf",
]
SPACES = set(" \t\n\r\f\v\u00a0\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009"
             "\u200a\u200b\u3000\u0085")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# ---------------------------------------------------------------- generated documents

SYLLABLES = ["ka", "lo", "mi", "nu", "per", "sta", "tri", "von", "ex", "ul", "am", "ber", "cor",
             "dis", "fen", "gra", "hol", "ist", "jur", "ken", "lum", "mor", "nat", "ost"]


def words(rng, n):
    out = []
    for _ in range(n):
        w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4)))
        if rng.random() < 0.08:
            w = w.capitalize()
        if rng.random() < 0.05:
            w += rng.choice([",", ".", ";", ":"])
        out.append(w)
    return " ".join(out)


def latex_source(rng, sections, two_column):
    body = []
    for chapter in range(sections):
        body.append(f"\\section{{{words(rng, 3).capitalize()} {chapter}}}")
        for para in range(5):
            body.append(words(rng, rng.randint(60, 140)) + ".\n")
            if two_column and para == 2:
                rows = "\n".join(
                    f"{words(rng, 1)} & {rng.randint(0, 9999)} & {rng.random():.3f} & "
                    f"{words(rng, 2)} \\\\ \\hline" for _ in range(8))
                body.append("\\begin{center}\\begin{tabular}{|l|r|r|l|}\\hline\n"
                            "Name & Count & Ratio & Note \\\\ \\hline\n" + rows +
                            "\n\\end{tabular}\\end{center}")
            if para == 3:
                items = "\n".join(f"\\item {words(rng, rng.randint(5, 20))}" for _ in range(4))
                body.append(f"\\begin{{itemize}}\n{items}\n\\end{{itemize}}")
    start = "\\begin{multicols}{2}" if two_column else ""
    end = "\\end{multicols}" if two_column else ""
    return ("\\documentclass[11pt]{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n"
            "\\usepackage{multicol}\n\\input{glyphtounicode}\\pdfgentounicode=1\n"
            "\\begin{document}\n" + start + "\n".join(body) + end + "\n\\end{document}\n")


def postscript_source(rng, pages):
    """Pages of PostScript text in Times and Helvetica, set line by line."""
    out = ["%!PS-Adobe-3.0\n"]
    for page in range(pages):
        out.append(f"%%Page: {page + 1} {page + 1}\n/Helvetica-Bold findfont 14 scalefont setfont\n"
                   f"72 740 moveto (Chapter {page + 1}: {words(rng, 3)}) show\n"
                   "/Times-Roman findfont 11 scalefont setfont\n")
        y = 715
        while y > 72:
            text = words(rng, rng.randint(8, 13)).replace("(", "").replace(")", "")
            out.append(f"72 {y} moveto ({text}) show\n")
            y -= 13
        out.append("showpage\n")
    return "".join(out)


def generated_documents(data_dir):
    data_dir.mkdir(parents=True, exist_ok=True)
    made = []
    # (file, maker, two columns, sections or pages): about 400, 300 and 300 pages.
    specs = [("gen-latex-article.pdf", "latex", False, 220),
             ("gen-latex-columns.pdf", "latex", True, 150),
             ("gen-ghostscript.pdf", "ps", False, 300)]
    for name, kind, two_column, size in specs:
        target = data_dir / name
        if not target.exists():
            tool = "pdflatex" if kind == "latex" else "ps2pdf"
            if not shutil.which(tool):
                print(f"skipping {name}: {tool} is not installed", file=sys.stderr)
                continue
            rng = random.Random(name)
            with tempfile.TemporaryDirectory() as tmp:
                tmp = Path(tmp)
                if kind == "latex":
                    (tmp / "doc.tex").write_text(latex_source(rng, size, two_column))
                    run(["pdflatex", "-interaction=batchmode", "doc.tex"], cwd=tmp,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    shutil.copy(tmp / "doc.pdf", target)
                else:
                    (tmp / "doc.ps").write_text(postscript_source(rng, size))
                    run(["ps2pdf", str(tmp / "doc.ps"), str(target)])
        made.append(str(target))
    return made


# ---------------------------------------------------------------- measurements

def wait_child(proc):
    """Waits for `proc`; returns its peak RSS in KiB."""
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss


def ours(tool, files, out_dir, cpus):
    """One kordune_text process over all files; (seconds, peak KiB, stderr lines)."""
    out_dir.mkdir(parents=True, exist_ok=True)
    cmd = [str(tool), "-o", str(out_dir)] + files
    if cpus is not None:
        cmd = ["taskset", "-c", cpus] + cmd
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    err = proc.stderr.read()
    peak = wait_child(proc)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"kordune_text failed:\n{err}")
    return seconds, peak, err.splitlines()


PYTHON_RUN = """
import pathlib, sys, time
import _kordune
out_dir, road = pathlib.Path(sys.argv[1]), sys.argv[2]
total = 0.0
for path in sys.argv[3:]:
    if road == "bytes":
        with open(path, "rb") as f:
            data = f.read()
        start = time.perf_counter()
        text = _kordune.extract_text(data)
    else:
        start = time.perf_counter()
        text = _kordune.extract_text_from_path(path)
    total += time.perf_counter() - start
    (out_dir / (pathlib.Path(path).name + ".txt")).write_bytes(text.encode("utf-8"))
print(f"total {total:.6f}", file=sys.stderr)
"""


def ours_python(module_dir, files, out_dir, cpus, road):
    """One python3 process calling extract_text_from_path (road "path") or extract_text on the
    file's bytes (road "bytes") for every file; (wall seconds, peak KiB, seconds in calls)."""
    out_dir.mkdir(parents=True, exist_ok=True)
    cmd = [sys.executable, "-c", PYTHON_RUN, str(out_dir), road] + files
    if cpus is not None:
        cmd = ["taskset", "-c", cpus] + cmd
    env = {**os.environ, "PYTHONPATH": str(module_dir)}
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            env=env)
    err = proc.stderr.read()
    peak = wait_child(proc)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"python extract_text failed:\n{err}")
    return seconds, peak, float(err.split()[-1])


def driver_seconds(result):
    """kordune_text's own seconds of opening and extracting (its last stderr line)."""
    return float(result[2][-1].split()[2])


def pdftotext_one(path, out_dir):
    out = out_dir / (Path(path).name + ".txt")
    proc = subprocess.Popen(["pdftotext", "-enc", "UTF-8", path, str(out)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return wait_child(proc)


def pdftotext_serial(files, out_dir):
    out_dir.mkdir(parents=True, exist_ok=True)
    start = time.perf_counter()
    peak = max(pdftotext_one(f, out_dir) for f in files)
    return time.perf_counter() - start, peak


def pdftotext_parallel(files, out_dir, workers):
    out_dir.mkdir(parents=True, exist_ok=True)
    start = time.perf_counter()
    # Largest files first, so that the last one to start is not the longest.
    ordered = sorted(files, key=lambda f: -os.path.getsize(f))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        peak = max(pool.map(lambda f: pdftotext_one(f, out_dir), ordered))
    return time.perf_counter() - start, peak


# ---------------------------------------------------------------- agreement

def page_fonts_ok(path, page):
    """Whether every font pdffonts lists for the page carries Unicode data."""
    out = subprocess.run(["pdffonts", "-f", str(page), "-l", str(page), path],
                         capture_output=True, text=True).stdout.splitlines()
    if len(out) < 2:
        return False
    header, rule = out[0], out[1]
    # Columns are fixed-width, from the rule line's dashes.
    spans, at = [], 0
    for part in rule.split(" "):
        spans.append((at, at + len(part)))
        at += len(part) + 1
    names = [header[a:b].strip() for a, b in spans]
    for line in out[2:]:
        row = {n: line[a:b].strip() for n, (a, b) in zip(names, spans)}
        if row.get("uni") == "yes":
            continue
        if "Type 3" in row.get("type", "") or "CID" in row.get("type", ""):
            return False
        # Without a ToUnicode map, a named encoding or Differences carry the text; a built-in
        # encoding lives in the font program, which is not PDF data.
        if row.get("encoding") not in ("WinAnsi", "MacRoman", "Standard", "Custom"):
            return False
    return True


def eligibility(files, cache_path, workers):
    cache = json.loads(cache_path.read_text()) if cache_path.exists() else {}
    jobs = []
    for path in files:
        key = f"{path}:{os.path.getmtime(path)}:{os.path.getsize(path)}"
        if key in cache:
            continue
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
        pages = int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))
        cache[key] = [None] * pages
        jobs += [(key, path, p) for p in range(1, pages + 1)]
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for (key, path, page), ok in zip(jobs, pool.map(lambda j: page_fonts_ok(j[1], j[2]),
                                                         jobs)):
            cache[key][page - 1] = ok
    cache_path.write_text(json.dumps(cache))
    return {k.split(":")[0]: v for k, v in cache.items()}


def chars(text):
    return collections.Counter(c for c in unicodedata.normalize("NFKC", text) if c not in SPACES)


def agreement(a, b):
    total = sum(a.values()) + sum(b.values())
    if total == 0:
        return None
    diff = sum(((a - b) + (b - a)).values())
    return 1 - diff / total


def compare_texts(files, ours_dir, theirs_dir, eligible):
    rows = []
    for path in files:
        name = Path(path).name + ".txt"
        mine = (ours_dir / name).read_text(encoding="utf-8").split("\f")
        theirs = (theirs_dir / name).read_text(encoding="utf-8", errors="replace").split("\f")
        flags = eligible.get(path, [])
        for page, ok in enumerate(flags):
            if not ok:
                continue
            a = chars(mine[page]) if page < len(mine) else collections.Counter()
            b = chars(theirs[page]) if page < len(theirs) else collections.Counter()
            score = agreement(a, b)
            if score is not None:
                rows.append((score, path, page + 1, a - b, b - a))
    return rows


def show_counter(counter, limit=12):
    return " ".join(f"{c!r}x{n}" for c, n in counter.most_common(limit)) or "-"


# ---------------------------------------------------------------- main

def report_speed(files, work, best, n, rounds, load_before, load_after):
    pages = sum(int(line.split()[0]) for line in best["ours1"][2][:-1])
    same = all((work / "ours1" / (Path(f).name + ".txt")).read_bytes() ==
               (work / "oursN" / (Path(f).name + ".txt")).read_bytes() for f in files)
    rate = {k: pages / v[0] for k, v in best.items()}
    print(f"{len(files)} files, {pages} pages; {n} CPUs; load average "
          f"{load_before[0]:.1f} before, {load_after[0]:.1f} after; best of {rounds}")
    print(f"  ours, 1 worker        {rate['ours1']:8.1f} pages/s")
    print(f"  ours, {n} workers       {rate['oursN']:8.1f} pages/s")
    print(f"  pdftotext serial      {rate['popS']:8.1f} pages/s")
    print(f"  pdftotext {n} at once   {rate['popN']:8.1f} pages/s")
    print(f"  ratio ours 1 worker / pdftotext serial:     {rate['ours1'] / rate['popS']:.2f}")
    print(f"  ratio ours all cores / pdftotext all cores: {rate['oursN'] / rate['popN']:.2f}")
    print(f"  ours, {n} workers / ours, 1 worker:           "
          f"{rate['oursN'] / rate['ours1']:.2f}")
    print(f"  same text with 1 worker and {n}: {'yes' if same else 'NO'}")
    if "py1" in best:
        print(f"  python extract_text_from_path, 1 worker  {rate['py1']:8.1f} pages/s")
        print(f"  python extract_text_from_path, {n} workers  {rate['pyN']:8.1f} pages/s")
        print(f"  ratio python 1 worker / pdftotext serial:     {rate['py1'] / rate['popS']:.2f}")
        print(f"  ratio python all cores / pdftotext all cores: {rate['pyN'] / rate['popN']:.2f}")
        for label, key, driver in (("path, 1 worker", "py1", "ours1"),
                                   (f"path, {n} workers", "pyN", "oursN"),
                                   ("bytes, 1 worker", "pyB1", "ours1"),
                                   (f"bytes, {n} workers", "pyBN", "oursN")):
            ratio = best[key][2] / driver_seconds(best[driver])
            print(f"  Python layer / C++ driver, time in calls ({label}): {ratio:.3f}")
        same_py = all((work / key / (Path(f).name + ".txt")).read_bytes() ==
                      (work / "ours1" / (Path(f).name + ".txt")).read_bytes()
                      for f in files for key in ("py1", "pyN", "pyB1", "pyBN"))
        print(f"  Python text equals the C++ driver's: {'yes' if same_py else 'NO'}")
    peak1, peakn = best["ours1"][1], best["oursN"][1]
    print(f"  peak RSS: ours 1 worker {peak1 / 1024:.1f} MiB, {n} workers "
          f"{peakn / 1024:.1f} MiB ({(peakn - peak1) / 1024 / max(1, n - 1):.1f} MiB per "
          f"added worker); pdftotext largest {best['popS'][1] / 1024:.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build/release"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--worst", type=int, default=10)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    for tool in ("pdftotext", "pdffonts", "pdfinfo", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    build = Path(args.build)
    run(["cmake", "--build", str(build), "--target", "kordune_text"], stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    tool = build / "tools/kordune_text"
    # The Python module, when the build has it (KORDUNE_PYTHON).
    module_dir = build / "src/python"
    with_python = subprocess.run(["cmake", "--build", str(build), "--target", "_kordune"],
                                 stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL).returncode == 0
    if not with_python:
        print("no Python module in this build: Python figures skipped", file=sys.stderr)
    data = ROOT / "build/bench-data"
    files = args.files or ([f for f in DEBIAN_DOCS if os.path.exists(f)] +
                           generated_documents(data))
    cpus = os.sched_getaffinity(0)
    first_cpu = str(min(cpus))
    n = len(cpus)

    work = Path(tempfile.mkdtemp(prefix="kordune-bench-"))
    try:
        load_before = os.getloadavg()
        best = {}
        for _ in range(max(1, args.rounds)):
            results = {
                "ours1": ours(tool, files, work / "ours1", first_cpu),
                "popS": pdftotext_serial(files, work / "pop"),
            }
            if args.rounds > 0:
                results["oursN"] = ours(tool, files, work / "oursN", None)
                results["popN"] = pdftotext_parallel(files, work / "popN", n)
                if with_python:
                    for key, cpus, road in (("py1", first_cpu, "path"), ("pyN", None, "path"),
                                            ("pyB1", first_cpu, "bytes"),
                                            ("pyBN", None, "bytes")):
                        results[key] = ours_python(module_dir, files, work / key, cpus, road)
            for key, value in results.items():
                if key not in best or value[0] < best[key][0]:
                    best[key] = value
        load_after = os.getloadavg()
        if args.rounds > 0:
            report_speed(files, work, best, n, args.rounds, load_before, load_after)

        data.mkdir(parents=True, exist_ok=True)
        eligible = eligibility(files, data / "eligibility.json", n)

        rows = compare_texts(files, work / "ours1", work / "pop", eligible)
        rows.sort(key=lambda r: r[0])
        good = sum(1 for r in rows if r[0] >= 0.99)
        counted = len(rows)
        mean = sum(r[0] for r in rows) / counted if counted else float("nan")
        print(f"\nagreement on {counted} pages with Unicode fonts and text: mean {mean:.4f}, "
              f"{good} pages ({100 * good / max(1, counted):.1f}%) at 0.99 or better")
        per_file = collections.defaultdict(list)
        for r in rows:
            per_file[r[1]].append(r[0])
        for path in files:
            scores = per_file.get(path)
            if scores:
                print(f"  {Path(path).name:40s} {len(scores):4d} pages  mean "
                      f"{sum(scores) / len(scores):.4f}  min {min(scores):.4f}")
        print(f"worst {args.worst} pages (ours only | pdftotext only):")
        for score, path, page, mine_only, theirs_only in rows[:args.worst]:
            print(f"  {score:.4f} {Path(path).name} p{page}: {show_counter(mine_only)} | "
                  f"{show_counter(theirs_only)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
