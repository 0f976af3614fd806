#!/usr/bin/env python3
"""Byte-for-byte comparison of what two builds of the module give for the same PDFs.

The command: its code, and all it does, is in compare_builds_code.py. This file stays short
because Python compiles the whole of it before it runs its first line: Ctrl-C then finds the hook
below in place at once. It also runs the children that dump one side each.
"""

# The first statements, before any import: from here on, Ctrl-C ends the tool with one line (a
# child dumping one side says nothing: its parent speaks).
import sys

if __name__ == "__main__":
    sys.excepthook = lambda *error: __import__("ctrl_c").uncaught(
        *error, say=sys.argv[1:2] not in (["--dump"], ["--module-file"]))

import standard_output  # noqa: E402
from compare_builds_code import main  # noqa: E402

if __name__ == "__main__":
    standard_output.run(main, say_interrupted=sys.argv[1:2] not in (["--dump"],
                                                                    ["--module-file"]))
