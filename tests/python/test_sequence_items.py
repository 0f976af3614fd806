"""Sequences that make their items as they are asked for (a range, or any Sequence whose
__getitem__ builds a new object), through the bindings that read one: each item must be held
while it is used. Ints from 257 up and new floats, tuples and objects are not kept by the
interpreter, so an item the binding does not hold is freed as soon as the sequence hands it out.

The calls run in a child under PYTHONMALLOC=debug, where freed memory is overwritten at once: a
binding that uses an item it does not hold crashes there, or reads garbage. Each call must give
what the same call gives for a list of the same items."""
import subprocess
import sys
import textwrap

import pytest

from child_process import ENV

CHILD = """
import collections.abc
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf
from table_fixtures import letter_geometry, table_pdf, text_content

class Made(collections.abc.Sequence):
    '''The items of `values` through `make`, each made anew when asked for.'''
    def __init__(self, values, make):
        self.values, self.make = list(values), make
    def __len__(self):
        return len(self.values)
    def __getitem__(self, i):
        return self.make(self.values[i])

class Index:
    '''An integer only through __index__.'''
    def __init__(self, value):
        self.value = value
    def __index__(self):
        return self.value

class ItemsOfItsOwn(dict):
    '''A dict whose items() does not list its entries.'''
    def items(self):
        return [("Length",), ["Filter", "X"], 7]

def floats(values):
    return Made(values, lambda v: float(v) + 0.5)

def points(count):
    return Made(range(count), lambda i: (i + 300.5, i + 301.5))

def numbers(values):
    return Made(values, lambda v: int(str(v)))

PAGES = text_pdf(numbered_pages(3))
TABLES = table_pdf([text_content("one"), text_content("two")])

def curve(**kw):
    return K.LTCurve(1.0, [(0, 0)], **kw)

def set_and_get(obj, name, value):
    setattr(obj, name, value)
    return getattr(obj, name)

def decoded(decoder, bits):
    decoder.output_line(0, bits)
    return decoder.close()

class Reader:
    '''A file object whose read() gives `data`.'''
    def __init__(self, data):
        self.data = data
    def read(self):
        return self.data

def tokens(data):
    parser = K.PSBaseParser(Reader(data))
    return [parser.nexttoken() for _ in range(3)]

def parsed_line(cells):
    parser = K.CCITTG4Parser(4)
    parser._curline = cells
    return parser._curline

CASES = {
    # Each case: what it gives for a sequence made on demand, then for a list of the same.
    "page_numbers": lambda seq: K.extract_text(PAGES, page_numbers=seq(range(300))),
    "table stream page_numbers": lambda seq: list(K.extract_tables_stream_from_document(
        K.PDFDocument(TABLES), [letter_geometry()] * 2, page_numbers=seq(range(1, 400)))),
    "stroking_color": lambda seq: curve(stroking_color=seq(floats(range(300, 303)))).stroking_color,
    "non_stroking_color": lambda seq: K.LTRect(
        1.0, [(0, 0)], non_stroking_color=seq(range(300, 303))).non_stroking_color,
    "dashing": lambda seq: K.LTLine(1.0, [(0, 0)], dashing=(seq(range(300, 303)), 1)).dashing_style,
    "pts": lambda seq: K.LTCurve(1.0, seq(points(3))).pts,
    "dashing_style": lambda seq: set_and_get(
        curve(), "dashing_style", (seq(floats([300, 301])), 0)),
    "original_path": lambda seq: set_and_get(curve(), "original_path", [("c", seq(points(3)))]),
    "output_line": lambda seq: decoded(K.CCITTFaxDecoder(40), seq(range(300, 340))),
    "_curline": lambda seq: parsed_line(seq(Made([0, 1, 1, 0], Index))),
    "read() result": lambda seq: tokens(seq(Made(b"/Name 12 (str) ", Index))),
    "get_widths": lambda seq: K.get_widths(seq(numbers([300, 310, 500]))),
}

def run(name):
    case = CASES[name]
    try:
        made = repr(case(lambda items: items))
        listed = repr(case(list))
    except Exception as error:
        return f"raised {type(error).__name__}: {error}"
    return "same" if made == listed else f"differs: {made} != {listed}"

for name in CASES:
    print(name, "->", run(name), flush=True)
# A dict subclass is read through its own entries, not through an items() it redefines.
stream = K.PDFStream(ItemsOfItsOwn(Length=3), b"abc")
print("PDFStream attrs ->", K._testing.pdf_object(stream)[1], flush=True)
"""

NAMES = ["page_numbers", "table stream page_numbers", "stroking_color", "non_stroking_color",
         "dashing", "pts", "dashing_style", "original_path", "output_line", "_curline",
         "read() result", "get_widths"]
# What a case gives when it is not the same as for a list: a read() that gives anything but
# bytes is refused before any of its items is read.
OUTCOMES = {"read() result": "raised TypeError: the file object's read() returned Made, not bytes"}


@pytest.fixture(scope="module")
def outcomes():
    """Each case's line, from one child under PYTHONMALLOC=debug; a case missing when the
    child died on the way."""
    env = dict(ENV, PYTHONMALLOC="debug")
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(CHILD)], env=env,
                            capture_output=True, text=True, timeout=300)
    lines = dict(line.split(" -> ", 1) for line in result.stdout.splitlines() if " -> " in line)
    return lines, result


@pytest.mark.parametrize("name", NAMES)
def test_items_made_on_demand_are_held_while_converted(name, outcomes):
    lines, result = outcomes
    assert name in lines, f"the child died (status {result.returncode}): {result.stderr[-2000:]}"
    assert lines[name] == OUTCOMES.get(name, "same")


def test_stream_attrs_of_a_dict_subclass_come_from_its_entries(outcomes):
    lines, result = outcomes
    assert "PDFStream attrs" in lines, (
        f"the child died (status {result.returncode}): {result.stderr[-2000:]}")
    assert lines["PDFStream attrs"] == "{'Length': ('int', 3)}"

