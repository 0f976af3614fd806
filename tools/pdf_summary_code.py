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

# The step the module names before its reason, when refuse_unreadable asks it.
REFUSED_BY = "Failed to extract text: "


def refuse_unreadable(path, data, password):
    """Raises ValueError, with the module's reason, for a document that the module's
    whole-document calls refuse: one in which opening found neither a catalog nor a page object.
    They refuse it whatever pages are selected, so selecting none asks at the cost of an opening.
    (PDFDocument.catalog would say it too, but it hands out names through the outside pdfminer
    package, which a user's machine need not have.)"""
    try:
        if data is not None:
            _kordune.extract_text(data, password=password, page_numbers=[])
        else:
            _kordune.extract_text_from_path(path, password=password, page_numbers=[])
    except ValueError as error:
        raise ValueError(str(error).removeprefix(REFUSED_BY)) from None


def summarise(path, password):
    """The lines of one file, and whether it was read."""
    lines = []
    try:
        data = read_stdin() if path == STDIN else None
        if data is not None:
            doc = _kordune.PDFDocument(data, password)
        else:
            doc = _kordune.PDFDocument.from_path(path, password)
        count = doc.page_count()
        if count == 0:
            # No page: either an empty document or none at all.
            refuse_unreadable(path, data, password)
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

