"""Python scripts run in a child process with this folder and the pdfminer stand-in on the path:
for what must not happen in the test process itself (exit, fork, signals)."""
import os
import signal
import subprocess
import sys
import textwrap
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ENV = {**os.environ, "PYTHONPATH": os.pathsep.join([HERE, os.path.join(HERE, "stubs")] + sys.path)}


def _ignore_sigint():
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def run_child(code, *args, timeout=300, sigint_ignored=False, own_process_group=False):
    """The lines the child printed; fails the test when it did not end with status 0.
    `sigint_ignored`: the child starts with SIGINT ignored, as every background job of a
    non-interactive shell does. `own_process_group`: the child is alone in a new session, so
    that a signal it sends to its process group reaches no other process."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code), *args], env=ENV,
                            capture_output=True, text=True, timeout=timeout,
                            preexec_fn=_ignore_sigint if sigint_ignored else None,
                            start_new_session=own_process_group)
    assert result.returncode == 0, result.stderr[-3000:]
    return result.stdout.splitlines()


def interrupt_when_waiting(child, waiting, seconds, to_group=True):
    """Ctrl-C for `child`, a process alone in its session: SIGINT to its process group (or, when
    not `to_group`, to the child alone, as a supervisor sends it) once the file `waiting` exists
    (the child stands where the test wants it), within `seconds`. Its (stdout, stderr); it is
    killed, with what it started, if it has not ended."""
    try:
        for _ in range(int(seconds * 10)):
            if waiting.exists() or child.poll() is not None:
                break
            time.sleep(0.1)
        assert waiting.exists(), child.communicate()
        (os.killpg if to_group else os.kill)(child.pid, signal.SIGINT)
        return child.communicate(timeout=120)
    finally:
        # Its group too: what it started may outlive it, holding its pipes.
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.wait()
