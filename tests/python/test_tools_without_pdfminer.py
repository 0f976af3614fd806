"""The tools on a machine without the outside `pdfminer` package, as a user's machine is: each
tool's main paths run in a process whose path holds the module but not the tests' stand-in
package, and a finder that each of those processes loads at start-up (sitecustomize) refuses every
import of a `pdfminer` module, and writes it down, so that even an import whose failure the module
absorbs counts. The one `pdfminer` it lets through is the stand-in that compare_builds.py puts
on its own children's path on purpose, to dump the layout values that hand out its classes."""
import json
import os
import shutil
import subprocess
import sys

import pytest

import _kordune
import guide_fixtures as G
from extract_fixtures import ROOT
from pdf_fixtures import make_pdf
from tool_commands import MODULE_FOLDER, TOOLS, make_checkout

STAND_IN = ROOT / "tests" / "python" / "stubs"

GUARD = '''\
import os
import sys
from importlib.machinery import PathFinder


class RefusePdfminer:
    """Refuses every pdfminer module but the tests' stand-in, and writes each one down."""

    def find_spec(self, name, path=None, target=None):
        if name.partition(".")[0] != "pdfminer":
            return None
        spec = PathFinder.find_spec(name, path)
        stand_in = os.environ["KORDUNE_PDFMINER_STAND_IN"] + os.sep
        if spec is not None and (spec.origin or "").startswith(stand_in):
            return spec
        with open(os.environ["KORDUNE_PDFMINER_IMPORTS"], "a") as log:
            log.write(f"{name} from {sys.argv[0]}\\n")
        raise ModuleNotFoundError(f"No module named {name!r} (hidden)", name=name)


sys.meta_path.insert(0, RefusePdfminer())
'''

# A document with a catalog and no page, as `qpdf --empty` writes it.
EMPTY = make_pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                  2: b"<< /Type /Pages /Kids [] /Count 0 >>"})
# Objects, but neither a catalog nor a page: no document.
NO_DOCUMENT = make_pdf({1: b"<< /Kind /Nothing >>", 2: b"(a string)"}, trailer=b"")


@pytest.fixture
def hidden(tmp_path):
    """A folder of PDFs (report.pdf: pages with labels, text, a table and images; empty.pdf;
    damaged.pdf) and `run(args, stdin=b"", cwd=None)`, which runs a command with the package
    hidden and returns it once it is checked to have imported no pdfminer and printed no
    traceback."""
    guard = tmp_path / "guard"
    guard.mkdir()
    (guard / "sitecustomize.py").write_text(GUARD)
    imports = tmp_path / "pdfminer-imports"
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(guard), str(MODULE_FOLDER)]),
           "KORDUNE_PDFMINER_STAND_IN": str(STAND_IN),
           "KORDUNE_PDFMINER_IMPORTS": str(imports)}
    folder = tmp_path / "pdfs"
    folder.mkdir()
    for name, data in (("report.pdf", G.report_pdf()), ("empty.pdf", EMPTY),
                       ("damaged.pdf", NO_DOCUMENT)):
        (folder / name).write_bytes(data)

    def run(args, stdin=b"", cwd=None):
        done = subprocess.run([str(a) for a in args], input=stdin, capture_output=True, env=env,
                              cwd=cwd, timeout=300)
        said = imports.read_text() if imports.exists() else ""
        imports.unlink(missing_ok=True)
        assert said == "", said
        assert b"Traceback" not in done.stderr, done.stderr.decode()
        return done

    run.folder, run.guard, run.imports = folder, guard, imports
    return run


def python_tool(name, folder=TOOLS):
    return [sys.executable, folder / name]


def test_the_guard_sees_the_import_the_catalog_makes(hidden):
    """The check itself: PDFDocument.catalog hands out names through pdfminer."""
    code = "import sys, _kordune; _kordune.PDFDocument.from_path(sys.argv[1]).catalog"
    with pytest.raises(AssertionError, match=r"^pdfminer from -c"):
        hidden([sys.executable, "-c", code, hidden.folder / "empty.pdf"])


def summary_of(path, data):
    doc = _kordune.PDFDocument(data)
    lines = [f"file {path}", f"pages {doc.page_count()}"]
    lines += [f"page {i} media " + " ".join(map(repr, box))
              for i, box in enumerate(doc.page_mediaboxes())]
    lines += [f"label {i} {json.dumps(label)}" for i, label in enumerate(doc.get_page_labels())]
    return lines


def test_pdf_summary(hidden):
    folder = hidden.folder
    out = hidden(python_tool("pdf_summary.py") + [folder])
    assert out.returncode == 1
    assert out.stdout.decode().splitlines() == [
        f"file {folder / 'damaged.pdf'}",
        "error no document catalog found (the cross-reference data names none; scanning the file"
        " found 2 objects, no catalog among them)",
        f"file {folder / 'empty.pdf'}", "pages 0", "labels none",
        *summary_of(folder / "report.pdf", G.report_pdf())]
    assert out.stderr.decode().startswith(f"{folder / 'damaged.pdf'}: no document catalog found")
    for args, stdin, name in (([folder / "empty.pdf"], b"", folder / "empty.pdf"),
                              (["-", "--password", ""], EMPTY, "-")):
        out = hidden(python_tool("pdf_summary.py") + args, stdin=stdin)
        assert (out.returncode, out.stderr) == (0, b"")
        assert out.stdout.decode().splitlines() == [f"file {name}", "pages 0", "labels none"]


def test_pdf_text_and_the_main_job(hidden, tmp_path):
    folder = hidden.folder
    report = _kordune.extract_text(G.report_pdf())
    for tool in ("pdf_text.py", "main_job.py"):
        out = hidden(python_tool(tool) + [folder])
        assert out.returncode == 1
        assert out.stdout.decode() == report
        out = hidden(python_tool(tool) + ["-", folder / "empty.pdf", "--pages", "0,2"],
                     stdin=G.report_pdf())
        assert (out.returncode, out.stdout.decode()) == (0, _kordune.extract_text(
            G.report_pdf(), page_numbers=[0, 2]))
    # Without a path: the Debian documents, or an empty PDF it makes (in a copy of the tools).
    checkout = make_checkout(tmp_path / "checkout")
    out = hidden(python_tool("main_job.py", checkout / "tools") + ["--pages", "0"])
    assert out.returncode == 0


def test_compare_builds(hidden, tmp_path):
    """Both sides load the finder too: each build folder holds it beside the module."""
    builds = []
    for side in ("before", "after"):
        build = tmp_path / side
        build.mkdir()
        module = MODULE_FOLDER / os.path.basename(_kordune.__file__)
        (build / module.name).symlink_to(module)
        shutil.copy(hidden.guard / "sitecustomize.py", build)
        builds.append(build)
    pdfs = [hidden.folder / name for name in ("report.pdf", "empty.pdf", "damaged.pdf")]
    for options in ([], ["--only", "values", "--value-depth", "2"]):
        out = hidden(python_tool("compare_builds.py") + builds + pdfs + options)
        assert out.returncode == 0, out.stderr.decode()
        assert out.stdout.decode().splitlines()[-1].startswith("3 PDFs, 0 with differences")


def test_compare_pages(hidden):
    if not (shutil.which("pdfinfo") and shutil.which("qpdf")):
        pytest.skip("compare_pages.py reads files through pdfinfo and qpdf")
    out = hidden(python_tool("compare_pages.py") + [hidden.folder / "report.pdf"])
    assert out.returncode == 0 and out.stdout.decode().startswith("pages 3\n")


def test_the_code_generators(hidden, tmp_path):
    out_dir = tmp_path / "generated"
    out_dir.mkdir()
    data = ROOT / "data"
    for args in (["gen_font_tables.py", data, out_dir],
                 ["gen_font_builtin_encodings.py", data, out_dir],
                 ["gen_stringprep_tables.py", out_dir / "stringprep_tables.h"]):
        out = hidden(python_tool(args[0]) + args[1:])
        assert out.returncode == 0, out.stderr.decode()
    assert {"glyph_list_text.h", "builtin_encodings.h", "stringprep_tables.h"} <= {
        p.name for p in out_dir.iterdir()}
