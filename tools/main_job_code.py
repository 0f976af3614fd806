"""The text of the PDFs given, or of three small Debian documents when none is: the main job.

scripts/run.sh runs this once it has set up, with its own arguments: those of tools/pdf_text.py,
read the same way ("-" is standard input; "--" ends the options; an option without its value is
an error, status 2; a write that fails is one line and status 1), save that PATH may be left
out. Without a path, the text is that of the Debian documentation PDFs of DEBIAN_DOCUMENTS that
are installed, or of an empty PDF when none is. Messages name the command run.sh.

Usage: run.sh [PATH...] [--pages LIST] [--password PASSWORD] [-- PATH...]
"""

import os
import subprocess
import sys
from pathlib import Path

import standard_output
from pdf_paths import DEBIAN_DOCUMENTS, parse_command_line
from pdf_text_code import print_texts, text_argument_parser

COMMAND = "run.sh"
ROOT = Path(__file__).resolve().parent.parent


def default_documents():
    """The Debian documents installed; when there is none, an empty PDF made in build/."""
    present = [path for path in DEBIAN_DOCUMENTS if os.path.isfile(path)]
    if present:
        return present
    sample = ROOT / "build" / "sample.pdf"
    sample.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["qpdf", "--empty", str(sample)], stdout=sys.stderr, check=True)
    return [str(sample)]


def main():
    options = parse_command_line(text_argument_parser(__doc__, prog=COMMAND, paths="*"))
    try:
        paths = options.paths or default_documents()
    except (OSError, subprocess.CalledProcessError) as error:
        print(f"{COMMAND}: no document to read, and qpdf could not make an empty one: {error}",
              file=sys.stderr)
        return 1
    return print_texts(paths, options)

