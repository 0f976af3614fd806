#!/usr/bin/env python3
"""Reference page data of a real PDF, as poppler's pdfinfo and qpdf report it.

The command: its code, and all it does, is in compare_pages_code.py. This file stays short because
Python compiles the whole of it before it runs its first line: Ctrl-C then finds the hook below
in place at once.
"""

# The first statements, before any import: from here on, Ctrl-C ends the tool with one line.
import sys

if __name__ == "__main__":
    sys.excepthook = lambda *error: __import__("ctrl_c").uncaught(*error)

import standard_output  # noqa: E402
from compare_pages_code import main  # noqa: E402

if __name__ == "__main__":
    standard_output.run(main)
