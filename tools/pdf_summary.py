#!/usr/bin/env python3
"""Page count, media boxes and page labels of PDF files, as _kordune reads them.

For each file named ("-": standard input, read to its end), and each file of a named folder
whose name ends in ".pdf" (any letter case, in name order; subfolders are not searched), prints:

    file PATH
    pages N                 (the pages of the page list, page_count())
    page I media X0 Y0 X1 Y1    (one line per page, 0-based, the media box as written)
    label I "TEXT"          (one line per page of the list, the label as a JSON string)
    labels none             (instead of the label lines, when the document has no labels)
    error MESSAGE           (when the file cannot be opened or read; nothing else follows)

A file that gives an error line, or a folder without a PDF, also gets a line "PATH: MESSAGE"
on standard error, and the exit status is then 1. An option without its value is an error (status
2); Ctrl-C ends the tool with the line "pdf_summary.py: interrupted" (status 130).

Usage: pdf_summary.py PATH... [--password PASSWORD]   (PATH: a PDF file, a folder or "-")
"""

import json
import sys

from ctrl_c import end_quietly_on_ctrl_c

if __name__ == "__main__":
    end_quietly_on_ctrl_c()  # before the module loads
import _kordune  # noqa: E402
from pdf_paths import (STDIN, Failures, argument_parser, pdf_paths,  # noqa: E402
                       quiet_on_closed_pipe, read_stdin)


def summarise(path, password):
    """The lines of one file, and whether it was read."""
    lines = []
    try:
        if path == STDIN:
            doc = _kordune.PDFDocument(read_stdin(), password)
        else:
            doc = _kordune.PDFDocument.from_path(path, password)
        lines.append(f"pages {doc.page_count()}")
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
    quiet_on_closed_pipe()
    parser = argument_parser(__doc__)
    options = parser.parse_intermixed_args()
    failures = Failures()
    for path in pdf_paths(options.paths, failures.empty_folder):
        print(f"file {path}")
        lines, read = summarise(path, options.password)
        for line in lines:
            print(line)
        if not read:
            failures.report(f"{path}: {lines[-1].removeprefix('error ')}")
    return failures.status


if __name__ == "__main__":
    sys.exit(main())
