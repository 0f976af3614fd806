"""What the set-up takes from its caller: no standard input (a PDF piped to run.sh, a folder or a
terminal stays the main job's), and no failure of python3 taken for another interpreter; and how
SIGINT sent to run.sh alone, as supervisors send it, ends it at any step of the set-up: one line,
"setup: interrupted", and the end by the signal, at once rather than once the step has ended.

Runs scripts/setup.sh and scripts/run.sh on a small tree with the stand-ins of
test_setup_record.py for python3, pip, dpkg-query and apt: no real build, apt or pip runs."""
import os
import shutil
import signal
import subprocess

import pytest

from child_process import interrupt_when_waiting
from test_setup_record import BASH, SCRIPTS, make_setup_checkout, run_setup, setup_env


def setup_with_input(tree, stand_ins, stdin, settings):
    return subprocess.run([BASH, str(tree / "scripts/setup.sh")],
                          env=setup_env(tree, stand_ins, settings), stdin=stdin,
                          capture_output=True, text=True, timeout=120)


# What the caller's standard input may be: a folder (python3 refuses to start on one), a pipe
# holding a PDF, nothing at all (closed).
CALLER_INPUTS = ["a folder", "a pipe", "closed"]


@pytest.mark.parametrize("caller_input", CALLER_INPUTS)
def test_the_set_up_reads_none_of_the_callers_standard_input(tmp_path, caller_input):
    tree, stand_ins = make_setup_checkout(tmp_path)
    stdin_log = tmp_path / "stdin.log"
    settings = {"STDIN_LOG": str(stdin_log)}
    if caller_input == "a folder":
        folder = os.open(tmp_path, os.O_RDONLY)
        try:
            out = setup_with_input(tree, stand_ins, folder, settings)
        finally:
            os.close(folder)
    elif caller_input == "a pipe":
        reader, writer = os.pipe()
        os.write(writer, b"%PDF-1.7\n")
        try:
            out = setup_with_input(tree, stand_ins, reader, settings)
        finally:
            os.close(reader)
            os.close(writer)
    else:
        out = subprocess.run([BASH, str(tree / "scripts/setup.sh")],
                             env=setup_env(tree, stand_ins, settings), capture_output=True,
                             text=True, timeout=120, preexec_fn=lambda: os.close(0))
    assert out.returncode == 0, out.stderr
    calls = stdin_log.read_text().splitlines()
    # The question, venv, pip for the packages and for the module: each of them.
    assert len(calls) >= 4 and all(call.endswith(": /dev/null") for call in calls), calls


def test_a_python3_that_fails_to_answer_is_a_failure_not_another_interpreter(tmp_path):
    tree, stand_ins = make_setup_checkout(tmp_path)
    run_setup(tree, stand_ins)
    base = (tree / ".venv/kordune-base").read_text()
    log = tree.parent / "setup.log"
    before = log.read_text()
    out = subprocess.run([BASH, str(tree / "scripts/setup.sh")],
                         env=setup_env(tree, stand_ins, {"CHECK_FAILS": "1"}),
                         capture_output=True, text=True, timeout=120)
    assert (out.returncode, out.stdout) == (1, "")
    assert out.stderr.splitlines() == [
        f"setup: {stand_ins}/python3 failed: Fatal Python error: init_sys_streams: <stdin> is a"
        " directory, cannot continue"]
    # Nothing was made again, nor installed: the environment is the one made before.
    assert log.read_text() == before
    assert (tree / ".venv/kordune-base").read_text() == base
    assert run_setup(tree, stand_ins) == ([], [])


def run_sh_checkout(tmp_path):
    tree, stand_ins = make_setup_checkout(tmp_path)
    shutil.copy(SCRIPTS / "run.sh", tree / "scripts" / "run.sh")
    return tree, stand_ins


# (the step under way, the setting that makes it wait for the signal, whether it needs a
# set-up done before)
STEPS = [
    ("the question to python3", "CHECK_WAITS", False),
    ("venv", "VENV_WAITS", False),
    ("pip installing the packages", "PIP_WAITS", False),
    ("the module's build", "MODULE_WAITS", True),
]


@pytest.mark.parametrize("step, setting, set_up_before", STEPS, ids=[s[0] for s in STEPS])
def test_sigint_to_run_sh_alone_ends_every_step_at_once(tmp_path, step, setting, set_up_before):
    """Sent to run.sh's pid, not to its group: the step's processes, which did not get it, get it
    from run.sh (each waits for it for ten minutes otherwise), and the one line is run.sh's."""
    tree, stand_ins = run_sh_checkout(tmp_path)
    if set_up_before:
        run_setup(tree, stand_ins)
        (tree / "src/core/engine.cpp").write_text("changed\n")  # the module is built again
    waiting = tmp_path / "step-waits"
    child = subprocess.Popen(
        [BASH, str(tree / "scripts/run.sh"), "doc.pdf"],
        env=setup_env(tree, stand_ins, {setting: str(waiting)}),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    out, err = interrupt_when_waiting(child, waiting, 120, to_group=False)
    assert child.returncode == -signal.SIGINT, err
    assert out == ""
    lines = err.splitlines()
    assert lines[-1] == "setup: interrupted" and lines.count("setup: interrupted") == 1, err
    assert "Traceback" not in err and "KeyboardInterrupt" not in err and "failed" not in err
