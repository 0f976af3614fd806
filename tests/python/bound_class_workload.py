"""Objects of every class of the module, built the ways user code builds them (with reference
cycles through the objects where a class can hold Python values), and a seeded workload that
creates, cycles and drops them while the cycle collector runs at every allocation.

Run on its own by the tests, in a child process: a fault in a collector slot kills the process.
"""
import asyncio
import atexit
import gc
import os
import random
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
for path in (HERE, os.path.join(HERE, "stubs")):
    if path not in sys.path:
        sys.path.insert(0, path)

import _kordune  # noqa: E402
from pdf_fixtures import flate_stream, pages_pdf  # noqa: E402
from layout_fixtures import SAMPLE  # noqa: E402

PDF = pages_pdf(
    [b"/Contents 10 0 R /Annots [11 0 R]", b"/Resources << /Font << /F1 12 0 R >> >>"],
    catalog=b"/Info 13 0 R",
    extra={10: flate_stream(b"BT ET"), 11: b"<< /Type /Annot /P 3 0 R >>",
           12: b"<< /Type /Font /Name /F1 >>", 13: b"<< /Title (t) >>"},
)


class Box:
    """An item for a Plane that refers back to whatever holds it."""

    def __init__(self, x):
        self.bbox = (x, x, x + 1.0, x + 1.0)
        self.owner = None


class Finaliser:
    """Uses its target while the collector takes a cycle apart."""

    def __init__(self, target):
        self.target = target

    def __del__(self):
        try:
            repr(self.target)
        except Exception:  # a cleared object may refuse; it must never crash
            pass


def _document():
    doc = _kordune.PDFDocument(PDF)
    doc.getobj(10)  # a PDFStream whose document is `doc`: a cycle through the getobj cache
    page = doc.get_pages()[0]
    page.attrs["me"] = page  # a cycle through the page's cached attributes
    page.annots
    doc.info
    return doc


def _page():
    page = _kordune.PDFDocument(PDF).get_page(1)
    page.attrs["finaliser"] = Finaliser(page)
    page.resources
    return page


def _stream():
    attrs = {"Length": 3}
    stream = _kordune.PDFStream(attrs, b"abc")
    attrs["self"] = stream
    attrs["finaliser"] = Finaliser(stream)
    return stream


def _number_tree():
    nums = [1, "a"]
    tree = _kordune.NumberTree({"Nums": nums})
    nums.append(2)
    nums.append(tree)
    return tree


def _plane():
    plane = _kordune.Plane((0, 0, 100, 100))
    boxes = [Box(float(i)) for i in range(5)]
    for box in boxes:
        box.owner = plane
    plane.extend(boxes)
    plane.add(boxes[0])  # stored twice
    boxes[1].owner = Finaliser(plane)
    return plane


def _plane_iter():
    plane = _plane()
    it = iter(plane)
    box = next(it)
    box.iterator = it
    return it


def _cmap():
    cmap = _kordune.CMap()
    cmap.attrs["me"] = cmap  # a cycle through a kept view
    cmap.code2cid["finaliser"] = Finaliser(cmap)
    return cmap


def _unicode_map():
    unicode_map = _kordune.UnicodeMap()
    unicode_map.cid2unichr[0] = unicode_map
    return unicode_map


def _cid_font():
    font = _kordune.PDFCIDFont(None, {"Encoding": "Identity-H"})
    _cycle(font.cmap)
    return _cycle(font)


def _layout_page():
    page = _kordune._testing.layout_page(SAMPLE)
    page.me = page  # a cycle through the instance dictionary
    page.finaliser = Finaliser(page)
    return page


def _layout_object(class_name):
    """The first object of the class met walking a sample page, in a cycle with itself."""
    def build():
        stack = [_kordune._testing.layout_page(SAMPLE)]
        while stack:
            for obj in stack.pop():
                if type(obj).__name__ == class_name:
                    obj.me = obj
                    obj.finaliser = Finaliser(obj)
                    return obj
                if hasattr(type(obj), "__iter__"):
                    stack.append(obj)
        raise LookupError(class_name)
    return build


def _layout_iter():
    it = iter(_layout_page())
    first = next(it)
    first.iterator = it
    return it


def _path(cls):
    def build():
        obj = cls(1, [(0, 0), (1, 1)], stroking_color=(1, 0, 0), dashing=([1], 0))
        obj.original_path = [("m", (0, 0)), ("l", (1, 1))]
        obj.me = obj
        return obj
    return build


def _table_stream():
    doc = _kordune.PDFDocument(PDF)
    box = (0.0, 0.0, 612.0, 792.0)
    stream = _kordune.extract_tables_stream_from_document(doc, [(box, box, 0.0, False)] * 2)
    next(stream)  # the rest is left running when the stream is dropped
    return _cycle(stream)


IMAGE_DIR = tempfile.mkdtemp(prefix="kordune-workload-")
atexit.register(shutil.rmtree, IMAGE_DIR, True)


def _image_writer():
    writer = _kordune.ImageWriter(IMAGE_DIR)
    writer.export_image("Im", _kordune.PDFStream({}, b"x"))
    return _cycle(writer)


def _fax_decoder():
    decoder = _kordune.CCITTFaxDecoder(8)
    decoder.feedbytes(b"\xff")
    return _cycle(decoder)


def _page_awaitable():
    """A stream's next-page awaitable (never awaited), in a cycle through the loop it holds."""
    loop = asyncio.new_event_loop()

    async def make():
        return _kordune.extract_pages_async(PDF).__anext__()
    try:
        awaitable = loop.run_until_complete(make())
    finally:
        loop.close()
    loop.kept = awaitable
    return awaitable


def _cycle(obj):
    """A list cycle holding an object whose class holds no Python values."""
    holder = [obj]
    holder.append(holder)
    return obj


class _Sink:
    """A file object that refers back to the converter writing to it."""

    def __init__(self):
        self.owner = None
        self.size = 0

    def write(self, data):
        self.size += len(data)

    def flush(self):
        pass


def _converter(cls):
    def build():
        sink = _Sink()
        converter = cls(None, sink)
        sink.owner = converter  # a cycle through the file object
        sink.finaliser = Finaliser(converter)
        return converter
    return build


def _failing(build):
    """A constructor that fails part-way: the half-made object is dropped at once."""
    def run():
        try:
            build()
        except (TypeError, ValueError):
            pass
        return None
    return run


# How to make an object of each class. A class the module gains needs an entry here, or in
# NEVER_INSTANTIATED when it has only class-level members.
FACTORIES = {
    "PDFResourceManager": lambda: _cycle(_kordune.PDFResourceManager()),
    "PSLiteral": lambda: _cycle(_kordune.PSLiteral("x")),
    "PSKeyword": lambda: _cycle(_kordune.PSKeyword(b"y")),
    "PSBaseParser": lambda: _cycle(_kordune.PSBaseParser(b"/Name 12 (str)")),
    "PSStackParser": lambda: _cycle(_kordune.PSStackParser(b"[1 2]")),
    "PDFParser": lambda: _cycle(_kordune.PDFParser(b"1 0 R")),
    "PDFDocument": _document,
    "PDFStream": _stream,
    "PDFPage": _page,
    "PyTableStream": _table_stream,
    "NumberTree": _number_tree,
    "Plane": _plane,
    "PyPlaneIter": _plane_iter,
    "InputProbe": lambda: _cycle(_kordune._testing.InputProbe(b"%PDF-1.7")),
    "LAParams": lambda: _cycle(_kordune.LAParams(boxes_flow=None)),
    "LTPage": _layout_page,
    "PyLTPageIter": _layout_iter,
    "LTAnno": lambda: _cycle(_kordune.LTAnno("\n")),
    "LTLine": _path(_kordune.LTLine),
    "LTRect": _path(_kordune.LTRect),
    "LTCurve": _path(_kordune.LTCurve),
    **{name: _layout_object(name) for name in (
        "LTChar", "LTTextLineHorizontal", "LTTextLineVertical", "LTTextBoxHorizontal",
        "LTTextBoxVertical", "LTImage", "LTFigure")},
    "CMap": _cmap,
    "IdentityCMap": lambda: _cycle(_kordune.IdentityCMap(True)),
    "IdentityCMapByte": lambda: _cycle(_kordune.IdentityCMapByte()),
    "UnicodeMap": _unicode_map,
    "PDFFont": lambda: _cycle(_kordune.PDFFont({}, {1: 500})),
    "PDFCIDFont": _cid_font,
    "Arcfour": lambda: _cycle(_kordune.Arcfour(b"key")),
    "CCITTG4Parser": lambda: _cycle(_kordune.CCITTG4Parser(8)),
    "CCITTFaxDecoder": _fax_decoder,
    "ImageWriter": _image_writer,
    **{name: _converter(getattr(_kordune, name)) for name in (
        "TextConverter", "HTMLConverter", "XMLConverter", "HOCRConverter", "TagExtractor")},
    "AsyncPageStream": lambda: _cycle(_kordune.extract_pages_async(PDF)),
    "AsyncPageAwaitable": lambda: _page_awaitable(),
}

NEVER_INSTANTIATED = {"CMapDB", "EncodingDB"}

FAILING = [
    _failing(lambda: _kordune.PDFDocument(b"not a pdf")),
    _failing(lambda: _kordune.PDFStream({"a": object()}, b"")),
    _failing(lambda: _kordune.Plane([0, 0, 1, 1])),
    _failing(lambda: _kordune.PSBaseParser(12)),
    _failing(lambda: _kordune.LTLine(1, [(0, 0, 0)])),
    _failing(lambda: _kordune.LTAnno(b"x")),
    _failing(lambda: _kordune.IdentityCMap("not a bool")),
    _failing(lambda: _kordune.extract_tables_stream_from_document(_kordune.PDFDocument(PDF), [])),
    _failing(lambda: _kordune.Arcfour(b"")),
    _failing(lambda: _kordune.CCITTG4Parser(2**40)),
    _failing(lambda: _kordune.HTMLConverter(None, _Sink(), rect_colors={"page": 1})),
    _failing(lambda: _kordune.XMLConverter(None, _Sink(), pageno="1")),
]


def use(obj, rng):
    """Calls a few members that read the object's value."""
    repr(obj)
    if isinstance(obj, _kordune.Plane):
        obj.find((0, 0, 50, 50))
        len(obj)
    elif isinstance(obj, _kordune.PDFDocument):
        obj.get_page(rng.randrange(2)).attrs
    elif isinstance(obj, _kordune.NumberTree):
        obj.values
    elif isinstance(obj, (_kordune.TextConverter, _kordune.HTMLConverter, _kordune.XMLConverter,
                          _kordune.HOCRConverter)):
        obj._receive_layout(_kordune._testing.layout_page(SAMPLE))
        obj.close()
    elif isinstance(obj, _kordune.TagExtractor):
        obj.begin_tag("P", None)
        obj.end_tag()


def run(seed, steps):
    rng = random.Random(seed)
    names = sorted(FACTORIES)
    thresholds = gc.get_threshold()
    gc.set_threshold(1)
    try:
        live = []
        for _ in range(steps):
            if rng.random() < 0.1:
                rng.choice(FAILING)()
                continue
            obj = FACTORIES[rng.choice(names)]()
            if rng.random() < 0.5:
                live.append(obj)
            if live and rng.random() < 0.3:
                use(live[rng.randrange(len(live))], rng)
            if len(live) > 40:
                del live[rng.randrange(len(live))]
        live.clear()
        obj = None
        gc.collect()
    finally:
        gc.set_threshold(*thresholds)
    # Every cycle went through the collector's slots of its classes, so none is left.
    left = [type(o).__name__ for o in gc.get_objects() if type(o).__module__ == "_kordune"]
    assert not left, f"cycles not collected: {sorted(set(left))}"


if __name__ == "__main__":
    run(int(sys.argv[1]), int(sys.argv[2]))
    print("ok")
