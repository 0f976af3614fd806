"""What the PDF tools share: their command line (PATH arguments and --password, "--" before
paths that start with a dash), the PDF files it names ("-" for standard input, as pdftotext takes
it), and what they report about the files they cannot read."""

import argparse
import os
import sys

import standard_output

# The path that stands for standard input. It is never looked up as a file or a folder: a file
# of that name is "./-".
STDIN = "-"

# The Debian documentation PDFs that scripts/run.sh reads when it is given no path.
DEBIAN_DOCUMENTS = [
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
]


class ArgumentParser(argparse.ArgumentParser):
    """argparse's parser, whose help (--help) goes through standard_output: standard output that
    cannot take it is one line and status 1, as for the rest of what the tools write. A usage
    error says its reason on the first line, "NAME: error: REASON", then the usage line (argparse
    puts the reason last, under a usage line that may run long), and ends with status 2."""

    def print_help(self, file=None):
        if file is not None:
            super().print_help(file)
        else:
            standard_output.line(self.format_help().removesuffix("\n"))

    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message}\n{self.format_usage()}")


def argument_parser(doc, prog=None, paths="+"):
    """A parser for "PATH... [--password PASSWORD]", described by the first line of `doc`; with
    paths="*", PATH may be left out. Options and paths may come in any order (read it with
    parse_intermixed_args); an option without its value is an error, with the usage line and
    exit status 2."""
    parser = ArgumentParser(prog=prog, description=doc.split("\n")[0])
    parser.add_argument("paths", nargs=paths, metavar="PATH")
    parser.add_argument("--password", default="")
    return parser


def parse_command_line(parser, words=None):
    """The options of the command line `words` (sys.argv[1:] by default) as `parser` reads them,
    options and positional words in any order (parse_intermixed_args), save that "--" ends the
    options as in every Unix tool: each word after it is a positional one, whatever it starts
    with, after those before it. The parser's one positional argument holds a list."""
    words = sys.argv[1:] if words is None else list(words)
    after = []
    if "--" in words:
        cut = words.index("--")
        words, after = words[:cut], words[cut + 1:]
    positional = next(a for a in parser._actions if not a.option_strings)
    wanted = positional.nargs
    # Python 3.11's parse_intermixed_args cannot take a "--" before every positional word, and
    # those words may all come after it: the number of them is checked here once they are known.
    positional.nargs = "*"
    try:
        options, extras = parser.parse_known_intermixed_args(words)
    finally:
        positional.nargs = wanted
    if extras:
        # argparse names, beside an unknown option, the words it could no longer place after it:
        # only the options are wrong.
        unknown = [word for word in extras if word.startswith("-") and word != STDIN]
        if unknown:
            parser.error(f"{', '.join(unknown)}: unknown option{'s' if len(unknown) > 1 else ''}")
        parser.error(f"unrecognized arguments: {' '.join(extras)}")
    given = getattr(options, positional.dest) + after
    setattr(options, positional.dest, given)
    if wanted == "+" and not given:
        parser.error(f"the following arguments are required: {positional.metavar}")
    return options


def decimal(text):
    """The number `text` writes in ASCII decimal digits alone, or None for anything else: a sign,
    a blank, an underscore or another script's digits, which int() takes, make no number here."""
    if not text or not text.isascii() or not text.isdigit():
        return None
    return int(text)


def whole_number(text):
    """An option's value that is a whole number from 0 (argparse's `type`): anything else is an
    error with the usage line and exit status 2, never a number read as far as it goes."""
    value = decimal(text)
    if value is None:
        raise argparse.ArgumentTypeError(f"not a whole number from 0: {text!r}")
    return value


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
        standard_output.flush()  # the message lands after the output it follows
        print(message, file=sys.stderr, flush=True)
        self.count += 1

    def empty_folder(self, folder):
        self.report(no_pdf_message(folder))

    @property
    def status(self):
        return 1 if self.count else 0
