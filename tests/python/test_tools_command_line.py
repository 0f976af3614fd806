"""The command line of tools/*.py and scripts/run.sh as a Unix filter: paths from the caller's
folder, a quiet end when the reader closes the pipe, page ranges handed over by their bounds,
and a non-zero exit with a message for whatever could not be read.

scripts/run.sh runs in a copy of the tree whose set-up script only says where it ran, with the
environment's interpreter standing in for .venv's, so no set-up or build runs here."""
import os
import shutil
import signal
import subprocess
import sys

import pytest

from extract_fixtures import ROOT, expected_text, numbered_pages, text_pdf

TOOLS = ROOT / "tools"
PAGES = numbered_pages(6)
# Every tool that takes PDF paths, with the arguments that come before them.
PDF_TOOLS = {
    "pdf_text.py": [],
    "pdf_summary.py": [],
    "compare_pages.py": [],
    "compare_builds.py": ["BEFORE", "AFTER"],
}
# The others: code generators of the build and the tools' shared module.
OTHER_TOOLS = {"gen_font_builtin_encodings.py", "gen_font_tables.py", "gen_stringprep_tables.py",
               "pdf_paths.py"}


def child_env():
    return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}


def run(args, cwd=None, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, env=child_env(),
                          cwd=cwd, timeout=120, **kwargs)


def tool(name):
    return [sys.executable, TOOLS / name]


@pytest.fixture
def checkout(tmp_path):
    """A copy of the scripts and tools whose set-up prints the folder it ran in."""
    tree = tmp_path / "checkout"
    (tree / "scripts").mkdir(parents=True)
    for name in ("run.sh", "python_env.sh"):
        shutil.copy(ROOT / "scripts" / name, tree / "scripts")
    (tree / "scripts" / "setup.sh").write_text('echo "setup in $PWD"\n')
    interpreter = tree / ".venv" / "bin" / "python3"
    interpreter.parent.mkdir(parents=True)
    interpreter.write_text(f'#!/bin/sh\nexec "{sys.executable}" "$@"\n')
    interpreter.chmod(0o755)
    shutil.copytree(TOOLS, tree / "tools", ignore=shutil.ignore_patterns("*.cpp", "*.h", "*.txt"))
    return tree


@pytest.fixture
def pdf_text(monkeypatch):
    monkeypatch.syspath_prepend(str(TOOLS))
    import pdf_text
    return pdf_text


@pytest.mark.parametrize("text, pages", [
    ("3", range(3, 4)),
    ("2-4", range(2, 5)),
    ("30-20000000", range(30, 20000001)),
    ("30-", range(30, sys.maxsize)),
    (" 7 - ", range(7, sys.maxsize)),
    ("0,2,5-7", (range(0, 1), range(2, 3), range(5, 8))),
])
def test_page_lists_are_ranges_not_their_pages(pdf_text, text, pages):
    assert pdf_text.page_list(text) == pages


@pytest.mark.parametrize("text, count, numbers", [
    ("1-3", None, range(1, 4)),
    ("5,0-1,1", None, [0, 1, 5]),
    ("4,1-", 6, [1, 2, 3, 4, 5]),
    ("0,3-99999999999", 6, [0, 3, 4, 5]),
])
def test_several_runs_are_listed_within_the_page_count(pdf_text, text, count, numbers):
    pages = pdf_text.page_list(text)
    assert pdf_text.needs_page_count(pages) == (count is not None)
    assert pdf_text.page_numbers(pages, count) == numbers


@pytest.mark.parametrize("pages, wanted", [
    ("2-", [2, 3, 4, 5]),
    ("4-99999999999999", [4, 5]),
    ("0,3-99999999999999", [0, 3, 4, 5]),
    ("1,5-", [1, 5]),
])
def test_long_page_ranges_cost_only_the_pages_there_are(tmp_path, pages, wanted):
    """Each of these would list up to 10**14 pages, were the ranges' pages listed."""
    path = tmp_path / "six.pdf"
    path.write_bytes(text_pdf(PAGES))
    out = run(tool("pdf_text.py") + [path, "--pages", pages])
    assert (out.returncode, out.stderr) == (0, b"")
    assert out.stdout.decode() == expected_text([PAGES[i] for i in wanted])


def test_run_script_reads_paths_from_the_callers_folder(tmp_path, checkout):
    elsewhere = tmp_path / "elsewhere"
    (elsewhere / "sub").mkdir(parents=True)
    (elsewhere / "sub" / "doc.pdf").write_bytes(text_pdf(PAGES[:2]))
    out = run(["bash", checkout / "scripts" / "run.sh", "sub/doc.pdf", "--pages", "1-"],
              cwd=elsewhere)
    assert out.returncode == 0, out.stderr
    assert out.stdout.decode() == expected_text(PAGES[1:2])
    # The set-up still ran in the checkout.
    assert out.stderr.decode().splitlines() == [f"setup in {checkout}"]


def commands(checkout):
    return {
        "pdf_text.py": tool("pdf_text.py"),
        "pdf_summary.py": tool("pdf_summary.py"),
        "run.sh": ["bash", checkout / "scripts" / "run.sh"],
    }


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh"])
@pytest.mark.parametrize("sigpipe_ignored", [False, True])
def test_a_closed_pipe_ends_quietly(tmp_path, checkout, name, sigpipe_ignored):
    """Standard output is a pipe whose reader has already gone, as after `| head -1`. Started
    from Python without restore_signals, the child begins with SIGPIPE ignored."""
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES))
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        out = subprocess.run([str(a) for a in commands(checkout)[name] + [path]],
                             stdout=write_end, stderr=subprocess.PIPE, env=child_env(),
                             timeout=120, restore_signals=not sigpipe_ignored)
    finally:
        os.close(write_end)
    stderr = out.stderr.decode()
    assert "Traceback" not in stderr and "BrokenPipeError" not in stderr
    if name == "run.sh":
        assert stderr.splitlines() == [f"setup in {checkout}"]
    else:
        assert stderr == ""
    # Ended by the signal, as cat is.
    assert out.returncode == -signal.SIGPIPE


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh"])
def test_a_folder_without_pdfs_is_an_error(tmp_path, checkout, name):
    folder = tmp_path / "tree"
    (folder / "sub").mkdir(parents=True)
    (folder / "sub" / "doc.pdf").write_bytes(text_pdf(PAGES[:1]))
    (folder / "notes.txt").write_text("not a pdf")
    (folder / "folder.pdf").mkdir()  # a folder, whatever its name
    out = run(commands(checkout)[name] + [folder])
    assert out.returncode == 1
    assert out.stdout == b""
    message = (f"{folder}: no file whose name ends in .pdf in this folder "
               "(subfolders are not searched)")
    assert out.stderr.decode().splitlines()[-1] == message


def test_every_tool_that_takes_pdfs_is_listed():
    present = {p.name for p in TOOLS.glob("*.py")}
    assert present == set(PDF_TOOLS) | OTHER_TOOLS


@pytest.mark.parametrize("name", sorted(PDF_TOOLS))
def test_tools_fail_on_a_missing_file(tmp_path, name):
    if name == "compare_pages.py" and not shutil.which("pdfinfo"):
        pytest.skip("compare_pages.py reads files through pdfinfo")
    before = [tmp_path / arg for arg in PDF_TOOLS[name]]
    for folder in before:
        folder.mkdir()
    missing = tmp_path / "missing.pdf"
    out = run(tool(name) + before + [missing])
    assert out.returncode == 1
    stderr = out.stderr.decode()
    assert "Traceback" not in stderr
    assert str(missing) in stderr
