"""A .venv in use is never changed: while a run of test.sh (or run.sh) holds it, a set-up that
would make it again, install its packages or build the module again stops with one line, and
one that changes nothing runs beside it; a set-up that finds another one changing .venv waits
for it. Runs scripts/setup.sh on a small tree with stand-ins, as test_setup_record.py does."""
import os
import signal
import subprocess
import time

import pytest

from test_setup_record import BASH, make_setup_checkout, run_setup, setup_env

# What test.sh does before its tests: it holds the lock, has the set-up check .venv, and then
# uses .venv for the rest of its run (here, until the test ends it).
TEST_RUN = ('source scripts/python_env.sh && kordune_open_venv_lock && '
            'bash scripts/setup.sh --deps-only && : >"$1" && exec sleep 600')


def start(tree, stand_ins, command, *args, settings=None):
    """`command` run by bash in `tree`, in a session of its own, with the stand-ins' PATH and
    SIGINT as a terminal gives it, even where the tests run with it ignored."""
    return subprocess.Popen([BASH, "-c", command, "bash", *map(str, args)], cwd=tree,
                            env=setup_env(tree, stand_ins, settings), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))


def wait_for(path, process, seconds=60):
    for _ in range(seconds * 10):
        if path.exists() or process.poll() is not None:
            break
        time.sleep(0.1)
    assert path.exists(), process.communicate()


def end(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    return process.communicate(timeout=60)


def python_changed(tree):
    return {"FAKE_PYTHON_VERSION": "3.12.1"}


def packages_changed(tree):
    with open(tree / "scripts/python-packages.txt", "a") as f:
        f.write("# one more line\n")
    return {}


def source_changed(tree):
    with open(tree / "src/core/engine.cpp", "a") as f:
        f.write("// one more line\n")
    return {}


# (change, the words that say why .venv would change)
CHANGES = [
    (python_changed, "it would be made again: python3 is now {python} (Python 3.12.1), was"
                     " {python} (Python 3.11.0)"),
    (packages_changed, "its packages would be installed again"),
    (source_changed, "the module would be built again: a source file changed"),
]


@pytest.mark.parametrize("change, why", CHANGES, ids=["python3", "packages", "source"])
def test_a_venv_in_use_is_not_changed(tmp_path, change, why):
    tree, stand_ins = make_setup_checkout(tmp_path)
    run_setup(tree, stand_ins)
    base = (tree / ".venv/kordune-base").read_text()
    module = (tree / ".venv/lib/python3.11/site-packages/_kordune.cpython-311-x86_64-linux-gnu.so")
    built = module.read_text()
    ready = tmp_path / "test-run-ready"
    test_run = start(tree, stand_ins, TEST_RUN, ready)
    try:
        wait_for(ready, test_run)
        settings = change(tree)
        log = tree.parent / "setup.log"
        before = log.read_text()
        other = subprocess.run([BASH, str(tree / "scripts/setup.sh")], capture_output=True,
                               text=True, env=setup_env(tree, stand_ins, settings), timeout=120)
        assert (other.returncode, other.stdout) == (1, "")
        python = stand_ins / "python3"
        assert other.stderr.splitlines() == [
            f"setup: .venv is in use by another run.sh or test.sh of this checkout: it is not"
            f" changed under it ({why.format(python=python)}); run this again once that run has"
            f" ended"]
        # Nothing ran, and the test run goes on with .venv as it was.
        assert log.read_text() == before
        assert (tree / ".venv/kordune-base").read_text() == base and module.read_text() == built
        assert test_run.poll() is None
    finally:
        end(test_run)
    # Once the test run has ended, the change is made.
    said, ran = run_setup(tree, stand_ins, settings)
    assert ran


def test_a_setup_that_changes_nothing_runs_beside_a_test_run(tmp_path):
    tree, stand_ins = make_setup_checkout(tmp_path)
    run_setup(tree, stand_ins)
    ready = tmp_path / "test-run-ready"
    test_run = start(tree, stand_ins, TEST_RUN, ready)
    try:
        wait_for(ready, test_run)
        assert run_setup(tree, stand_ins) == ([], [])
    finally:
        end(test_run)


def test_a_setup_waits_for_another_that_changes_the_venv(tmp_path):
    """The first set-up stands in pip until the test interrupts it; the second one waits,
    saying so, until the first has ended, and then sets up .venv itself."""
    tree, stand_ins = make_setup_checkout(tmp_path)
    waiting = tmp_path / "pip-waits"
    first = start(tree, stand_ins, "exec bash scripts/setup.sh --deps-only",
                  settings={"PIP_WAITS": str(waiting)})
    try:
        wait_for(waiting, first)
        second = start(tree, stand_ins, "exec bash scripts/setup.sh --deps-only")
        time.sleep(2)
        assert second.poll() is None
        # pip ends as it does after Ctrl-C, and so does the first set-up.
        os.killpg(first.pid, signal.SIGINT)
        first.communicate(timeout=60)
        out, err = second.communicate(timeout=120)
    finally:
        end(first)
    assert second.returncode == 0, err
    assert err.splitlines()[0] == ("setup: waiting for another run.sh or test.sh of this checkout,"
                                   " which is setting up .venv")


def test_run_sh_holds_the_venv_until_its_main_job_ends(tmp_path):
    """run.sh hands the lock its set-up took to the main job: while the main job reads standard
    input, no set-up can take .venv; once it has ended, one can."""
    from extract_fixtures import expected_text, numbered_pages, text_pdf
    from tool_commands import child_env, make_checkout

    checkout = make_checkout(tmp_path / "checkout")
    # A set-up that takes the lock as the real one does, and says when it has ended.
    (checkout / "scripts/setup.sh").write_text(
        "source scripts/python_env.sh && kordune_open_venv_lock && flock -s 9 && : >ended\n")
    lock, ended = checkout / ".venv.lock", checkout / "ended"

    def taken():
        return subprocess.run(["flock", "-x", "-n", str(lock), "true"], timeout=60).returncode == 0

    run = subprocess.Popen([BASH, str(checkout / "scripts/run.sh"), "-"], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=child_env())
    try:
        wait_for(ended, run)
        time.sleep(0.5)  # the set-up's process is gone
        assert not taken()  # the main job, still reading, holds it
        pages = numbered_pages(1)
        out, err = run.communicate(text_pdf(pages), timeout=120)
    finally:
        run.kill()
        run.wait()
    assert (run.returncode, out.decode()) == (0, expected_text(pages)), err
    assert taken()
