"""The text of PDF files, as _kordune's extract_text_from_path gives it (extract_text for
standard input).

For each file named ("-": standard input, read to its end), and each file of a named folder
whose name ends in ".pdf" (any letter case, in name order; subfolders are not searched), prints
the file's text in UTF-8: every page's text followed by a form feed.
Standard output holds the text alone. With more than one file, a line "==> PATH <==" on
standard error comes before each file's text. A file that cannot be read, or a folder without
a PDF, gets a line "PATH: MESSAGE" on standard error, and the exit status is then 1. When
standard output is a pipe that its reader closes (`| head`), the tool ends quietly (status 141);
when it cannot take the text otherwise (a full disk, standard output closed), the tool ends
with the line "pdf_text.py: cannot write to standard output: CAUSE" (status 1). Ctrl-C ends it
with the line "pdf_text.py: interrupted" (status 130). An option without its value is an error
(status 2). "--" ends the options: every word after it is a PATH, whatever it starts with.

Usage: pdf_text.py PATH... [--pages LIST] [--password PASSWORD] [-- PATH...]

  --pages LIST   0-based page indices to extract (the page_numbers argument), separated by
                 commas, with inclusive ranges: "0,2,5-7"; "30-" is page 30 to the last.
                 Indices past the last page are ignored. All pages when not given.
  --password PW  the document's password (the password argument).
"""

import argparse
import sys

import _kordune
import standard_output
from pdf_paths import (STDIN, Failures, argument_parser, decimal, parse_command_line,
                       pdf_paths, read_stdin)

# Several runs of pages are handed over as a list of their pages, which is made only while it is
# short: beyond this, the runs are first cut to the document's page count.
LISTED_PAGES = 10_000


def page_list(text):
    """The pages "LIST" names: one run ("5", "5-7", "30-") as a range, read by the module
    through its bounds, so "30-" or "30-99999999" costs no more than the pages a document has;
    several runs ("0,2,5-7") as a tuple of ranges (see page_numbers)."""
    runs = []
    for part in text.split(","):
        first, dash, last = part.strip().partition("-")
        start = decimal(first.strip())
        end = (decimal(last.strip()) if last.strip() else sys.maxsize - 1) if dash else start
        if start is None or end is None or end < start:
            raise argparse.ArgumentTypeError(f"not a page list: {text!r}")
        runs.append(range(start, end + 1))
    return runs[0] if len(runs) == 1 else tuple(runs)


def page_numbers(pages, page_count=None):
    """The page_numbers argument for what page_list gave: a range as it is; several runs as
    the sorted list of their pages below `page_count` (all of them when it is None)."""
    if pages is None or isinstance(pages, range):
        return pages
    limit = sys.maxsize if page_count is None else page_count
    return sorted({page for run in pages for page in range(run.start, min(run.stop, limit))})


def needs_page_count(pages):
    """Whether the runs of `pages` are too long to list without the document's page count."""
    return isinstance(pages, tuple) and sum(len(run) for run in pages) > LISTED_PAGES


def extract(path, options):
    """The text of one file (STDIN: of standard input). Raises ValueError when it cannot be
    read."""
    data = read_stdin() if path == STDIN else None
    count = None
    if needs_page_count(options.pages):
        document = (_kordune.PDFDocument(data, options.password) if data is not None
                    else _kordune.PDFDocument.from_path(path, options.password))
        count = document.page_count()
    pages = page_numbers(options.pages, count)
    if data is not None:
        return _kordune.extract_text(data, password=options.password, page_numbers=pages)
    return _kordune.extract_text_from_path(path, password=options.password, page_numbers=pages)


def text_argument_parser(doc, prog=None, paths="+"):
    """The command line of this tool (and of scripts/run.sh, whose paths may be left out)."""
    parser = argument_parser(doc, prog, paths)
    parser.add_argument("--pages", type=page_list, default=None, metavar="LIST")
    return parser


def print_texts(paths, options):
    """Prints the text of the files `paths` name; the exit status."""
    failures = Failures()
    paths = list(pdf_paths(paths, failures.empty_folder))
    for path in paths:
        try:
            text = extract(path, options)
        except ValueError as error:
            failures.report(f"{path}: {error}")
            continue
        if len(paths) > 1:
            standard_output.flush()  # the name shows before its text on a terminal
            print(f"==> {path} <==", file=sys.stderr, flush=True)
        standard_output.write_bytes(text.encode("utf-8"))  # UTF-8 whatever the locale
    return failures.status


def main():
    options = parse_command_line(text_argument_parser(__doc__))
    return print_texts(options.paths, options)

