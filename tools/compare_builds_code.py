"""Byte-for-byte comparison of what two builds of the module give for the same PDFs.

    tools/compare_builds.py BEFORE_DIR AFTER_DIR [PDF_OR_FOLDER...] [--keep DIR]
                            [--only layout|values] [--value-depth N]

BEFORE_DIR and AFTER_DIR hold a built _kordune module each (the folder to put on PYTHONPATH).
Each side must import the module of its own folder: a folder that holds none, or whose module
is not the one imported (another earlier on the path), or cannot be imported, is named with the
reason before anything is compared, and the exit status is 2.
For every PDF and every layout-parameter set (the defaults, no boxes flow, vertical detection)
each build writes, in a process of its own:
  - the text of extract_text;
  - every item of extract_pages, depth first: its class, repr, len and get_text where it has
    them, and every public attribute (properties and instance entries), each by its repr;
  - the output of XMLConverter, HTMLConverter, HOCRConverter and TextConverter over those pages.
Once per PDF it also writes each page's `attrs` and `annots` (read in page order, attrs first), as
their structure to a fixed depth (--value-depth, a whole number from 0, 4 by default): a container
met again inside itself shows as ("cycle",), one at the depth limit as ("cut",). `--only` keeps the
layout dumps or the page values alone.
The two dumps must be identical; the first difference of each is printed. Where the page values
differ, every difference is also sorted: a value that was None and is now an object (the objects
filled in, by kind), or any other change (counted, the first few printed with their place). Without
PDFs, the Debian documentation PDFs that scripts/run.sh reads, the PDFs under tests/data, documents
the Python tests build and a few generated documents are compared. A PDF named "-" is standard
input, read to its end. Exits 1 when anything differs, or when a PDF named cannot be read (a line
says why; the other PDFs are still compared) or a folder named holds none; 2 when a build cannot be
used, a dump fails, or an option lacks its value or has one it cannot read (with the usage line).
"--" ends the options: every word after it is a folder or a PDF, whatever it starts with. Ctrl-C
ends the tool with the line "compare_builds.py: interrupted" (status 130); standard output that
cannot take the lines, with "compare_builds.py: cannot write to standard output: CAUSE" (status 1).
"""

import ast
import collections
import filecmp
import importlib.machinery
import math
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The command, which also runs the children that dump one side each.
COMMAND = str(Path(__file__).with_name("compare_builds.py"))
sys.path.insert(0, str(ROOT / "tools"))
import standard_output  # noqa: E402
from pdf_paths import (DEBIAN_DOCUMENTS, STDIN, ArgumentParser, Failures,  # noqa: E402
                       parse_command_line, pdf_paths, read_stdin, whole_number)

CHILD_PATH = [str(ROOT / "tests/python/stubs")]  # put before PYTHONPATH in each child
PARAMS = {"default": {}, "noflow": {"boxes_flow": None}, "vertical": {"detect_vertical": True}}


def dump_item(out, item, depth):
    name = type(item).__name__
    # Python's default representation holds the object's address; the rest must match.
    shown = re.sub(r" object at 0x[0-9a-f]+>", " object>", repr(item))
    out.write(f"{'  ' * depth}{name} {shown}\n")
    for attr in sorted(a for a in dir(item) if not a.startswith("_")):
        try:
            value = getattr(item, attr)
        except Exception as error:  # noqa: BLE001 - the error is part of the output
            value = f"<{type(error).__name__}: {error}>"
        if attr == "graphicstate":
            value = sorted(vars(value).items())
        elif attr == "get_text":
            value = value()
        elif callable(value):
            continue
        out.write(f"{'  ' * depth}  .{attr} = {value!r}\n")
    out.write(f"{'  ' * depth}  vars = {sorted(vars(item).items())!r}\n")
    try:
        children = list(item)
    except TypeError:
        return
    out.write(f"{'  ' * depth}  len = {len(item)}\n")
    for child in children:
        dump_item(out, child, depth + 1)


def value_shape(value, depth, path=()):
    """A page value as plain data that repr writes and ast.literal_eval reads back."""
    is_stream = type(value).__name__ == "PDFStream"
    if isinstance(value, (dict, list)) or is_stream:
        if any(value is seen for seen in path):
            return ("cycle",)
        if depth == 0:
            return ("cut",)
        path = path + (value,)
        if isinstance(value, dict):
            return {str(k): value_shape(v, depth - 1, path) for k, v in sorted(value.items())}
        if isinstance(value, list):
            return [value_shape(v, depth - 1, path) for v in value]
        return ("stream", value_shape(value.attrs, depth - 1, path), len(value.rawdata))
    if isinstance(value, float) and not math.isfinite(value):
        return ("float", repr(value))
    if value is None or isinstance(value, (bool, int, float, str, bytes)):
        return value
    return ("object", type(value).__name__)


def dump_page_values(data, path, depth):
    """Each page's attrs and annots, one line each: "page N attrs|annots SHAPE"."""
    import _kordune as k
    with open(path, "w", encoding="utf-8", errors="surrogatepass") as f:
        try:
            pages = k.PDFDocument(data).get_pages()
        except Exception as error:  # noqa: BLE001 - the error is part of the output
            f.write(f"<{type(error).__name__}: {error}>\n")
            return
        for index, page in enumerate(pages):
            for name in ("attrs", "annots"):
                try:
                    shown = value_shape(getattr(page, name), depth)
                except Exception as error:  # noqa: BLE001
                    shown = ("error", f"{type(error).__name__}: {error}")
                f.write(f"page {index} {name} {shown!r}\n")


def dump(pdf, out_dir, only=None, depth=4):
    """Writes the dumps of one PDF into out_dir (run in the child process)."""
    import _kordune as k
    data = Path(pdf).read_bytes()
    if only != "layout":
        dump_page_values(data, out_dir / "page.values", depth)
    if only == "values":
        return
    for label, fields in PARAMS.items():
        laparams = k.LAParams(**fields)
        with open(out_dir / f"{label}.text", "w", encoding="utf-8", errors="surrogatepass") as f:
            try:
                f.write(k.extract_text(data, laparams=laparams))
            except Exception as error:  # noqa: BLE001
                f.write(f"<{type(error).__name__}: {error}>")
        try:
            pages = k.extract_pages(data, laparams=laparams)
        except Exception as error:  # noqa: BLE001
            (out_dir / f"{label}.items").write_text(f"<{type(error).__name__}: {error}>")
            continue
        with open(out_dir / f"{label}.items", "w", encoding="utf-8",
                  errors="surrogatepass") as f:
            for page in pages:
                dump_item(f, page, 0)
        for cls in (k.XMLConverter, k.HTMLConverter, k.HOCRConverter, k.TextConverter):
            sink = io.BytesIO()
            converter = cls(None, sink, laparams=laparams)
            for page in pages:
                converter._receive_layout(page)
            converter.close()
            (out_dir / f"{label}.{cls.__name__}").write_bytes(sink.getvalue())


def generated_pdfs(folder):
    """A few small documents from the scale reproducers, when they are at hand."""
    gen = Path("/work/shared/repro/scale/gen.py")
    made = []
    if not gen.exists():
        return made
    for case, n in (("chars_column", 3000), ("boxes_grid", 400), ("bidi_line", 200),
                    ("form_nest", 20), ("rules_rects", 64), ("images_many", 20),
                    ("pages_many_text", 5), ("chars_huge", 200)):
        subprocess.run([sys.executable, str(gen), case, str(n), str(folder)], check=True,
                       stdout=subprocess.DEVNULL)
        made.append(str(Path(folder) / f"{case}@{n}.pdf"))
    return made


def fixture_pdfs(folder):
    """Documents the Python tests build: pages of text, pages with images, ruled tables."""
    sys.path.insert(0, str(ROOT / "tests/python"))
    import extract_fixtures
    import table_fixtures
    image = extract_fixtures.image_object(
        b"/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x00\x40\x80\xff")
    made = {
        "text_pages.pdf": extract_fixtures.text_pdf(extract_fixtures.numbered_pages(4) + [[]]),
        "image_pages.pdf": extract_fixtures.image_pages_pdf([image, None]),
        "tables.pdf": table_fixtures.table_pdf([table_fixtures.grid_content("A"),
                                                table_fixtures.grid_content("B", "rects"),
                                                table_fixtures.text_content("plain text")]),
    }
    for name, data in made.items():
        (Path(folder) / name).write_bytes(data)
    return [str(Path(folder) / name) for name in made]


def kind_of(value):
    if isinstance(value, tuple):
        return value[0]
    return type(value).__name__


def sort_differences(before, after, place, sorted_out):
    """Adds each difference between two page-value shapes to sorted_out."""
    if before == after:
        return
    if before is None:
        sorted_out["filled"][kind_of(after)] += 1
    elif isinstance(before, dict) and isinstance(after, dict) and before.keys() == after.keys():
        for key in before:
            sort_differences(before[key], after[key], f"{place}/{key}", sorted_out)
    elif isinstance(before, list) and isinstance(after, list) and len(before) == len(after):
        for i, (b, a) in enumerate(zip(before, after)):
            sort_differences(b, a, f"{place}[{i}]", sorted_out)
    elif (isinstance(before, tuple) and isinstance(after, tuple) and before[0] == after[0] == "stream"
          and before[2] == after[2]):
        sort_differences(before[1], after[1], f"{place}.attrs", sorted_out)
    else:
        sorted_out["other"].append(f"{place}: before {str(before)[:100]}, after {str(after)[:100]}")


def page_value_differences(before_file, after_file):
    """The differences of two page-value dumps, sorted: {"filled": Counter, "other": [...]}."""
    sorted_out = {"filled": collections.Counter(), "other": []}
    with open(before_file, encoding="utf-8", errors="surrogatepass") as fb, \
            open(after_file, encoding="utf-8", errors="surrogatepass") as fa:
        for number, (lb, la) in enumerate(zip(fb, fa), 1):
            if lb == la:
                continue
            prefix_b = " ".join(lb.split(" ", 3)[:3])
            prefix_a = " ".join(la.split(" ", 3)[:3])
            if not lb.startswith("page ") or prefix_a != prefix_b:
                sorted_out["other"].append(f"line {number}: {lb[:100]!r} / {la[:100]!r}")
                continue
            before = ast.literal_eval(lb.split(" ", 3)[3])
            after = ast.literal_eval(la.split(" ", 3)[3])
            sort_differences(before, after, prefix_b, sorted_out)
        if fb.readline() != fa.readline():
            sorted_out["other"].append("one dump has more lines than the other")
    return sorted_out


def side_env(build):
    """The environment of a child that imports the module of the folder `build`."""
    return {**os.environ, "PYTHONPATH": str(Path(build).resolve())}


def build_problem(build):
    """Why the folder `build` cannot stand for a build, or None: it holds no _kordune module
    that this interpreter imports, or its child imports another (one earlier on the path wins
    and the build would be compared with it) or none."""
    folder = Path(build)
    if not folder.is_dir():
        return f"{build}: no such folder"
    if importlib.machinery.PathFinder.find_spec("_kordune", [str(folder)]) is None:
        return (f"{build}: holds no _kordune module for this Python "
                f"({sys.implementation.cache_tag}): name the folder a build puts it in")
    child = subprocess.run([sys.executable, COMMAND, "--module-file"], env=side_env(build),
                           capture_output=True, text=True)
    child_ended(child, build)
    if child.returncode != 0:
        last = (child.stderr.strip().splitlines() or ["no message"])[-1]
        return f"{build}: its _kordune cannot be imported: {last}"
    imported = Path(child.stdout.strip())
    if imported.parent.resolve() != folder.resolve():
        return f"{build}: the _kordune imported is {imported}, not the one in this folder"
    return None


def child_ended(child, build):
    """Passes on an interrupt that ended a child alone."""
    if child.returncode == -signal.SIGINT:
        raise KeyboardInterrupt(f"the child of {build}")


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        for number, (la, lb) in enumerate(zip(fa, fb), 1):
            if la != lb:
                return f"line {number}:\n    before {la[:200]!r}\n    after  {lb[:200]!r}"
    return "one is a prefix of the other"


def compare(pdfs, args, work):
    """Dumps each PDF with both builds and prints how they compare; the exit status."""
    differing = filled_only = 0
    for number, pdf in enumerate(pdfs):
        dirs = {}
        for side, module in (("before", args.before), ("after", args.after)):
            out = work / f"{number:03d}" / side
            out.mkdir(parents=True, exist_ok=True)
            read = str(work / "stdin.pdf") if pdf == STDIN else pdf
            child = subprocess.run([sys.executable, COMMAND, "--dump", read, str(out),
                                    args.only or "", str(args.value_depth)], env=side_env(module))
            child_ended(child, module)
            if child.returncode != 0:
                print(f"{pdf}: the dump of {side} ({module}) failed with status {child.returncode}",
                      file=sys.stderr)
                return 2
            dirs[side] = out
        names = sorted(p.name for p in dirs["before"].iterdir())
        if names != sorted(p.name for p in dirs["after"].iterdir()):
            standard_output.line(f"DIFFERENT {pdf}: the dumps made are not the same")
            differing += 1
            if not args.keep:
                shutil.rmtree(work / f"{number:03d}", ignore_errors=True)
            continue
        _, mismatch, errors = filecmp.cmpfiles(dirs["before"], dirs["after"], names,
                                               shallow=False)
        for name in mismatch + errors:
            standard_output.line(f"DIFFERENT {pdf} {name}: "
                                 f"{first_difference(dirs['before'] / name, dirs['after'] / name)}")
            if name == "page.values" and name in mismatch:
                found = page_value_differences(dirs["before"] / name, dirs["after"] / name)
                filled = ", ".join(f"{kind} {n}" for kind, n in found["filled"].most_common())
                standard_output.line(
                    f"    page values: {sum(found['filled'].values())} that were None are now"
                    f" objects ({filled or 'none'}); {len(found['other'])} other differences")
                for line in found["other"][:5]:
                    standard_output.line(f"      {line}")
                filled_only += not found["other"] and mismatch == [name] and not errors
        differing += bool(mismatch or errors)
        size = sum((dirs["after"] / n).stat().st_size for n in names)
        standard_output.line(f"{'same' if not (mismatch or errors) else 'DIFF'} {pdf} "
                             f"({len(names)} dumps, {size} bytes)")
        standard_output.flush()
        if not args.keep:
            # A large document's dumps run to gigabytes: a corpus would fill the disk.
            shutil.rmtree(work / f"{number:03d}", ignore_errors=True)
    standard_output.line(f"{len(pdfs)} PDFs, {differing} with differences ({filled_only} of them"
                         " only in page values that were None and are now objects)")
    return 1 if differing else 0


def readable(path, failures):
    """Whether the file `path` can be read (standard input is read later); when not, says why."""
    if path == STDIN:
        return True
    try:
        with open(path, "rb"):
            return True
    except OSError as error:
        failures.report(f"{path}: {error.strerror or error}")
        return False


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == "--dump":
        sys.path[:0] = CHILD_PATH
        dump(sys.argv[2], Path(sys.argv[3]), sys.argv[4] or None, int(sys.argv[5]))
        return 0
    if sys.argv[1:] == ["--module-file"]:
        sys.path[:0] = CHILD_PATH
        import _kordune
        print(_kordune.__file__)
        return 0
    parser = ArgumentParser(
        description=__doc__.split("\n\n")[0],
        usage="%(prog)s [-h] [--keep DIR] [--only {layout,values}] [--value-depth N] [--] "
              "BEFORE_DIR AFTER_DIR [PDF ...]")
    parser.add_argument("paths", nargs="*", metavar="BEFORE_DIR AFTER_DIR PDF")
    parser.add_argument("--keep", help="write the dumps here instead of a temporary folder")
    parser.add_argument("--only", choices=["layout", "values"],
                        help="write only the layout dumps, or only the page values")
    parser.add_argument("--value-depth", type=whole_number, default=4, metavar="N",
                        help="how deep the page values are written (a whole number from 0; "
                             "default 4)")
    args = parse_command_line(parser)
    missing = ["BEFORE_DIR", "AFTER_DIR"][len(args.paths):]
    if missing:
        # Only what is missing: one folder given is BEFORE_DIR.
        parser.error(f"the following arguments are required: {', '.join(missing)}")
    args.before, args.after, *args.pdfs = args.paths

    failures = Failures()
    named = [p for p in pdf_paths(args.pdfs, failures.empty_folder) if readable(p, failures)]
    problems = [p for p in map(build_problem, dict.fromkeys([args.before, args.after])) if p]
    if problems:
        for problem in problems:
            print(problem, file=sys.stderr)
        return 2
    if args.pdfs and not named:
        return failures.status
    stdin_data = None
    if STDIN in named:
        try:
            stdin_data = read_stdin()
        except ValueError as error:
            failures.report(f"{STDIN}: {error}")
            named.remove(STDIN)
            if not named:
                return failures.status
    work = Path(args.keep or tempfile.mkdtemp(prefix="compare-builds-"))
    work.mkdir(parents=True, exist_ok=True)
    try:
        if stdin_data is not None:
            # Both sides read it: it is kept in a file.
            (work / "stdin.pdf").write_bytes(stdin_data)
        pdfs = named if args.pdfs else (
            [d for d in DEBIAN_DOCUMENTS if os.path.exists(d)] +
            list(pdf_paths([str(ROOT / "tests/data/encrypted"),
                            str(ROOT / "tests/data/fonts")])) +
            fixture_pdfs(work) + generated_pdfs(work))
        return compare(pdfs, args, work) or failures.status
    finally:
        # Also when interrupted: the dumps of a large document run to gigabytes.
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

