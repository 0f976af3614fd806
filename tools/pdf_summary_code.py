"""Page count, media boxes and page labels of PDF files, as _kordune reads them.

For each file named ("-": standard input, read to its end), and each file of a named folder
whose name ends in ".pdf" (any letter case, in name order; subfolders are not searched), prints:

    file PATH
    pages N                 (the pages of the page list, page_count())
    page I media X0 Y0 X1 Y1    (one line per page, 0-based, the media box as written)
    label I "TEXT"          (one line per page of the list, the label as a JSON string)
    labels none             (instead of the label lines, when the document has no labels)
    error MESSAGE           (when the file cannot be opened or read, or holds neither a
                             catalog nor a page: nothing else follows)

A file that gives an error line, or a folder without a PDF, also gets a line "PATH: MESSAGE"
on standard error, and the exit status is then 1; the other files are still read. An option
without its value is an error (status 2); "--" ends the options (every word after it is a
PATH). Ctrl-C ends the tool with the line "pdf_summary.py: interrupted" (status 130); a reader
that closes the pipe ends it quietly (status 141), and standard output that cannot take the
lines otherwise, with the line "pdf_summary.py: cannot write to standard output: CAUSE" (status
1).

Usage: pdf_summary.py PATH... [--password PASSWORD] [-- PATH...]   (PATH: a PDF file, a folder
       or "-")
"""

import json
import sys

import _kordune
import standard_output
from pdf_paths import (STDIN, Failures, argument_parser, parse_command_line,
                       pdf_paths, read_stdin)

# What the whole-document calls of the module say of a document they refuse: opening found no
# catalog, and no page object either.
NO_CATALOG = "no document catalog found, and no page object"


def summarise(path, password):
    """The lines of one file, and whether it was read."""
    lines = []
    try:
        if path == STDIN:
            doc = _kordune.PDFDocument(read_stdin(), password)
        else:
            doc = _kordune.PDFDocument.from_path(path, password)
        count = doc.page_count()
        if count == 0 and not doc.catalog:
            raise ValueError(NO_CATALOG)
        lines.append(f"pages {count}")
        for index, box in enumerate(doc.page_mediaboxes()):
            lines.append(f"page {index} media " + " ".join(repr(v) for v in box))
        try:
            labels = doc.get_page_labels()
        except ValueError as error:
            if "document has no page labels" not in str(error):
                raise
            lines.append("labels none")
        else:
            for index, label in enumerate(labels):
                lines.append(f"label {index} {json.dumps(label, ensure_ascii=False)}")
    except ValueError as error:
        lines.append(f"error {error}")
        return lines, False
    return lines, True


def main():
    options = parse_command_line(argument_parser(__doc__))
    failures = Failures()
    for path in pdf_paths(options.paths, failures.empty_folder):
        standard_output.line(f"file {path}")
        lines, read = summarise(path, options.password)
        for line in lines:
            standard_output.line(line)
        if not read:
            failures.report(f"{path}: {lines[-1].removeprefix('error ')}")
    return failures.status

