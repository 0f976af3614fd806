"""What the PDF tools share: their command line (PATH arguments and --password), the PDF files
it names ("-" for standard input, as pdftotext takes it), and how they leave when standard
output is a closed pipe."""

import argparse
import os
import signal
import sys

# The path that stands for standard input. It is never looked up as a file or a folder: a file
# of that name is "./-".
STDIN = "-"

# The Debian documentation PDFs that scripts/run.sh reads when it is given no path.
DEBIAN_DOCUMENTS = [
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
]


def argument_parser(doc, prog=None, paths="+"):
    """A parser for "PATH... [--password PASSWORD]", described by the first line of `doc`; with
    paths="*", PATH may be left out. Options and paths may come in any order (read it with
    parse_intermixed_args); an option without its value is an error, with the usage line and
    exit status 2."""
    parser = argparse.ArgumentParser(prog=prog, description=doc.split("\n")[0])
    parser.add_argument("paths", nargs=paths, metavar="PATH")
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
    """Each path that is not a folder (STDIN as it is), and in place of a folder its files whose
    names end in ".pdf" (any letter case), in name order; subfolders are not searched. A folder
    without such a file is passed to `on_empty_folder` when given."""
    for path in paths:
        if path != STDIN and os.path.isdir(path):
            names = sorted(n for n in os.listdir(path) if n.lower().endswith(".pdf")
                           and not os.path.isdir(os.path.join(path, n)))
            if not names and on_empty_folder is not None:
                on_empty_folder(path)
            yield from (os.path.join(path, name) for name in names)
        else:
            yield path


def read_stdin():
    """The bytes of standard input, to its end. Raises ValueError when there is none to read (the
    tool was started with standard input closed) or it cannot be read."""
    if sys.stdin is None:
        raise ValueError("standard input is closed")
    try:
        return sys.stdin.buffer.read()
    except OSError as error:
        raise ValueError(f"cannot read standard input: {error.strerror or error}") from None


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
