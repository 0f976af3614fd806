"""When scripts/setup.sh builds the module again, and what it says while it sets up.

Runs on small trees of its own: the record's functions (scripts/setup_record.sh) on a fake
checkout, and setup.sh itself with stand-ins for python3, pip, dpkg-query and apt, so that no
real build, apt or pip ever runs. Every child gets an environment made here, whatever the
runner's holds (CXXFLAGS, CMAKE_ARGS and the like).
"""

import os
import pathlib
import shutil
import signal
import subprocess

import pytest

from child_process import interrupt_when_waiting

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPTS = ROOT / "scripts"
BASH = shutil.which("bash") or "/bin/bash"
MODULE = "_kordune.cpython-311-x86_64-linux-gnu.so"
SITE = ".venv/lib/python3.11/site-packages"

SOURCES = (
    "CMakeLists.txt",
    "pyproject.toml",
    "LICENSE",
    "README.md",
    "cmake/KorduneWarnings.cmake",
    "data/glyphlist.txt",
    "src/core/engine.cpp",
    "src/python/module.cpp",
    "tools/objects.cpp",
    "tests/work/work_driver.cpp",
)


def write_executable(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)


def install_module(tree):
    site = tree / SITE
    (site / "kordune-1.4.0.dist-info").mkdir(parents=True, exist_ok=True)
    (site / MODULE).write_bytes(b"\x7fELF the module")
    (site / "kordune-1.4.0.dist-info/RECORD").write_text(f"{MODULE},,\n")


def make_checkout(tmp_path):
    """A checkout with the build's sources, the module installed in .venv, and two C++
    compilers named c++, in bin-a (first on PATH) and bin-b."""
    tree = tmp_path / "checkout"
    for name in SOURCES:
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text(f"{name}\n")
    install_module(tree)
    for folder in ("bin-a", "bin-b"):
        write_executable(tree / folder / "c++", f"#!/bin/sh\n# {folder}\n")
    return tree


def child_env(tree, settings):
    env = {"PATH": f"{tree / 'bin-a'}:/usr/bin:/bin", "LC_ALL": "C"}
    env.update(settings)
    return env


def run_functions(cwd, env, command):
    """Runs COMMAND in bash, in CWD, with the record's functions loaded."""
    result = subprocess.run(
        [BASH, "-c", 'source "$1"\n' + command, "bash", str(SCRIPTS / "setup_record.sh")],
        cwd=cwd,
        env=env,
        capture_output=True,
        text=True,
        check=True,
        timeout=60,
    )
    assert result.stderr == ""
    return result.stdout


def record_bash(tree, settings, command):
    """Runs COMMAND with the state of TREE in $state (packages "deps-1", or $DEPS, and c++ as
    the interpreter's compiler)."""
    state = 'state=$(kordune_module_state "${DEPS:-deps-1}" .venv c++)\n'
    return run_functions(tree, child_env(tree, settings), state + command)


def write_record(tree, settings):
    record_bash(tree, settings, 'kordune_write_module_record record "$state" .venv')


def changes(tree, settings):
    return record_bash(tree, settings, 'kordune_module_changes record "$state"').split("\n")[:-1]


def append(name):
    def change(tree):
        with open(tree / name, "a") as f:
            f.write("// one more line\n")

    return change


def touch(name):
    def change(tree):
        stat = (tree / name).stat()
        os.utime(tree / name, (stat.st_atime, stat.st_mtime + 100))

    return change


def add(name):
    def change(tree):
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text("new\n")

    return change


def remove_module(tree):
    shutil.rmtree(tree / SITE / "kordune-1.4.0.dist-info")
    (tree / SITE / MODULE).unlink()


def replace_module(tree):
    (tree / SITE / MODULE).write_bytes(b"\x7fELF another build of the module")


def unchanged(tree):
    pass


OTHER_PATH = {"PATH": "{tree}/bin-b:{tree}/bin-a:/usr/bin:/bin"}

# (case, settings of the build that wrote the record, change to the tree, settings now, changes)
CASES = [
    ("nothing changed", {}, unchanged, {}, []),
    ("nothing changed, with settings", {"CXXFLAGS": "-O2 -g"}, unchanged, {"CXXFLAGS": "-O2 -g"},
     []),
    ("engine source edited", {}, append("src/core/engine.cpp"), {}, ["sources"]),
    ("binding source touched", {}, touch("src/python/module.cpp"), {}, ["sources"]),
    ("work driver edited", {}, append("tests/work/work_driver.cpp"), {}, ["sources"]),
    ("source file added", {}, add("src/core/new_part.cpp"), {}, ["sources"]),
    ("CMake module edited", {}, append("cmake/KorduneWarnings.cmake"), {}, ["sources"]),
    ("CXXFLAGS set", {}, unchanged, {"CXXFLAGS": "-O2"}, ["setting CXXFLAGS"]),
    ("CXXFLAGS removed", {"CXXFLAGS": "-O2"}, unchanged, {}, ["setting CXXFLAGS"]),
    ("CXXFLAGS changed", {"CXXFLAGS": "-O2"}, unchanged, {"CXXFLAGS": "-O3"},
     ["setting CXXFLAGS"]),
    ("CMAKE_ARGS set", {}, unchanged, {"CMAKE_ARGS": "-DKORDUNE_WERROR=ON"},
     ["setting CMAKE_ARGS"]),
    ("LDFLAGS set", {}, unchanged, {"LDFLAGS": "-fuse-ld=gold"}, ["setting LDFLAGS"]),
    ("SKBUILD_CMAKE_DEFINE set", {}, unchanged, {"SKBUILD_CMAKE_DEFINE": "KORDUNE_UNITY=ON"},
     ["setting SKBUILD_CMAKE_DEFINE"]),
    ("CMAKE_TOOLCHAIN_FILE set", {}, unchanged, {"CMAKE_TOOLCHAIN_FILE": "/tmp/t.cmake"},
     ["setting CMAKE_TOOLCHAIN_FILE"]),
    ("CMAKE_PREFIX_PATH set", {}, unchanged, {"CMAKE_PREFIX_PATH": "/opt/x"},
     ["setting CMAKE_PREFIX_PATH"]),
    ("package root set", {}, unchanged, {"pybind11_DIR": "/opt/pybind11"},
     ["setting pybind11_DIR"]),
    ("PKG_CONFIG_PATH set", {}, unchanged, {"PKG_CONFIG_PATH": "/opt/lib/pkgconfig"},
     ["setting PKG_CONFIG_PATH"]),
    ("value with a new line", {"CMAKE_ARGS": "-DA=1"}, unchanged, {"CMAKE_ARGS": "-DA=1\n-DB=2"},
     ["setting CMAKE_ARGS"]),
    ("CXX names another compiler", {}, unchanged, {"CXX": "{tree}/bin-b/c++"},
     ["compiler", "setting CXX"]),
    ("PATH puts another compiler first", {}, unchanged, OTHER_PATH, ["compiler"]),
    ("module uninstalled", {}, remove_module, {}, ["installed"]),
    ("module replaced", {}, replace_module, {}, ["installed"]),
    ("packages changed", {}, unchanged, {"DEPS": "deps-2"}, ["deps"]),
    ("two things changed", {}, append("src/core/engine.cpp"), {"CMAKE_GENERATOR": "Unix Makefiles"},
     ["setting CMAKE_GENERATOR", "sources"]),
    ("unrelated setting", {}, unchanged, {"KORDUNE_UNRELATED": "1", "LANG": "C.UTF-8"}, []),
    ("jobs of the build", {}, unchanged, {"CMAKE_BUILD_PARALLEL_LEVEL": "8"}, []),
    ("what the build prints", {}, unchanged,
     {"SKBUILD_BUILD_VERBOSE": "true", "SKBUILD_LOGGING_LEVEL": "DEBUG"}, []),
    ("CPPFLAGS, which CMake does not read", {}, unchanged, {"CPPFLAGS": "-DX"}, []),
    ("a file outside the sources", {}, add("build/python-x/CMakeCache.txt"), {}, []),
    ("a byte-code cache among the tools", {}, add("tools/__pycache__/x.pyc"), {}, []),
    ("another file of the environment", {}, add(".venv/kordune-base"), {}, []),
]


def with_tree(settings, tree):
    return {name: value.format(tree=tree) for name, value in settings.items()}


@pytest.mark.parametrize(
    "before, change, after, expected", [case[1:] for case in CASES], ids=[c[0] for c in CASES]
)
def test_build_again_only_when_something_the_build_reads_changed(
    tmp_path, before, change, after, expected
):
    tree = make_checkout(tmp_path)
    write_record(tree, with_tree(before, tree))
    change(tree)
    assert changes(tree, with_tree(after, tree)) == expected


def test_no_record_is_a_first_build(tmp_path):
    tree = make_checkout(tmp_path)
    assert changes(tree, {}) == ["new"]


def test_a_record_written_without_the_module_does_not_match(tmp_path):
    tree = make_checkout(tmp_path)
    remove_module(tree)
    write_record(tree, {})
    assert changes(tree, {}) == ["installed"]


# (changes, what they are said to be, whether CMake configures afresh)
DESCRIPTIONS = [
    ("sources", "a source file changed", False),
    ("installed", "the module in .venv is gone or was replaced", False),
    ("setting CMAKE_ARGS\nsetting CXXFLAGS", "CMAKE_ARGS, CXXFLAGS changed", True),
    ("compiler", "the C++ compiler on PATH changed", True),
    ("deps", "the set-up or the packages it builds with changed", True),
    ("new", "not built yet", True),
    ("setting CXXFLAGS\nsources", "a source file changed; CXXFLAGS changed", True),
]


@pytest.mark.parametrize("changed, words, afresh", DESCRIPTIONS)
def test_changes_are_described_and_settings_configure_afresh(tmp_path, changed, words, afresh):
    command = (
        'kordune_describe_changes "$CHANGES"\n'
        'kordune_configure_afresh "$CHANGES" && echo afresh || echo again\n'
    )
    out = run_functions(tmp_path, {"PATH": "/usr/bin:/bin", "CHANGES": changed}, command)
    assert out == f"{words}\n{'afresh' if afresh else 'again'}\n"


# Stand-ins for the programs setup.sh runs. python3 answers the interpreter question (version
# $FAKE_PYTHON_VERSION, 3.11.0 by default), makes a "virtual environment" whose python3 is itself,
# and logs each pip call (with SKBUILD_CMAKE_FRESH); installing "." puts a module into
# site-packages. With $CHECK_WAITS, $VENV_WAITS, $PIP_WAITS or $MODULE_WAITS set, the question,
# venv, pip or pip installing "." creates that file and waits to be interrupted, then ends as each
# does after Ctrl-C: a traceback or a message, and status 1. With $CHECK_FAILS set, the question
# fails as Python does when it cannot start. With $STDIN_LOG set, each call logs there what its
# standard input is.
FAKE_PYTHON = """#!/bin/bash
here=$(cd "$(dirname "$0")" && pwd)
wait_for_ctrl_c() {
  sleep 600 &
  trap 'kill $!; printf "Traceback (most recent call last):\\nKeyboardInterrupt\\n" >&2; exit 1' INT
  : >"$1"
  wait
}
[ -n "${STDIN_LOG:-}" ] && echo "$1: $(readlink /proc/$$/fd/0)" >>"$STDIN_LOG"
case "$1 $2" in
  "-c "*)
    [ -n "${CHECK_WAITS:-}" ] && wait_for_ctrl_c "$CHECK_WAITS"
    if [ -n "${CHECK_FAILS:-}" ]; then
      echo "Fatal Python error: init_sys_streams: <stdin> is a directory, cannot continue" >&2
      exit 1
    fi
    printf '%s %s (fake)\\nc++\\n' "$here/python3" "${FAKE_PYTHON_VERSION:-3.11.0}" ;;
  "-m venv")
    [ -n "${VENV_WAITS:-}" ] && wait_for_ctrl_c "$VENV_WAITS"
    dir=${@: -1}
    mkdir -p "$dir/bin" "$dir/lib/python3.11/site-packages"
    cp "$0" "$dir/bin/python3" ;;
  "-m pip")
    [ -n "${PIP_WAITS:-}" ] && wait_for_ctrl_c "$PIP_WAITS"
    [ -n "${MODULE_WAITS:-}" ] && [ "${@: -1}" = . ] && wait_for_ctrl_c "$MODULE_WAITS"
    echo "pip ${@: -1} fresh=${SKBUILD_CMAKE_FRESH:-}" >>"$SETUP_LOG"
    if [ "${@: -1}" = . ]; then
      site=$here/../lib/python3.11/site-packages
      mkdir -p "$site/kordune-1.4.0.dist-info"
      echo "module built $(date +%s%N)" >"$site/_kordune.cpython-311-x86_64-linux-gnu.so"
      echo "_kordune,," >"$site/kordune-1.4.0.dist-info/RECORD"
    fi ;;
esac
"""
# Every Debian package is installed but those of $MISSING_PACKAGES.
FAKE_DPKG_QUERY = """#!/bin/bash
for arg in "$@"; do
  case " $MISSING_PACKAGES $arg" in
    *" -"*) ;;
    *" $arg "*) echo "$arg unknown ok not-installed" ;;
    *) echo "$arg 1.0 install ok installed" ;;
  esac
done
"""
# apt offers clang 19 when $OFFER_CLANG is set (it then never works: there is no clang++-19),
# nothing else.
FAKE_APT_GET = '#!/bin/bash\necho "apt-get $*" >>"$SETUP_LOG"\n'
FAKE_APT_CACHE = '#!/bin/bash\n[ "$1" = show ] && [ -n "${OFFER_CLANG:-}" ]\n'
# The tools setup.sh and the stand-ins use besides those above; clang++-N stays out, so no real
# compile runs.
TOOLS = (
    "bash", "sh", "cat", "comm", "cp", "cut", "date", "dirname", "env", "find", "grep",
    "mkdir", "mktemp", "paste", "readlink", "rm", "sed", "sha256sum", "sort", "tr", "awk",
    "basename", "uniq", "head", "tail", "wc", "ls", "sleep", "flock",
)


def make_setup_checkout(tmp_path):
    tree = make_checkout(tmp_path)
    shutil.rmtree(tree / ".venv")
    (tree / "scripts").mkdir()
    for name in ("setup.sh", "setup_record.sh", "clang.sh", "python_env.sh", "progress.sh",
                 "python-packages.txt"):
        shutil.copy(SCRIPTS / name, tree / "scripts" / name)
    stand_ins = tmp_path / "stand-ins"
    write_executable(stand_ins / "python3", FAKE_PYTHON)
    write_executable(stand_ins / "dpkg-query", FAKE_DPKG_QUERY)
    write_executable(stand_ins / "apt-get", FAKE_APT_GET)
    write_executable(stand_ins / "apt-cache", FAKE_APT_CACHE)
    # Set up as a user, not as root, whoever runs the tests.
    write_executable(stand_ins / "id", "#!/bin/bash\necho 1000\n")
    write_executable(stand_ins / "sudo", '#!/bin/bash\necho "sudo" >>"$SETUP_LOG"\nexec "$@"\n')
    for name in TOOLS:
        found = shutil.which(name)
        if found:
            (stand_ins / name).symlink_to(found)
    return tree, stand_ins


def setup_env(tree, stand_ins, settings):
    env = {
        "PATH": f"{tree / 'bin-a'}:{stand_ins}",
        "HOME": str(tree.parent),
        "LC_ALL": "C",
        "SETUP_LOG": str(tree.parent / "setup.log"),
    }
    env.update(settings or {})
    return env


def run_setup(tree, stand_ins, settings=None):
    log = tree.parent / "setup.log"
    log.touch()
    before = log.read_text()
    env = setup_env(tree, stand_ins, settings)
    result = subprocess.run(
        [BASH, str(tree / "scripts/setup.sh")],
        env=env,
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""
    return result.stderr.splitlines(), log.read_text()[len(before):].splitlines()


def test_setup_announces_each_step_and_then_skips(tmp_path):
    tree, stand_ins = make_setup_checkout(tmp_path)
    said, ran = run_setup(tree, stand_ins)
    assert said == [
        "setup: checking the installed clang for the sanitizer build of scripts/test.sh",
        "setup: no clang 16 or later that builds the fuzz targets is installed or offered by apt:"
        " scripts/test.sh's sanitizer build cannot run (the main job can)",
        f"setup: making the Python environment .venv from {stand_ins}/python3 (Python 3.11.0)",
        "setup: installing the Python packages of scripts/python-packages.txt into .venv",
        "setup: building the module and installing it into .venv (17 to 19 minutes on 2 cores,"
        " about 3 on 8)",
    ]
    assert [line for line in ran if line.startswith("pip")] == [
        "pip scripts/python-packages.txt fresh=",
        "pip . fresh=true",
    ]

    # Nothing changed: nothing is said and nothing runs.
    assert run_setup(tree, stand_ins) == ([], [])
    assert run_setup(tree, stand_ins, {"KORDUNE_UNRELATED": "1"}) == ([], [])


def test_setup_names_the_debian_packages_it_installs(tmp_path):
    tree, stand_ins = make_setup_checkout(tmp_path)
    said, ran = run_setup(tree, stand_ins, {"MISSING_PACKAGES": "valgrind qpdf"})
    assert said[0] == "setup: installing Debian packages: qpdf valgrind (with sudo)"
    assert ran[:4] == [
        "sudo",
        "apt-get update -qq",
        "sudo",
        "apt-get install -y -qq qpdf valgrind",
    ]


def test_setup_says_the_clang_it_installs_is_for_the_test_build(tmp_path):
    tree, stand_ins = make_setup_checkout(tmp_path)
    said, ran = run_setup(tree, stand_ins, {"OFFER_CLANG": "1"})
    assert said[:2] == [
        "setup: checking the installed clang for the sanitizer build of scripts/test.sh",
        "setup: installing clang 19 for the sanitizer build of scripts/test.sh (with sudo)",
    ]
    assert "apt-get install -y -qq clang-19 libclang-rt-19-dev" in ran


# (change, settings of the run, what it says, whether CMake configures afresh)
REBUILDS = [
    (unchanged, {"CXXFLAGS": "-O2"}, "CXXFLAGS changed", "true"),
    (unchanged, {"CMAKE_ARGS": "-DKORDUNE_WERROR=ON"}, "CMAKE_ARGS changed", "true"),
    (remove_module, {}, "the module in .venv is gone or was replaced", ""),
    (append("src/core/engine.cpp"), {}, "a source file changed", ""),
]


@pytest.mark.parametrize("change, settings, words, fresh", REBUILDS)
def test_setup_builds_again_after_a_change(tmp_path, change, settings, words, fresh):
    tree, stand_ins = make_setup_checkout(tmp_path)
    run_setup(tree, stand_ins)
    change(tree)
    said, ran = run_setup(tree, stand_ins, settings)
    assert said == [f"setup: building the module again and installing it into .venv ({words})"]
    assert ran == [f"pip . fresh={fresh}"]
    # Built with these settings: the next run with the same ones skips.
    assert run_setup(tree, stand_ins, settings) == ([], [])
    if settings:
        # Without them, the build must go back to what it was.
        said, ran = run_setup(tree, stand_ins)
        assert ran == ["pip . fresh=true"]


def test_setup_says_why_it_makes_the_environment_again(tmp_path):
    """Another python3 first on PATH (pyenv, conda, Debian's own): the environment is made
    again from it, and the module built again, with the reason said as the README says it."""
    tree, stand_ins = make_setup_checkout(tmp_path)
    run_setup(tree, stand_ins)
    said, ran = run_setup(tree, stand_ins, {"FAKE_PYTHON_VERSION": "3.12.1"})
    made = [line for line in said if "Python environment" in line]
    python = stand_ins / "python3"
    assert made == [f"setup: making the Python environment .venv again: python3 is now {python}"
                    f" (Python 3.12.1), was {python} (Python 3.11.0)"]
    assert said[-1] == (f"setup: building the module again and installing it into .venv (made"
                        f" again for {python} (Python 3.12.1); 17 to 19 minutes on 2 cores,"
                        " about 3 on 8)")
    assert ran[-1] == "pip . fresh=true"
    assert (tree / ".venv/kordune-base").read_text().split()[:2] == [f"{stand_ins}/python3",
                                                                      "3.12.1"]
    readme = " ".join((ROOT / "README.md").read_text().split())
    assert "setup: making the Python environment .venv again: python3 is now" in readme


# (the step, the setting that makes it wait for Ctrl-C, the line that announced it)
INTERRUPTED_STEPS = [
    ("venv", "VENV_WAITS", "setup: making the Python environment .venv from {python}"
                           " (Python 3.11.0)"),
    ("pip", "PIP_WAITS", "setup: installing the Python packages of scripts/python-packages.txt"
                         " into .venv"),
]


@pytest.mark.parametrize("step, setting, announced", INTERRUPTED_STEPS)
def test_ctrl_c_during_a_step_ends_the_setup_with_one_line(tmp_path, step, setting, announced):
    """Ctrl-C reaches the set-up while venv makes the environment or pip installs the packages;
    each ends with a traceback and status 1, as they do, but the set-up shows neither that nor
    the end of its log as for a failed step: it says it was interrupted, and ends by the
    signal."""
    tree, stand_ins = make_setup_checkout(tmp_path)
    waiting = tmp_path / f"{step}-waits"
    child = subprocess.Popen(
        [BASH, str(tree / "scripts/setup.sh")],
        env=setup_env(tree, stand_ins, {setting: str(waiting)}),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    out, err = interrupt_when_waiting(child, waiting, 120)
    assert child.returncode == -signal.SIGINT, err
    assert out == ""
    lines = err.splitlines()
    assert lines[-2:] == [announced.format(python=stand_ins / "python3"), "setup: interrupted"]
    assert "Traceback" not in err and "KeyboardInterrupt" not in err
