"""The command line of tools/*.py and scripts/run.sh as a Unix filter: paths from the caller's
folder, "-" for standard input, a quiet end when the reader closes the pipe or Ctrl-C comes, page
ranges handed over by their bounds, options read by argparse, and a non-zero exit with a message
for whatever could not be read.

scripts/run.sh runs in a copy of the tree whose set-up script only says where it ran, with the
environment's interpreter standing in for .venv's, so no set-up or build runs here."""
import ast
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import threading

import pytest

import _kordune
from child_process import interrupt_when_waiting
from extract_fixtures import expected_text, numbered_pages, text_pdf
from tool_commands import (MODULE_FOLDER, TOOLS, child_env, command, cpp_tool, make_checkout,
                           run, tool)

PAGES = numbered_pages(6)
# Every tool that takes PDF paths, with the arguments that come before them.
PDF_TOOLS = {
    "pdf_text.py": [],
    "pdf_summary.py": [],
    "compare_pages.py": [],
    "compare_builds.py": ["BEFORE", "AFTER"],
    "main_job.py": [],
}
# The code generators of the build.
GENERATORS = {"gen_font_builtin_encodings.py", "gen_font_tables.py", "gen_stringprep_tables.py"}
# What the tools share, and the code of each command that takes PDF paths.
SHARED = {"pdf_paths.py", "ctrl_c.py", "standard_output.py", "generator_usage.py"} | {
    name.replace(".py", "_code.py") for name in PDF_TOOLS}
# The tools that load the module as they start.
LOAD_THE_MODULE = {"pdf_text.py", "pdf_summary.py", "main_job.py"}


@pytest.fixture
def checkout(tmp_path):
    return make_checkout(tmp_path / "checkout")


@pytest.fixture
def pdf_text(monkeypatch):
    monkeypatch.syspath_prepend(str(TOOLS))
    import pdf_text_code
    return pdf_text_code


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
    assert present == set(PDF_TOOLS) | GENERATORS | SHARED


@pytest.mark.parametrize("name", sorted(PDF_TOOLS))
def test_tools_fail_on_a_missing_file(tmp_path, name):
    if name == "compare_pages.py" and not shutil.which("pdfinfo"):
        pytest.skip("compare_pages.py reads files through pdfinfo")
    # Builds that can be used: a build that cannot is status 2, whatever the files.
    before = [module_link(tmp_path / arg) for arg in PDF_TOOLS[name]]
    missing = tmp_path / "missing.pdf"
    out = run(tool(name) + before + [missing])
    assert out.returncode == 1
    stderr = out.stderr.decode()
    assert "Traceback" not in stderr
    assert str(missing) in stderr


def with_pdfinfo(name):
    if name == "compare_pages.py" and not (shutil.which("pdfinfo") and shutil.which("qpdf")):
        pytest.skip("compare_pages.py reads files through pdfinfo and qpdf")


def every_command(checkout, name):
    """The command `name` that takes PDF paths, with what comes before the paths."""
    return command(name, checkout)


def named_as_given(out, path):
    """The output, with the name of the file given in place of `path`."""
    return out.replace(str(path).encode(), b"-")


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh", "compare_pages.py",
                                  "compare_builds.py"])
def test_a_dash_reads_standard_input(tmp_path, checkout, name):
    """As pdftotext takes it: what the file gives by its path, and nothing else, even where a
    folder of that name holds PDFs (the default documents of run.sh would also be on stderr)."""
    with_pdfinfo(name)
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:3]))
    (tmp_path / "-").mkdir()
    (tmp_path / "-" / "other.pdf").write_bytes(text_pdf(PAGES[3:]))
    command = every_command(checkout, name)
    by_path = run(command + [path], cwd=tmp_path)
    by_stdin = run(command + ["-"], cwd=tmp_path, input=path.read_bytes())
    assert by_path.returncode == 0, by_path.stderr
    assert (by_stdin.returncode, by_stdin.stderr) == (by_path.returncode, by_path.stderr)
    assert by_stdin.stdout == named_as_given(by_path.stdout, path)
    if name in ("pdf_text.py", "run.sh"):
        assert by_stdin.stdout.decode() == expected_text(PAGES[:3])


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh"])
def test_a_dash_among_other_paths(tmp_path, checkout, name):
    first, last = tmp_path / "first.pdf", tmp_path / "last.pdf"
    first.write_bytes(text_pdf(PAGES[:1]))
    last.write_bytes(text_pdf(PAGES[2:3]))
    out = run(commands(checkout)[name] + [first, "-", last], input=text_pdf(PAGES[1:2]))
    assert out.returncode == 0, out.stderr
    if name == "pdf_summary.py":
        files = [line for line in out.stdout.decode().splitlines() if line.startswith("file ")]
        assert files == [f"file {first}", "file -", f"file {last}"]
    else:
        assert out.stdout.decode() == expected_text(PAGES[:3])
        headers = [line for line in out.stderr.decode().splitlines() if line.startswith("==>")]
        assert headers == [f"==> {first} <==", "==> - <==", f"==> {last} <=="]


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh"])
@pytest.mark.parametrize("stdin, message", [
    (b"", "-: Failed to parse PDF: "),
    (b"%PDF-1.7\nnothing else", "-: Failed to parse PDF: "),
    (None, "-: standard input is closed"),
])
def test_standard_input_that_holds_no_pdf(checkout, name, stdin, message):
    # None: the tool starts with its standard input closed.
    out = run(commands(checkout)[name] + ["-"], input=stdin,
              **({"stdin": None, "pass_fds": (), "preexec_fn": lambda: os.close(0)}
                 if stdin is None else {}))
    assert out.returncode == 1
    assert out.stderr.decode().splitlines()[-1].startswith(message)
    assert "Traceback" not in out.stderr.decode()


# (command, its arguments, the option that lacks its value)
MISSING_VALUES = [
    ("run.sh", ["{pdf}", "--password"], "--password"),
    ("run.sh", ["--pages"], "--pages"),
    ("run.sh", ["--pages", "--password", "secret", "{pdf}"], "--pages"),
    ("run.sh", ["-", "--password"], "--password"),
    ("pdf_text.py", ["{pdf}", "--pages"], "--pages"),
    ("pdf_text.py", ["{pdf}", "--password"], "--password"),
    ("pdf_summary.py", ["{pdf}", "--password"], "--password"),
]


@pytest.mark.parametrize("name, arguments, option", MISSING_VALUES)
def test_an_option_without_its_value_is_a_usage_error(tmp_path, checkout, name, arguments,
                                                       option):
    """Not an empty password, nor a page list "" (nor the default documents): nothing is read."""
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:1]))
    out = run(commands(checkout)[name] + [a.format(pdf=path) for a in arguments], input=b"")
    assert (out.returncode, out.stdout) == (2, b"")
    lines = out.stderr.decode().splitlines()
    if name == "run.sh":
        assert lines.pop(0) == f"setup in {checkout}"
    assert lines[0] == f"{name}: error: argument {option}: expected one argument"
    assert lines[1].startswith(f"usage: {name} ") and len(lines) == 2


def test_run_script_takes_options_before_after_and_between_paths(tmp_path, checkout):
    first, second = tmp_path / "first.pdf", tmp_path / "second.pdf"
    first.write_bytes(text_pdf(PAGES[:3]))
    second.write_bytes(text_pdf(PAGES[3:]))
    out = run(["bash", checkout / "scripts" / "run.sh", "--pages", "0", first, "--password=",
               second, "--", "-"], input=text_pdf(PAGES[1:2]))
    assert out.returncode == 0, out.stderr
    assert out.stdout.decode() == expected_text([PAGES[0], PAGES[3], PAGES[1]])


def test_run_script_without_a_path_reads_the_debian_documents(checkout, monkeypatch):
    """The documents installed of its list, or an empty PDF it makes when there is none;
    standard input is not read."""
    monkeypatch.syspath_prepend(str(TOOLS))
    from pdf_paths import DEBIAN_DOCUMENTS
    out = run(["bash", checkout / "scripts" / "run.sh", "--pages", "0"], input=b"not read")
    assert out.returncode == 0, out.stderr
    read = [p for p in DEBIAN_DOCUMENTS if os.path.isfile(p)] or [
        str(checkout / "build" / "sample.pdf")]
    assert out.stdout.decode() == "".join(
        _kordune.extract_text_from_path(path, page_numbers=[0]) for path in read)
    headers = [f"==> {path} <==" for path in read] if len(read) > 1 else []
    assert out.stderr.decode().splitlines()[1:] == headers


def module_link(folder):
    """A folder holding a link to the module these tests run with."""
    module = pathlib.Path(_kordune.__file__)
    folder.mkdir()
    (folder / module.name).symlink_to(module)
    return folder


def test_compare_builds_compares_the_module_of_each_folder(tmp_path):
    before, after = module_link(tmp_path / "before"), module_link(tmp_path / "after")
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:2]))
    out = run(tool("compare_builds.py") + [before, after, path, "-"], input=path.read_bytes())
    assert out.returncode == 0, out.stderr
    lines = out.stdout.decode().splitlines()
    assert [line.split(" (")[0] for line in lines[:2]] == [f"same {path}", "same -"]
    assert lines[-1].startswith("2 PDFs, 0 with differences")


# Values of --value-depth N, a whole number from 0: what int() takes besides ASCII digits too.
UNREADABLE_DEPTHS = ["-1", "abc", "", "1.5", " 3", "+3", "1_0", "\u0663", "0x2"]


@pytest.mark.parametrize("value", UNREADABLE_DEPTHS)
def test_compare_builds_refuses_a_value_depth_it_cannot_read(tmp_path, value):
    """A usage error, as for an option without its value: nothing is compared."""
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:1]))
    out = run(tool("compare_builds.py") + [MODULE_FOLDER, MODULE_FOLDER, path,
                                           "--value-depth", value])
    assert (out.returncode, out.stdout) == (2, b"")
    lines = out.stderr.decode().splitlines()
    assert lines[0] == ("compare_builds.py: error: argument --value-depth: not a whole number"
                        f" from 0: {value!r}")
    assert lines[1].startswith("usage: compare_builds.py ") and len(lines) == 2


def test_compare_builds_takes_a_value_depth_of_0(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:1]))
    out = run(tool("compare_builds.py") + [MODULE_FOLDER, MODULE_FOLDER, path, "--only", "values",
                                           "--value-depth", "0"])
    assert out.returncode == 0, out.stderr
    assert out.stdout.decode().splitlines()[-1].startswith("1 PDFs, 0 with differences")


NO_MODULE = (f"holds no _kordune module for this Python ({sys.implementation.cache_tag}): name"
             " the folder a build puts it in")


def no_folder(tmp_path, tools):
    return tmp_path / "no" / "such" / "build", "no such folder"


def empty_folder(tmp_path, tools):
    (tmp_path / "empty").mkdir()
    return tmp_path / "empty", NO_MODULE


def module_of_another_python(tmp_path, tools):
    folder = tmp_path / "old"
    folder.mkdir()
    (folder / "_kordune.cpython-27-x86_64-linux-gnu.so").write_bytes(b"\x7fELF")
    return folder, NO_MODULE


def module_that_fails(tmp_path, tools):
    folder = tmp_path / "broken"
    folder.mkdir()
    (folder / "_kordune.py").write_text("raise ImportError('undefined symbol: kd_open')\n")
    return folder, "its _kordune cannot be imported: ImportError: undefined symbol: kd_open"


def module_that_another_hides(tmp_path, tools):
    """One earlier on the children's path (beside the tool) is the one imported."""
    folder = module_link(tmp_path / "hidden")
    (tools / "_kordune.py").write_text("")
    return folder, f"the _kordune imported is {tools / '_kordune.py'}, not the one in this folder"


@pytest.mark.parametrize("make", [no_folder, empty_folder, module_of_another_python,
                                  module_that_fails, module_that_another_hides])
@pytest.mark.parametrize("side", ["before", "after"])
def test_compare_builds_refuses_a_folder_whose_module_is_not_imported(tmp_path, make, side):
    """Else PYTHONPATH would fall back to the interpreter's own module, and a build would be
    found the same as itself."""
    tools = tmp_path / "tools"
    shutil.copytree(TOOLS, tools, ignore=shutil.ignore_patterns("*.cpp", "*.h", "*.txt"))
    bad, reason = make(tmp_path, tools)
    good = MODULE_FOLDER if make is not module_that_another_hides else bad
    folders = [bad, good] if side == "before" else [good, bad]
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:1]))
    out = run([sys.executable, tools / "compare_builds.py"] + folders + [path])
    assert (out.returncode, out.stdout) == (2, b"")
    assert f"{bad}: {reason}" in out.stderr.decode().splitlines()
    assert "Traceback" not in out.stderr.decode()


def restore_sigint():
    """The child starts with SIGINT as a terminal's foreground job has it, even when the tests
    run where it is ignored (a background job of a non-interactive shell)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def sigint_pending():
    """The child starts as run.sh starts its main job, with SIGINT blocked, and a Ctrl-C came
    while Python was starting: it is pending."""
    restore_sigint()
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGINT])
    os.kill(os.getpid(), signal.SIGINT)


def test_ctrl_c_while_the_main_job_starts_ends_it_with_one_line(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:1]))
    out = subprocess.run([sys.executable, TOOLS / "main_job.py", path], capture_output=True,
                         env=child_env(), timeout=120, preexec_fn=sigint_pending)
    assert_ended_by_ctrl_c(out, "main_job.py")


@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh", "compare_pages.py",
                                  "compare_builds.py", "kordune_text", "kordune_objects"])
def test_ctrl_c_while_reading_ends_with_one_line(tmp_path, checkout, name):
    """Ctrl-C reaches the whole process group while the tool reads a PDF from standard input
    that does not end: known to be under way once more than a pipe's worth has been taken. Its
    output goes to files, so that a tool that writes instead of reading cannot block the test."""
    command = [str(a) for a in every_command(checkout, name) + ["-"]]
    with open(tmp_path / "out", "w+b") as out, open(tmp_path / "err", "w+b") as err:
        child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=out, stderr=err,
                                 env=child_env(), start_new_session=True,
                                 preexec_fn=restore_sigint)
        try:
            feeder = threading.Thread(target=feed, args=(child.stdin, 1 << 20), daemon=True)
            feeder.start()
            feeder.join(timeout=120)
            assert not feeder.is_alive(), "the tool does not read its standard input"
            interrupt_until_it_ends(child)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stdin.close()
        out.seek(0)
        err.seek(0)
        out, err = out.read(), err.read()
    # Ended by the signal, as cat is: 130 in the shell.
    assert child.returncode == -signal.SIGINT, err
    # pdf_summary.py names the file before it reads it: the line is out when stdout is
    # unbuffered, lost with the buffer otherwise.
    assert out in ((b"", b"file -\n") if name == "pdf_summary.py" else (b"",))
    said = f"{name}: interrupted"
    expected = [f"setup in {checkout}", said] if name == "run.sh" else [said]
    assert err.decode().splitlines() == expected


def interrupt_until_it_ends(child):
    """Ctrl-C, pressed again while the process lives on: one that comes between two reads of
    a pipe is seen only once a read is interrupted (Python checks for signals when a read fails
    with EINTR), so the reader may sleep in the next read with the interrupt noted."""
    for _ in range(60):
        os.killpg(child.pid, signal.SIGINT)
        try:
            child.wait(timeout=2)
            return
        except subprocess.TimeoutExpired:
            pass
    pytest.fail("Ctrl-C does not end the tool")


def feed(stream, size):
    """Writes the start of a PDF and `size` bytes more, without closing the stream."""
    try:
        stream.write(b"%PDF-1.7\n" + b" " * size)
        stream.flush()
    except BrokenPipeError:
        pass  # the tool has ended: the test fails on what it said


# Runs a tool as its own script would run, with a real SIGINT raised as main() is called, as the
# module starts to load ("import"), or as argparse formats the usage line it keeps for its
# messages ("usage": its clean-up then fails, with an AttributeError of its own).
INTERRUPTED = """
import os, runpy, signal, sys

tool, where = sys.argv[1:3]
sys.argv = [tool]
sys.path.insert(0, os.path.dirname(tool))


def interrupt():
    os.kill(os.getpid(), signal.SIGINT)


class Finder:
    @staticmethod
    def find_spec(name, path=None, target=None):
        if name == "_kordune":
            interrupt()


def at_main(frame, event, arg):
    if (event, frame.f_code.co_name) == ("call", "main") and (
            os.path.dirname(frame.f_code.co_filename) == os.path.dirname(tool)):
        sys.setprofile(None)
        interrupt()


def at_usage(frame, event, arg):
    if (event, frame.f_code.co_name) == ("call", "format_usage"):
        sys.setprofile(None)
        interrupt()


if where == "import":
    sys.meta_path.insert(0, Finder)
else:
    sys.setprofile(at_usage if where == "usage" else at_main)
runpy.run_path(tool, run_name="__main__")
print("not interrupted")
"""


def run_interrupted(script, name, where):
    """The tool `name` run by `script`, which interrupts it at `where`."""
    return subprocess.run([sys.executable, "-c", script, TOOLS / name, where],
                          capture_output=True, env=child_env(), timeout=120,
                          preexec_fn=restore_sigint)


def assert_ended_by_ctrl_c(out, name):
    """The one line and the ending of a tool that Ctrl-C stopped."""
    assert out.returncode == -signal.SIGINT, out.stderr
    assert out.stdout == b""
    said = "run.sh" if name == "main_job.py" else name
    assert out.stderr.decode() == f"{said}: interrupted\n"


@pytest.mark.parametrize("name, where", [(n, "main") for n in sorted(set(PDF_TOOLS) | GENERATORS)]
                         + [(n, "import") for n in sorted(LOAD_THE_MODULE)]
                         + [(n, "usage") for n in sorted(LOAD_THE_MODULE)])
def test_ctrl_c_ends_every_tool_with_one_line(name, where):
    assert_ended_by_ctrl_c(run_interrupted(INTERRUPTED, name, where), name)


@pytest.fixture
def pdf_paths(monkeypatch):
    monkeypatch.syspath_prepend(str(TOOLS))
    import pdf_paths
    return pdf_paths


# (the words, the paths read, the password): "--" ends the options, whatever comes after it.
END_OF_OPTIONS = [
    (["--", "-dash.pdf"], ["-dash.pdf"], ""),
    (["a.pdf", "--", "-dash.pdf"], ["a.pdf", "-dash.pdf"], ""),
    (["--", "-dash.pdf", "a.pdf"], ["-dash.pdf", "a.pdf"], ""),
    (["--password", "pw", "--", "--password", "-"], ["--password", "-"], "pw"),
    (["a.pdf", "--password=pw", "b.pdf", "--", "--", "-x"], ["a.pdf", "b.pdf", "--", "-x"], "pw"),
    (["-", "--"], ["-"], ""),
]


@pytest.mark.parametrize("words, paths, password", END_OF_OPTIONS)
def test_double_dash_ends_the_options(pdf_paths, words, paths, password):
    parser = pdf_paths.argument_parser("a tool")
    options = pdf_paths.parse_command_line(parser, words)
    assert (options.paths, options.password) == (paths, password)


@pytest.mark.parametrize("words, message", [
    (["--"], "the following arguments are required: PATH"),
    ([], "the following arguments are required: PATH"),
    (["--password", "--", "a.pdf"], "argument --password: expected one argument"),
    (["-dash.pdf", "--", "a.pdf"], "-dash.pdf: unknown option"),
])
def test_double_dash_leaves_usage_errors(pdf_paths, capsys, words, message):
    parser = pdf_paths.argument_parser("a tool", prog="tool")
    with pytest.raises(SystemExit) as end:
        pdf_paths.parse_command_line(parser, words)
    assert end.value.code == 2
    assert capsys.readouterr().err.splitlines()[0] == f"tool: error: {message}"


def files_read(name, out, folder):
    """The files whose output `out` holds, in order, by their names in `folder`."""
    if name == "pdf_summary.py":
        return [line[5:] for line in out.decode().splitlines() if line.startswith("file ")]
    if name == "compare_builds.py":
        return [line.split(" ")[1] for line in out.decode().splitlines()
                if line.startswith("same ")]
    texts = {_kordune.extract_text_from_path(str(p)): p.name for p in folder.glob("*.pdf")}
    pages = out.decode().split("\f")[:-1]
    # Each file here is one page.
    return [texts[page + "\f"] for page in pages]


@pytest.mark.parametrize("words, paths", [
    (["--", "-dash.pdf"], ["-dash.pdf"]),
    (["plain.pdf", "--", "-dash.pdf"], ["plain.pdf", "-dash.pdf"]),
    (["--", "-dash.pdf", "plain.pdf"], ["-dash.pdf", "plain.pdf"]),
    (["--", "-dash.pdf", "--", "plain.pdf"], None),
])
@pytest.mark.parametrize("name", ["pdf_text.py", "pdf_summary.py", "run.sh", "compare_builds.py",
                                  "kordune_text"])
def test_paths_after_a_double_dash_are_read(tmp_path, checkout, name, words, paths):
    """A path after "--" may start with a dash, and come before or after other paths; a second
    "--" is a path too (here a missing one: its line, and the others still read)."""
    (tmp_path / "-dash.pdf").write_bytes(text_pdf(PAGES[:1]))
    (tmp_path / "plain.pdf").write_bytes(text_pdf(PAGES[1:2]))
    out = run(command(name, checkout) + words, cwd=tmp_path)
    if paths is None:
        assert out.returncode == 1
        assert "--: " in out.stderr.decode()
        # pdf_summary.py names each file before it reads it.
        paths = ["-dash.pdf"] + ["--"] * (name == "pdf_summary.py") + ["plain.pdf"]
    else:
        assert out.returncode == 0, out.stderr
    assert files_read(name, out.stdout, tmp_path) == paths
    assert "Traceback" not in out.stderr.decode()


@pytest.mark.parametrize("name", ["compare_pages.py", "kordune_objects"])
def test_the_one_file_after_a_double_dash(tmp_path, checkout, name):
    (tmp_path / "-dash.pdf").write_bytes(text_pdf(PAGES[:2]))
    by_name = run(command(name, checkout) + ["./-dash.pdf"], cwd=tmp_path)
    after = run(command(name, checkout) + ["--", "-dash.pdf"], cwd=tmp_path)
    assert by_name.returncode == 0, by_name.stderr
    assert (after.returncode, after.stdout, after.stderr) == (0, by_name.stdout, b"")
    refused = run(command(name, checkout) + ["-dash.pdf"], cwd=tmp_path)
    assert (refused.returncode, refused.stdout) == (2, b"")


def hook_and_rest(name):
    """The statements of the tool `name`: the docstring, `import sys` and the statement that
    hands uncaught exceptions to ctrl_c, then the rest."""
    body = ast.parse((TOOLS / name).read_text()).body
    return body[:3], body[3:]


@pytest.mark.parametrize("name", sorted(set(PDF_TOOLS) | GENERATORS))
def test_the_ctrl_c_hook_is_the_first_thing_a_tool_does(name):
    """Nothing runs before it, not even an import of the tools' own: Python raises an interrupt
    only between statements that call something, and these two call nothing."""
    (doc, import_sys, hook), _ = hook_and_rest(name)
    assert isinstance(doc, ast.Expr) and isinstance(doc.value, ast.Constant)
    assert ast.unparse(import_sys) == "import sys"
    assert ast.unparse(hook.test) == "__name__ == '__main__'"
    assert [ast.unparse(target) for target in hook.body[0].targets] == ["sys.excepthook"]
    assert isinstance(hook.body[0].value, ast.Lambda) and len(hook.body) == 1


# Runs a tool as its own script would run, with a real SIGINT raised as its line LINE is reached.
INTERRUPTED_AT_LINE = """
import os, runpy, signal, sys

tool, line = sys.argv[1], int(sys.argv[2])
sys.argv = [tool]
sys.path.insert(0, os.path.dirname(tool))


def in_the_tool(frame, event, arg):
    if frame.f_code.co_filename == tool and frame.f_code.co_name == "<module>":
        return at_line
    return None


def at_line(frame, event, arg):
    if event == "line" and frame.f_lineno == line:
        sys.settrace(None)
        os.kill(os.getpid(), signal.SIGINT)
    return at_line


sys.settrace(in_the_tool)
runpy.run_path(tool, run_name="__main__")
print("not interrupted")
"""


def statements_that_take_time(name):
    """The lines of the tool's imports, and of the statement that starts its work."""
    _, rest = hook_and_rest(name)
    return [node.lineno for node in rest
            if isinstance(node, (ast.Import, ast.ImportFrom))
            or (isinstance(node, ast.If) and ast.unparse(node.test) == "__name__ == '__main__'")]


EARLY_LINES = [(name, line) for name in sorted(set(PDF_TOOLS) | GENERATORS)
               for line in statements_that_take_time(name)]


@pytest.mark.parametrize("name, line", EARLY_LINES)
def test_ctrl_c_at_any_import_ends_the_tool_with_one_line(name, line):
    assert_ended_by_ctrl_c(run_interrupted(INTERRUPTED_AT_LINE, name, str(line)), name)


@pytest.mark.parametrize("name", ["kordune_text", "kordune_objects"])
def test_a_dash_reads_standard_input_in_the_cpp_tools(tmp_path, name):
    """What the file gives by its path; kordune_text names it "-" in its line of pages and
    times."""
    path = tmp_path / "doc.pdf"
    path.write_bytes(text_pdf(PAGES[:3]))
    by_path = run(cpp_tool(name) + [path])
    by_stdin = run(cpp_tool(name) + ["-"], input=path.read_bytes())
    assert by_path.returncode == by_stdin.returncode == 0, by_stdin.stderr
    assert by_stdin.stdout == by_path.stdout
    if name == "kordune_text":
        assert by_stdin.stdout.decode() == expected_text(PAGES[:3])
        assert by_stdin.stderr.decode().splitlines()[0].split(" ")[::2] == ["3", "-"]
    closed = run(cpp_tool(name) + ["-"], stdin=None, pass_fds=(), preexec_fn=lambda: os.close(0))
    assert closed.returncode == 1
    assert closed.stderr.decode().splitlines()[0] == "-: standard input is closed"


def test_ctrl_c_between_the_set_up_and_the_main_job(tmp_path, checkout):
    """run.sh's own steps say it too: here it looks up the environment's interpreter when
    Ctrl-C comes."""
    waiting = tmp_path / "looking-up"
    (checkout / "scripts" / "python_env.sh").write_text(
        f': >"{waiting}"\nsleep 60\nkordune_python=/bin/false\n')
    child = subprocess.Popen(["bash", str(checkout / "scripts" / "run.sh"), "doc.pdf"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True, preexec_fn=restore_sigint)
    out, err = interrupt_when_waiting(child, waiting, 60)
    assert child.returncode == -signal.SIGINT, err
    assert out == b""
    assert err.decode().splitlines() == [f"setup in {checkout}", "run.sh: interrupted"]
