"""What the build scripts share: the progress of a long build (scripts/progress.sh) and whether
the sanitizer build can be reused with the chosen clang (scripts/clang.sh). Fed small inputs of
their own; no build or compiler runs."""
import pathlib
import re
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPTS = ROOT / "scripts"
BASH = shutil.which("bash") or "/bin/bash"


def progress(text, tmp_path, *options, status=0):
    log = tmp_path / "build.log"
    out = subprocess.run([BASH, str(SCRIPTS / "progress.sh"), *options, "demo", str(log)],
                         input=text, capture_output=True, text=True, timeout=60)
    assert (out.returncode, out.stderr) == (status, "")
    return out.stdout.splitlines(), log.read_text()


STEPS = [f"[{n}/40] Building CXX object src/file{n}.cpp.o" for n in range(1, 41)]
BUILD = ("-- Configuring done\n" + "\n".join(STEPS[:20]) + "\nwarning: a note\n" +
         "\n".join(STEPS[20:]) + "\na last line without its newline")


def test_progress_shows_the_counter_at_each_tenth_and_keeps_every_line(tmp_path):
    # The caller adds the build's status, after its last line even when that lacks its newline.
    shown, log = progress(BUILD + "progress.sh: status 0\n", tmp_path)
    counters = []
    for line in shown[:-1]:
        match = re.fullmatch(r"demo \[(\d+)/40\] \d+s", line)
        assert match, line
        counters.append(int(match.group(1)))
    # A line more than every 20 seconds would be the same counter again.
    assert sorted(set(counters)) == [1, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40]
    # The last line says that the build is done, and how long it took.
    assert re.fullmatch(r"demo: done in \d+s", shown[-1])
    assert log == BUILD + "\n"


@pytest.mark.parametrize("ending, status", [("progress.sh: status 2\n", 2),
                                            ("\nprogress.sh: status 1\n", 1), ("", 0)],
                         ids=["failed", "failed-after-a-whole-line", "no-status"])
def test_progress_without_a_successful_build_says_no_done_line(tmp_path, ending, status):
    """A failed build ends with its status and its last counter (its caller shows the log's
    end); output that never says its status is no build that is done."""
    shown, log = progress(BUILD + ending, tmp_path, status=status)
    assert re.fullmatch(r"demo \[40/40\] \d+s", shown[-1])
    assert log == BUILD + "\n"


@pytest.mark.parametrize("text, shown", [
    ("[0/2] Re-checking globbed directories...\nninja: no work to do.\n",
     ["demo [0/2]", "demo: nothing to rebuild"]),
    ("-- Build files have been written\n", []),
    ("", []),
])
def test_progress_says_when_nothing_was_built(tmp_path, text, shown):
    lines, log = progress(text, tmp_path)
    assert [re.sub(r" \d+s$", "", line) for line in lines] == shown
    assert log == text


def test_progress_passes_every_line_on_when_asked(tmp_path):
    text = "[1/3] not a build of its own\nshapes: all hold\n\n"
    lines, log = progress(text, tmp_path, "--pass")
    assert lines == ["[1/3] not a build of its own", "shapes: all hold", ""]
    assert log == text


@pytest.fixture
def compilers(tmp_path):
    """clang++-19, a link to the file real-clang; clang++-18, another compiler."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for name in ("real-clang", "clang++-18"):
        (bin_dir / name).write_text("#!/bin/sh\n")
        (bin_dir / name).chmod(0o755)
    (bin_dir / "clang++-19").symlink_to("real-clang")
    return bin_dir


# (the cache's compiler line, {bin} for the compilers' folder; the compiler the build wants;
#  whether the cache was made with it)
CACHES = [
    ("CMAKE_CXX_COMPILER:FILEPATH={bin}/clang++-19", "clang++-19", True),
    ("CMAKE_CXX_COMPILER:UNINITIALIZED=clang++-19", "clang++-19", True),
    ("CMAKE_CXX_COMPILER:FILEPATH={bin}/real-clang", "{bin}/clang++-19", True),
    ("CMAKE_CXX_COMPILER:STRING=clang++-18", "clang++-19", False),
    ("CMAKE_CXX_COMPILER:FILEPATH={bin}/clang++-19", "clang++-18", False),
    ("CMAKE_CXX_COMPILER:FILEPATH=/nowhere/clang++-19", "clang++-19", False),
    ("CMAKE_C_COMPILER:FILEPATH={bin}/clang++-19", "clang++-19", False),
]


@pytest.mark.parametrize("line, wanted, same", CACHES)
def test_the_cache_is_reused_with_the_compiler_it_resolves_to(tmp_path, compilers, line,
                                                              wanted, same):
    cache = tmp_path / "CMakeCache.txt"
    cache.write_text(f"# a comment\nCMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n"
                     f"{line.format(bin=compilers)}\nKORDUNE_UNITY:BOOL=ON\n")
    out = subprocess.run(
        [BASH, "-c", 'source scripts/clang.sh && kordune_cache_uses_compiler "$1" "$2"', "bash",
         str(cache), wanted.format(bin=compilers)],
        cwd=ROOT, env={"PATH": f"{compilers}:/usr/bin:/bin"}, capture_output=True, text=True,
        timeout=60)
    assert out.stderr == ""
    assert out.returncode == (0 if same else 1)
