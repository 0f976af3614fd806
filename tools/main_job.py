#!/usr/bin/env python3
"""The text of the PDFs given, or of three small Debian documents: scripts/run.sh's main job.

The command: its code, and all it does, is in main_job_code.py. This file stays short because
Python compiles the whole of it before it runs its first line: Ctrl-C then finds the hook below
in place at once.
"""

# The first statements, before any import: from here on, Ctrl-C ends the tool with one line.
import sys

if __name__ == "__main__":
    sys.excepthook = lambda *error: __import__("ctrl_c").uncaught(*error, name="run.sh")

# run.sh starts this with SIGINT blocked, so that a Ctrl-C while Python started waited for the
# hook: it is taken now.
import signal  # noqa: E402

if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGINT])

import standard_output  # noqa: E402
from main_job_code import main  # noqa: E402

if __name__ == "__main__":
    standard_output.run(main, "run.sh")
