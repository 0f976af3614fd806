#!/usr/bin/env python3
"""Page count, media boxes and page labels of PDF files, as _kordune reads them.

For each file named, and each file of a named folder whose name ends in ".pdf" (any letter
case, in name order), prints:

    file PATH
    pages N                 (the pages of the page list, page_count())
    page I media X0 Y0 X1 Y1    (one line per page, 0-based, the media box as written)
    label I "TEXT"          (one line per page of the list, the label as a JSON string)
    labels none             (instead of the label lines, when the document has no labels)
    error MESSAGE           (when the file cannot be opened or read; nothing else follows)

Usage: pdf_summary.py PATH... [--password PASSWORD]   (PATH: a PDF file or a folder)
"""

import json
import sys

import _kordune
from pdf_paths import argument_parser, pdf_paths


def summarise(path, password):
    lines = []
    try:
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
    return lines


def main():
    parser = argument_parser(__doc__)
    options = parser.parse_args()
    for path in pdf_paths(options.paths):
        print(f"file {path}")
        for line in summarise(path, options.password):
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
