#!/usr/bin/env python3
"""The text of PDF files, as _kordune's extract_text_from_path gives it.

For each file named, and each file of a named folder whose name ends in ".pdf" (any letter
case, in name order), prints the file's text in UTF-8: every page's text followed by a form
feed.
Standard output holds the text alone. With more than one file, a line "==> PATH <==" on
standard error comes before each file's text. A file that cannot be read gets a line
"PATH: MESSAGE" on standard error, and the exit status is then 1.

Usage: pdf_text.py PATH... [--pages LIST] [--password PASSWORD]

  --pages LIST   0-based page indices to extract (the page_numbers argument), separated by
                 commas, with inclusive ranges: "0,2,5-7". Indices past the last page are
                 ignored. All pages when not given.
  --password PW  the document's password (the password argument).
"""

import argparse
import sys

import _kordune
from pdf_paths import argument_parser, pdf_paths


def page_list(text):
    """"0,2,5-7" as [0, 2, 5, 6, 7]."""
    pages = []
    for part in text.split(","):
        first, dash, last = part.strip().partition("-")
        try:
            start = int(first)
            end = int(last) if dash else start
        except ValueError:
            raise argparse.ArgumentTypeError(f"not a page list: {text!r}") from None
        if start < 0 or end < start:
            raise argparse.ArgumentTypeError(f"not a page list: {text!r}")
        pages.extend(range(start, end + 1))
    return pages


def main():
    parser = argument_parser(__doc__)
    parser.add_argument("--pages", type=page_list, default=None)
    options = parser.parse_args()
    paths = list(pdf_paths(options.paths))
    status = 0
    out = sys.stdout.buffer  # UTF-8 whatever the locale
    for path in paths:
        try:
            text = _kordune.extract_text_from_path(path, password=options.password,
                                                   page_numbers=options.pages)
        except ValueError as error:
            out.flush()
            print(f"{path}: {error}", file=sys.stderr, flush=True)
            status = 1
            continue
        if len(paths) > 1:
            out.flush()  # the name shows before its text on a terminal
            print(f"==> {path} <==", file=sys.stderr, flush=True)
        out.write(text.encode("utf-8"))
    out.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
