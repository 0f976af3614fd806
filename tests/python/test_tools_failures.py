"""What every tool does when it cannot do its work: a write to standard output that fails (a
full disk, standard output closed) is one line saying why and status 1, a reader that closes the
pipe ends it quietly by SIGPIPE, and a file that cannot be read is a line saying why and status 1
while the other files are still read. Never a traceback, nor Python's "Exception ignored"."""
import os
import signal
import subprocess

import pytest

from extract_fixtures import numbered_pages, text_pdf
from pdf_fixtures import make_pdf
from tool_commands import child_env, command, make_checkout, run, said

PAGES = numbered_pages(3)
# Every command that writes what it read to standard output.
WRITERS = ["pdf_text.py", "pdf_summary.py", "run.sh", "compare_pages.py", "compare_builds.py",
           "kordune_text", "kordune_objects"]
# A file whose objects hold no catalog and no page: there is no document to read.
NO_CATALOG = make_pdf({1: b"<< /Kind /Nothing >>", 2: b"(a string)"}, trailer=b"")


@pytest.fixture
def checkout(tmp_path):
    return make_checkout(tmp_path / "checkout")


def no_traceback(stderr):
    text = stderr.decode()
    assert "Traceback" not in text and "Exception ignored" not in text, text


def close_standard_output():
    os.close(1)


# (how standard output fails, what the line says)
FAILED_WRITES = [
    ("full", "No space left on device"),
    ("closed", "it is closed"),
]


@pytest.mark.parametrize("output, cause", FAILED_WRITES)
@pytest.mark.parametrize("name", WRITERS)
def test_a_failed_write_is_one_line_and_status_1(tmp_path, checkout, name, output, cause):
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES))
    args = [str(a) for a in command(name, checkout) + [path]]
    if output == "full":
        with open("/dev/full", "wb") as full:
            out = subprocess.run(args, stdout=full, stderr=subprocess.PIPE, env=child_env(),
                                 timeout=120)
    else:
        out = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=child_env(), timeout=120, preexec_fn=close_standard_output)
    no_traceback(out.stderr)
    assert out.returncode == 1
    assert said(name, checkout, out.stderr)[-1:] == [
        f"{name}: cannot write to standard output: {cause}"]


@pytest.mark.parametrize("name", WRITERS)
@pytest.mark.parametrize("sigpipe_ignored", [False, True])
def test_a_closed_pipe_ends_every_writer_quietly(tmp_path, checkout, name, sigpipe_ignored):
    """As after `| head -1`: ended by SIGPIPE (status 141 in the shell), even when started with
    SIGPIPE ignored (from Python without restore_signals)."""
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES))
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        out = subprocess.run([str(a) for a in command(name, checkout) + [path]],
                             stdout=write_end, stderr=subprocess.PIPE, env=child_env(),
                             timeout=120, restore_signals=not sigpipe_ignored)
    finally:
        os.close(write_end)
    no_traceback(out.stderr)
    assert out.returncode == -signal.SIGPIPE
    assert said(name, checkout, out.stderr) == []


def missing(folder):
    return folder / "missing.pdf"


def no_catalog(folder):
    path = folder / "damaged.pdf"
    path.write_bytes(NO_CATALOG)
    return path


def a_folder_named_as_a_file(folder):
    """Given as the file of a tool that reads one file, not a list of them."""
    path = folder / "folder.pdf"
    path.mkdir()
    return path


# (the tool, what cannot be read, what the line says). The PDF tools read a folder as its
# files; compare_builds.py compares what both builds say of a damaged file (their errors
# included), so only a file it cannot open fails it.
UNREADABLE = [(name, kind, why)
              for name in ["pdf_text.py", "pdf_summary.py", "run.sh", "kordune_text"]
              for kind, why in ((missing, "No such file or directory"),
                                (no_catalog, "no document catalog found"))]
UNREADABLE += [
    ("compare_builds.py", missing, "No such file or directory"),
    ("compare_pages.py", missing, "No such file"),
    ("compare_pages.py", no_catalog, "Syntax Error"),  # pdfinfo's reason
    ("kordune_objects", missing, "No such file or directory"),
    ("kordune_objects", a_folder_named_as_a_file, "Is a directory"),
]
# The tools that read every file named.
MANY_FILES = {"pdf_text.py", "pdf_summary.py", "run.sh", "kordune_text", "compare_builds.py"}


@pytest.mark.parametrize("name, kind, why", UNREADABLE,
                         ids=[f"{name}-{kind.__name__}" for name, kind, _ in UNREADABLE])
def test_a_file_that_cannot_be_read_is_a_failure(tmp_path, checkout, name, kind, why):
    """A line names the file and says why, the status is 1, and the files after it are still
    read."""
    bad = kind(tmp_path)
    good = tmp_path / "good.pdf"
    good.write_bytes(text_pdf(PAGES[:1]))
    many = name in MANY_FILES
    out = run(command(name, checkout) + [bad] + ([good] if many else []))
    no_traceback(out.stderr)
    assert out.returncode == 1
    lines = [line for line in said(name, checkout, out.stderr) if line.startswith(f"{bad}: ")]
    assert lines and why in " ".join(lines), out.stderr
    if many:
        assert good_read(name, out.stdout), out.stdout


def good_read(name, out):
    """Whether the output holds what the good file gives."""
    if name == "pdf_summary.py":
        return b"pages 1\n" in out
    if name == "compare_builds.py":
        return any(line.startswith(b"same ") and b"good.pdf" in line for line in out.splitlines())
    return PAGES[0][0].encode() in out


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh", "compare_pages.py",
                                  "compare_builds.py", "kordune_text", "kordune_objects"])
def test_help_that_cannot_be_written_is_one_line_too(checkout, name):
    with open("/dev/full", "wb") as full:
        out = subprocess.run([str(a) for a in command(name, checkout)[:2] + ["--help"]],
                             stdout=full, stderr=subprocess.PIPE, env=child_env(), timeout=120)
    no_traceback(out.stderr)
    assert out.returncode == 1
    assert said(name, checkout, out.stderr) == [
        f"{name}: cannot write to standard output: No space left on device"]
    shown = run(command(name, checkout)[:2] + ["--help"])
    assert (shown.returncode, shown.stderr.decode().count("usage:")) == (0, 0)
    assert shown.stdout.decode().startswith("usage: ")


def close_standard_error():
    os.close(2)


@pytest.mark.parametrize("name, kind, why", UNREADABLE,
                         ids=[f"{name}-{kind.__name__}" for name, kind, _ in UNREADABLE])
def test_closed_standard_error_leaves_the_output_and_the_status(tmp_path, checkout, name, kind,
                                                                why):
    """Started with standard error closed (`2>&-`), a tool says nothing, rather than writing its
    messages among the text: standard output and the status are those it gives with standard
    error open."""
    bad = kind(tmp_path)
    good = tmp_path / "good.pdf"
    good.write_bytes(text_pdf(PAGES[:2]))
    args = [str(a) for a in command(name, checkout) + ([good, bad, good]
                                                       if name in MANY_FILES else [bad])]
    shown = subprocess.run(args, capture_output=True, env=child_env(), timeout=120)
    closed = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=child_env(), timeout=120, preexec_fn=close_standard_error)
    assert shown.returncode == 1
    assert (closed.returncode, closed.stdout) == (shown.returncode, shown.stdout)
