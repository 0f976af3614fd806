"""tools/pdf_text.py, the main job of scripts/run.sh (through tools/main_job.py): the text of PDF
files, with --pages and --password handed to extract_text_from_path (extract_text for standard
input)."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from extract_fixtures import ENCRYPTED, REAL_PDFS, ROOT, expected_text, text_pdf

TOOL = ROOT / "tools" / "pdf_text.py"
PAGES = [["zero"], ["one"], ["two", "more"], ["three"], []]


def run_tool(*args, stdin=b""):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    return subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True,
                          env=env, timeout=120, input=stdin)


def test_pages_and_files(tmp_path):
    folder = tmp_path / "docs"
    folder.mkdir()
    (folder / "b.PDF").write_bytes(text_pdf(PAGES))
    (folder / "a.pdf").write_bytes(text_pdf(PAGES[:1]))
    (folder / "notes.txt").write_bytes(b"not a pdf")
    one = run_tool(folder / "b.PDF")
    assert one.returncode == 0 and one.stderr == b""
    assert one.stdout.decode() == expected_text(PAGES)
    picked = run_tool(folder / "b.PDF", "--pages", "3,0-1,99")
    assert picked.stdout.decode() == expected_text([PAGES[0], PAGES[1], PAGES[3]])
    both = run_tool(folder)
    assert both.stdout.decode() == expected_text(PAGES[:1]) + expected_text(PAGES)
    assert both.stderr.decode().splitlines() == [f"==> {folder / 'a.pdf'} <==",
                                                 f"==> {folder / 'b.PDF'} <=="]


def test_password_and_failures(tmp_path):
    path = ENCRYPTED / "aes-256-r6.pdf"
    good = run_tool(path, "--password", "user")
    assert (good.returncode, good.stdout) == (0, b"Secret text\n\n\f")
    missing = tmp_path / "missing.pdf"
    bad = run_tool(path, missing)
    assert bad.returncode == 1
    assert bad.stdout == b""  # no header for a file without text
    assert bad.stderr.decode().splitlines() == [
        f"{path}: Failed to parse PDF: encryption error: Incorrect password",
        f"{missing}: Failed to open PDF: No such file or directory (os error 2)",
    ]
    # Numbers in ASCII digits alone: int() would take a sign, an underscore, other digits.
    for pages in ("x", "3-1", "-2", "1,,2", "+3", "1_0", "0-+2", "\u0663", "0x2"):
        refused = run_tool(path, "--pages", pages)
        assert refused.returncode == 2
        assert b"not a page list" in refused.stderr


@pytest.mark.parametrize("pages, wanted", [
    (None, [0, 1, 2, 3, 4]),
    ("3,0-1,99", [0, 1, 3]),
    ("2-", [2, 3, 4]),
    # Runs too long to list: cut to the page count, read from the same bytes.
    ("4,1-99999999999999", [1, 2, 3, 4]),
])
def test_standard_input_with_pages(pages, wanted):
    out = run_tool("-", *(["--pages", pages] if pages else []), stdin=text_pdf(PAGES))
    assert (out.returncode, out.stderr) == (0, b"")
    assert out.stdout.decode() == expected_text([PAGES[i] for i in wanted])


@pytest.mark.parametrize("password, status, stdout, stderr", [
    ("user", 0, b"Secret text\n\n\f", b""),
    ("owner", 0, b"Secret text\n\n\f", b""),
    ("wrong", 1, b"", b"-: Failed to parse PDF: encryption error: Incorrect password\n"),
])
def test_standard_input_with_a_password(password, status, stdout, stderr):
    out = run_tool("--password", password, "-",
                   stdin=(ENCRYPTED / "aes-256-r6.pdf").read_bytes())
    assert (out.returncode, out.stdout, out.stderr) == (status, stdout, stderr)


@pytest.mark.skipif(not REAL_PDFS or not shutil.which("pdfinfo"), reason="pdfinfo and real PDFs")
def test_real_pdfs_give_one_form_feed_per_page():
    for path in REAL_PDFS:
        out = run_tool(path)
        assert out.returncode == 0
        text = out.stdout
        info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True).stdout
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        assert text.count(b"\f") == pages
        assert text.decode("utf-8").endswith("\f")


def test_run_script_writes_only_the_text_to_standard_output(tmp_path):
    """scripts/run.sh in a copy of the tree whose set-up script talks on standard output, as
    apt, pip and the build do: only the documents' text reaches standard output."""
    (tmp_path / "scripts").mkdir()
    shutil.copy(ROOT / "scripts" / "run.sh", tmp_path / "scripts")
    shutil.copy(ROOT / "scripts" / "python_env.sh", tmp_path / "scripts")
    (tmp_path / "scripts" / "setup.sh").write_text(
        'echo "setup: installing"\necho "setup: a warning" >&2\n')
    # The environment's interpreter, as the set-up makes it: here the one running the tests.
    interpreter = tmp_path / ".venv" / "bin" / "python3"
    interpreter.parent.mkdir(parents=True)
    interpreter.write_text(f'#!/bin/sh\nexec "{sys.executable}" "$@"\n')
    interpreter.chmod(0o755)
    shutil.copytree(ROOT / "tools", tmp_path / "tools",
                    ignore=shutil.ignore_patterns("*.cpp", "*.h", "CMakeLists.txt"))
    first, second = tmp_path / "first.pdf", tmp_path / "second.pdf"
    first.write_bytes(text_pdf(PAGES))
    second.write_bytes(text_pdf(PAGES[:2]))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    out = subprocess.run(["bash", str(tmp_path / "scripts" / "run.sh"), str(first), str(second),
                          "--pages", "1-2"], capture_output=True, env=env, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.decode() == expected_text(PAGES[1:3]) + expected_text(PAGES[1:2])
    assert out.stderr.decode().splitlines() == ["setup: installing", "setup: a warning",
                                                f"==> {first} <==", f"==> {second} <=="]
