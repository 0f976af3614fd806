"""What the PDF tools share: their command line (PATH arguments and --password) and the PDF
files it names."""

import argparse
import os


def argument_parser(doc):
    """A parser for "PATH... [--password PASSWORD]", described by the first line of `doc`."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("paths", nargs="+", metavar="PATH")
    parser.add_argument("--password", default="")
    return parser


def pdf_paths(paths):
    """Each path that is not a folder, and in place of a folder its files whose names end in
    ".pdf" (any letter case), in name order."""
    for path in paths:
        if os.path.isdir(path):
            names = sorted(n for n in os.listdir(path) if n.lower().endswith(".pdf"))
            yield from (os.path.join(path, name) for name in names)
        else:
            yield path
