"""What the PDF tools share: their command line (PATH arguments and --password), the PDF files
it names, and how they leave when standard output is a closed pipe."""

import argparse
import os
import signal
import sys


def argument_parser(doc):
    """A parser for "PATH... [--password PASSWORD]", described by the first line of `doc`."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("paths", nargs="+", metavar="PATH")
    parser.add_argument("--password", default="")
    return parser


def quiet_on_closed_pipe():
    """Ends the process at once, as cat does, when what it writes goes to a pipe whose reader
    has gone (`tool | head -1`), instead of a BrokenPipeError traceback. The disposition is set
    here because the tool may be started with SIGPIPE ignored (Python ignores it by default)."""
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)


def no_pdf_message(folder):
    return f"{folder}: no file whose name ends in .pdf in this folder (subfolders are not searched)"


def pdf_paths(paths, on_empty_folder=None):
    """Each path that is not a folder, and in place of a folder its files whose names end in
    ".pdf" (any letter case), in name order; subfolders are not searched. A folder without such
    a file is passed to `on_empty_folder` when given."""
    for path in paths:
        if os.path.isdir(path):
            names = sorted(n for n in os.listdir(path) if n.lower().endswith(".pdf")
                           and not os.path.isdir(os.path.join(path, n)))
            if not names and on_empty_folder is not None:
                on_empty_folder(path)
            yield from (os.path.join(path, name) for name in names)
        else:
            yield path


class Failures:
    """Reports what a tool could not read on standard error and remembers that it did, for the
    exit status."""

    def __init__(self):
        self.count = 0

    def report(self, message):
        sys.stdout.flush()  # the message lands after the output it follows
        print(message, file=sys.stderr, flush=True)
        self.count += 1

    def empty_folder(self, folder):
        self.report(no_pdf_message(folder))

    @property
    def status(self):
        return 1 if self.count else 0
