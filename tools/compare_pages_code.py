"""Reference page data of a real PDF, as poppler's pdfinfo and qpdf report it.

Prints, for the page tests to compare with the engine:

    pages N
    page I rot R media X0 Y0 X1 Y1 crop X0 Y0 X1 Y1
    label I HEX        (the label's UTF-8 bytes in hex; "-" for the empty label)
    label I none       (the document has no page labels)
    label I ?          (the label cannot be compared: the conventions differ)

Boxes are pdfinfo's: normalised (smaller corner first), the crop box clipped to the media box,
two decimals. Labels are computed from qpdf's "pagelabels" ranges with the usual viewer rules
where those agree with the engine's: decimal numbers, Roman numerals up to 3999, letters up to
26 (beyond that viewers repeat the letter, "aa", "bb", while the engine counts on, "aa", "ab"),
and prefixes that qpdf decodes as text. Pages before the first range get no label from viewers
and an empty one from the engine, so they are not compared either.

Exits 1, with pdfinfo's message, when pdfinfo cannot read the file. FILE "-" is standard
input, read to its end; "--" ends the options (a FILE after it may start with a dash). Ctrl-C
ends the tool with the line "compare_pages.py: interrupted" (status 130); standard output that
cannot take the lines, with the line "compare_pages.py: cannot write to standard output: CAUSE"
(status 1; 141, quietly, for a pipe whose reader has gone).

Usage: compare_pages.py [--password PASSWORD] [--] FILE
"""

import json
import re
import subprocess
import sys
import tempfile

import standard_output
from pdf_paths import STDIN, ArgumentParser, parse_command_line, read_stdin

BOX_LINE = re.compile(
    r"^Page\s+(\d+)\s+(MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*$")
ROT_LINE = re.compile(r"^Page\s+(\d+)\s+rot:\s+(-?\d+)\s*$")


def run(args):
    done = subprocess.run(args, capture_output=True)
    if done.returncode not in (0, 3):  # qpdf exits with 3 after warnings
        raise subprocess.CalledProcessError(done.returncode, args, done.stdout, done.stderr)
    return done.stdout


def pdfinfo_pages(path, password):
    args = ["pdfinfo"]
    if password:
        # The password may be the user's or the owner's; pdfinfo asks which.
        args += ["-upw", password]
        if subprocess.run(args + [path], capture_output=True).returncode != 0:
            args = ["pdfinfo", "-opw", password]
    summary = run(args + [path]).decode("utf-8", "replace")
    count = int(re.search(r"^Pages:\s+(\d+)", summary, re.M).group(1))
    pages = {i: {} for i in range(1, count + 1)}
    if count:
        detail = run(args + ["-box", "-f", "1", "-l", str(count), path])
        for line in detail.decode("utf-8", "replace").splitlines():
            if m := BOX_LINE.match(line):
                pages[int(m.group(1))][m.group(2)] = [m.group(k) for k in range(3, 7)]
            elif m := ROT_LINE.match(line):
                pages[int(m.group(1))]["rot"] = int(m.group(2))
    return count, pages


def roman(value):
    numerals = [(1000, "m"), (900, "cm"), (500, "d"), (400, "cd"), (100, "c"), (90, "xc"),
                (50, "l"), (40, "xl"), (10, "x"), (9, "ix"), (5, "v"), (4, "iv"), (1, "i")]
    out = ""
    for amount, letters in numerals:
        while value >= amount:
            out += letters
            value -= amount
    return out


def number_part(style, value):
    """The number text, or None where the viewer and engine conventions part."""
    if style is None:
        return ""
    if style == "/D":
        return str(value)
    if style in ("/r", "/R"):
        text = roman(value) if 1 <= value <= 3999 else None
        return text.upper() if text and style == "/R" else text
    if style in ("/a", "/A"):
        if not 1 <= value <= 26:
            return None
        letter = chr(ord("a") + value - 1)
        return letter.upper() if style == "/A" else letter
    return ""


def qpdf_labels(path, password, count):
    args = ["qpdf", "--json", "--json-key=pagelabels"]
    if password:
        args.append("--password=" + password)
    ranges = json.loads(run(args + [path]))["pagelabels"]
    if not ranges:
        return [None] * count
    labels = []
    for page in range(count):
        current = [r for r in ranges if r["index"] <= page]
        if not current:
            labels.append("?")
            continue
        start = current[-1]["index"]
        attrs = current[-1]["label"]
        prefix = attrs.get("/P", "u:")
        number = number_part(attrs.get("/S"), attrs.get("/St", 1) + page - start)
        if not prefix.startswith("u:") or number is None:
            labels.append("?")
        else:
            labels.append(prefix[2:] + number)
    return labels


def compare(path, shown, password):
    """Prints the reference data of the file `path` (named `shown` in messages); the exit
    status."""
    if path.startswith("-"):
        path = "./" + path  # a file name for pdfinfo and qpdf, not an option
    try:
        count, pages = pdfinfo_pages(path, password)
    except subprocess.CalledProcessError as error:
        # pdfinfo's own message says why (a missing file, a wrong password, a damaged one).
        message = error.stderr.decode("utf-8", "replace").strip() if error.stderr else ""
        print(f"{shown}: {message or f'{error.cmd[0]} failed'}", file=sys.stderr)
        return 1
    standard_output.line(f"pages {count}")
    for number, page in pages.items():
        standard_output.line(f"page {number - 1} rot {page['rot']} media "
                             f"{' '.join(page['MediaBox'])} crop {' '.join(page['CropBox'])}")
    for index, label in enumerate(qpdf_labels(path, password, count)):
        if label is None:
            text = "none"
        elif label == "?":
            text = "?"
        else:
            text = label.encode("utf-8").hex() or "-"
        standard_output.line(f"label {index} {text}")
    return 0


def main():
    parser = ArgumentParser(description=__doc__.split("\n")[0],
                                     usage="%(prog)s [-h] [--password PASSWORD] [--] FILE")
    parser.add_argument("file", nargs="*", metavar="FILE")
    parser.add_argument("--password", default="")
    options = parse_command_line(parser)
    if not options.file:
        parser.error("the following arguments are required: FILE")
    if len(options.file) > 1:
        parser.error(f"unrecognized arguments: {' '.join(options.file[1:])}")
    options.file = options.file[0]
    if options.file != STDIN:
        return compare(options.file, options.file, options.password)
    # pdfinfo and qpdf each read the file more than once: standard input is kept in a file.
    try:
        data = read_stdin()
    except ValueError as error:
        print(f"{STDIN}: {error}", file=sys.stderr)
        return 1
    with tempfile.NamedTemporaryFile(prefix="compare-pages-", suffix=".pdf") as copy:
        copy.write(data)
        copy.flush()
        return compare(copy.name, STDIN, options.password)

