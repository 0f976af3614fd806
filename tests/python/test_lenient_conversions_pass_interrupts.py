"""A conversion that skips what it cannot use (an item, an entry, a field), or gives no value
for it, takes only an Exception for the value's failure. An error that is no Exception, as
Ctrl-C's KeyboardInterrupt is not, comes from the caller (a signal handler that ran inside the
caller's __float__, say) and reaches the caller, as Python's own `except Exception` lets it
through. One case per lenient conversion, through a call that reaches it."""
import collections.abc

import pytest

import _kordune as K
from pdf_fixtures import pages_pdf


class Stop(BaseException):
    """No Exception: what KeyboardInterrupt is to a conversion."""


def stop(*args):
    raise Stop


class Number:
    __index__ = __float__ = stop


class Named:
    name = property(stop)


class Reference:
    objid = 1
    resolve = stop


class Boxed:
    bbox = property(stop)


class Unreadable(collections.abc.Sequence):
    """A sequence whose items cannot be read."""
    def __len__(self):
        return 2

    __getitem__ = stop


class Unmeasurable(collections.abc.Sequence):
    """A sequence whose length cannot be taken."""
    __len__ = stop

    def __getitem__(self, i):
        return 0


BOX = (0.0, 0.0, 612.0, 792.0)
CHAR = {"text": "a", "x0": 0.0, "x1": 1.0, "top": 0.0, "bottom": 1.0}
DOC = K.PDFDocument(pages_pdf([b""]))


def tables(page_bbox):
    return K.extract_tables_from_document(DOC, [(page_bbox, BOX, 0.0, False)])


def page_objects(objects):
    return K._extract_tables_from_page_objects(objects, BOX, BOX)


def set_original_path(path):
    K.LTCurve(1, [(0, 0)]).original_path = path


CASES = {
    "Differences code": lambda: K.EncodingDB.get_encoding("StandardEncoding", [Number()]),
    "Differences name": lambda: K.EncodingDB.get_encoding("StandardEncoding", [Named()]),
    "widths key": lambda: K.PDFFont({}, {Number(): 500}),
    "widths value": lambda: K.PDFFont({}, {1: Number()}),
    "cast number": lambda: K.safe_float(Number()),
    "cast sequence item": lambda: K.safe_rect_list(Unreadable()),
    "cast sequence length": lambda: K.safe_rect_list(Unmeasurable()),
    "PDF object number": lambda: K.PDFStream({"A": Number()}, b""),
    "PDF object name": lambda: K.PDFStream({"A": Named()}, b""),
    "reference resolved": lambda: K.get_widths([Reference()]),
    "number tree key": lambda: K.NumberTree({"Nums": [Number(), 1]}).values,
    "number tree reference": lambda: K.NumberTree({"Nums": Reference()}).values,
    "number tree length": lambda: K.NumberTree({"Nums": Unmeasurable()}).values,
    "literal name item": lambda: K.PSLiteral([Number()]),
    "literal name length": lambda: K.PSLiteral(Unmeasurable()),
    "plane item box": lambda: K.Plane(BOX).extend([Boxed()]),
    "colour components": lambda: K.LTCurve(1, [(0, 0)], stroking_color=[Number()]),
    "colour number": lambda: K.LTCurve(1, [(0, 0)], stroking_color=Number()),
    "dashing pattern": lambda: K.LTCurve(1, [(0, 0)], dashing=([Number()], 0)),
    "dashing phase": lambda: K.LTCurve(1, [(0, 0)], dashing=([1.0], Number())),
    "original path segment points": lambda: set_original_path([("l", Unreadable())]),
    "table page box": lambda: tables([Number(), 0, 0, 0]),
    "table page box length": lambda: tables(Unmeasurable()),
    "page object field": lambda: page_objects({"char": [{**CHAR, "x0": Number()}]}),
    "page object points item": lambda: page_objects({"curve": [{"pts": Unreadable()}]}),
    "page object points length": lambda: page_objects({"curve": [{"pts": Unmeasurable()}]}),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_errors_that_are_no_exception_pass_through(name):
    with pytest.raises(Stop):
        CASES[name]()
