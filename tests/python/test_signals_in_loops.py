"""A signal that comes while a call reads the items of a caller's sequence or dict has its
handler run within a few thousand items, and the call raises the handler's exception, however
many items are left: Ctrl-C stops `EncodingDB.get_encoding(name, range(10**18))`.

The items come from C code alone (signal_feed.py), so that only the module's own loop can give
the handler its chance; each case says where the loop stopped. One case per loop of the module
over a caller's items, through a call that reaches it."""
import pytest

from child_process import run_child
from signal_feed import AFTER, BEFORE

# Each call runs in a child of its own, alone in its process group; `feed` is a Feed of `item`
# whose signal is sent after `before` items.
CHILD = """
import shutil, signal, sys, tempfile
import _kordune as K
from pdf_fixtures import pages_pdf
from signal_feed import Feed, padded

# An Exception, as an alarm's TimeoutError is: the loops skip items whose conversion raises
# one, and must still not take the handler's for an item's.
class Interrupted(Exception):
    pass

def interrupt(signum, frame):
    raise Interrupted

signal.signal(signal.SIGUSR1, interrupt)

class Box:
    bbox = (0.0, 0.0, 1.0, 1.0)

PDF = pages_pdf([b""])
DOC = K.PDFDocument(PDF)
BOX = (0.0, 0.0, 612.0, 792.0)
GEOMETRY = (BOX, BOX, 0.0, False)
CHAR = {"text": "a", "x0": 0.0, "x1": 1.0, "top": 0.0, "bottom": 1.0}
IMAGES = tempfile.mkdtemp(prefix="kordune-signals-")

item, before, call = sys.argv[1:]
feed = Feed(eval(item), int(before))
try:
    try:
        eval(call)
        outcome = "returned"
    except Interrupted:
        outcome = "interrupted"
    except Exception as error:
        outcome = "raised " + type(error).__name__
except Interrupted:
    outcome = "interrupted after the call"
shutil.rmtree(IMAGES)
print(outcome, feed.sent(), feed.marker_read(), feed.left())
"""

TABLES = "K.extract_tables_from_document(DOC, [GEOMETRY], {})"
PAGE_OBJECTS = "K._extract_tables_from_page_objects({}, BOX, BOX)"
CURVE = "K.LTCurve(1, [(0, 0)]{})"
ORIGINAL_PATH = "setattr(K.LTCurve(1, [(0, 0)]), 'original_path', {})"

# name: (item, call), or (item, call, before). A dict of settings, whose entries are read
# without any code of the caller's but for a few keys, has the signal sent as its first entry is
# read, and ends with a marker that notes whether the call read that far.
LOOPS = {
    "page_numbers": ("0", "K.extract_text(PDF, page_numbers=feed.sequence())"),
    "EncodingDB.get_encoding diff": (
        "0", "K.EncodingDB.get_encoding('StandardEncoding', feed.sequence())"),
    "get_widths": ("1", "K.get_widths(feed.sequence())"),
    "Plane.extend": ("Box()", "K.Plane(BOX).extend(feed.sequence())"),
    "PSLiteral name": ("65", "K.PSLiteral(feed.sequence())"),
    "LIT name": ("65", "K.LIT(feed.sequence())"),
    "NumberTree Kids": ("None", "K.NumberTree({'Kids': feed.sequence()}).values"),
    "NumberTree Nums": ("1", "K.NumberTree({'Nums': feed.sequence()}).values"),
    "PDF object from a sequence": ("1", "K.PDFStream({'A': feed.sequence()}, b'')"),
    "PDF object from a dict": ("1", "K.PDFStream({'A': feed.dict()}, b'')"),
    "PDFStream attrs": ("1", "K.PDFStream(feed.dict(), b'')"),
    "PDFCIDFont spec": ("1", "K.PDFCIDFont(None, feed.dict())"),
    "PDFFont widths": ("1", "K.PDFFont({}, feed.dict(key=int))"),
    "LTCurve pts": ("(0.0, 0.0)", "K.LTCurve(1, feed.sequence())"),
    "LTCurve stroking_color": ("0.5", CURVE.format(", stroking_color=feed.sequence()")),
    "LTCurve dashing": ("1.0", CURVE.format(", dashing=(feed.sequence(), 0)")),
    "original_path segments": (
        "('c', (0.0, 0.0), (1.0, 1.0))", ORIGINAL_PATH.format("feed.sequence()")),
    "original_path points": (
        "(0.0, 0.0)", ORIGINAL_PATH.format("[feed.sequence(head=['c'])]")),
    "safe_rect_list": ("1.0", "K.safe_rect_list(feed.sequence(length=2**24))"),
    "safe_int of a dict": ("1", "K.safe_int(feed.dict())"),
    "CCITTFaxDecoder.output_line": ("1", "K.CCITTFaxDecoder(8).output_line(0, feed.sequence())"),
    "CCITTG4Parser._curline": ("1", "setattr(K.CCITTG4Parser(8), '_curline', feed.sequence())"),
    "ImageWriter.export_image colorspace": (
        "'DeviceRGB'", "K.ImageWriter(IMAGES).export_image('x', K.PDFStream({}, b'x'), "
                       "colorspace=feed.sequence())"),
    "geometries": ("GEOMETRY", "K.extract_tables_from_document(DOC, feed.sequence())"),
    "explicit lines": ("10.0", TABLES.format("{'explicit_vertical_lines': feed.sequence()}")),
    "explicit line points": (
        "(0.0, 0.0)", TABLES.format("{'explicit_vertical_lines': [{'pts': feed.sequence()}]}")),
    "table_settings": ("1", TABLES.format(
        "padded(('snap_tolerance', feed.probe()), ('snap_x_tolerance', feed.marker()))"), 0),
    "text_settings": ("1", TABLES.format(
        "{'text_settings': padded(('x_tolerance', feed.probe()), "
        "('y_tolerance', feed.marker()))}"), 0),
    "page objects": ("CHAR", PAGE_OBJECTS.format("{'char': feed.sequence()}")),
    "page object points": (
        "(0.0, 0.0)", PAGE_OBJECTS.format("{'curve': [{'pts': feed.sequence()}]}")),
    "page object path segment": (
        "(0.0, 0.0)", PAGE_OBJECTS.format("{'curve': [{'path': [feed.sequence(head=['l'])]}]}")),
}


@pytest.mark.parametrize("name", sorted(LOOPS))
def test_loop_runs_signal_handlers(name):
    item, call, *before = LOOPS[name]
    before = before[0] if before else BEFORE
    lines = run_child(CHILD, item, str(before), call, own_process_group=True)
    outcome, sent, marker_read, left = lines[-1].rsplit(" ", 3)
    assert sent == "True"
    assert outcome == "interrupted"
    # Stopped soon after the signal, long before the end; and not before the signal was sent,
    # which would mean the handler ran outside the loop.
    assert marker_read == "False"
    assert AFTER // 2 < int(left) < AFTER
