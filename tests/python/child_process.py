"""Python scripts run in a child process with this folder and the pdfminer stand-in on the path:
for what must not happen in the test process itself (exit, fork, signals)."""
import os
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
ENV = {**os.environ, "PYTHONPATH": os.pathsep.join([HERE, os.path.join(HERE, "stubs")] + sys.path)}


def run_child(code, *args, timeout=300):
    """The lines the child printed; fails the test when it did not end with status 0."""
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code), *args], env=ENV,
                            capture_output=True, text=True, timeout=timeout)
    assert result.returncode == 0, result.stderr[-3000:]
    return result.stdout.splitlines()
