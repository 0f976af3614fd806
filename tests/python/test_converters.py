"""The converter classes render layout pages as HTML, hOCR and XML into any Python
file object, and TagExtractor writes marked-content tags there. Pages are built through the
testing hook, exactly as the extraction functions hand them out."""
import gc
import html.parser
import inspect
import io
import math
import pathlib
import xml.etree.ElementTree as ET

import pytest

import _kordune
from converter_pages import (HOCR, HOCR_HEAD, HTML_EXACT_DEBUG, HTML_HEAD, HTML_NORMAL, XML,
                             sample_pages)
from layout_fixtures import anno, box, char, group, line, page
from pdf_fixtures import pages_pdf, stream

CLASSES = {
    "TextConverter": _kordune.TextConverter,
    "HTMLConverter": _kordune.HTMLConverter,
    "XMLConverter": _kordune.XMLConverter,
    "HOCRConverter": _kordune.HOCRConverter,
}
# The classes that write a document head when they are made.
MARKUP = {name: cls for name, cls in CLASSES.items() if name != "TextConverter"}


def make(desc):
    return _kordune._testing.layout_page(desc)


def render(cls, pages, outfp=None, **options):
    out = io.BytesIO() if outfp is None else outfp
    converter = cls(None, out, **options)
    for p in pages:
        converter._receive_layout(p)
    converter.close()
    return out.getvalue() if outfp is None else None


TEXT = "ab\n\nv\n\n\u05d1\u05d0\nx\f\f"

GOLDENS = {
    "text": (_kordune.TextConverter, {}, TEXT),
    "text-pagenos": (_kordune.TextConverter, {"showpageno": True, "pageno": 7},
                     "Page 1\n" + TEXT[:-1] + "Page 2\n\f"),
    "xml": (_kordune.XMLConverter, {}, XML),
    "html-normal": (_kordune.HTMLConverter, {}, HTML_NORMAL),
    "html-exact-debug": (_kordune.HTMLConverter, {"layoutmode": "exact", "debug": 1},
                         HTML_EXACT_DEBUG),
    "hocr": (_kordune.HOCRConverter, {}, HOCR),
}


@pytest.mark.parametrize("name", sorted(GOLDENS))
def test_golden_into_bytesio(name):
    cls, options, expected = GOLDENS[name]
    assert render(cls, sample_pages(), **options).decode("utf-8") == expected


@pytest.mark.parametrize("buffering", [-1, 0])
@pytest.mark.parametrize("name", sorted(GOLDENS))
def test_golden_into_binary_file(tmp_path, name, buffering):
    cls, options, expected = GOLDENS[name]
    path = tmp_path / "out"
    with open(path, "wb", buffering=buffering) as f:
        render(cls, sample_pages(), outfp=f, **options)
    assert path.read_bytes().decode("utf-8") == expected


def test_pages_render_the_same_after_iteration_and_changes():
    pages = sample_pages()
    for p in pages:
        for item in p:
            item.changed = True
            for child in getattr(item, "__iter__", lambda: iter(()))():
                child.changed = True
    assert render(_kordune.XMLConverter, pages).decode() == XML


# ---------------------------------------------------------------------------------------------
# Classes, signatures and arguments

SIGNATURES = {
    "TextConverter": '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, '
                     'showpageno=False, imagewriter=None)',
    "HTMLConverter": '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, scale=1.0, '
                     'fontscale=1.0, layoutmode="normal", showpageno=True, pagemargin=50, '
                     'imagewriter=None, debug=0, rect_colors=None, text_colors=None)',
    "HOCRConverter": '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, '
                     'stripcontrol=False, imagewriter=None)',
    "XMLConverter": '(rsrcmgr, outfp, codec="utf-8", pageno=1, laparams=None, '
                    'stripcontrol=False, imagewriter=None)',
    "TagExtractor": '(rsrcmgr, outfp, codec="utf-8")',
}
DOCS = {
    "TextConverter": "TextConverter for converting layout to text.",
    "HTMLConverter": "HTMLConverter for converting layout to HTML.",
    "HOCRConverter": "HOCRConverter for converting layout to hOCR.",
    "XMLConverter": "XMLConverter for converting layout to XML.",
    "TagExtractor": "TagExtractor for extracting marked content tags.",
}


@pytest.mark.parametrize("name", sorted(DOCS))
def test_class_docstrings_and_signatures(name):
    cls = getattr(_kordune, name)
    # The type's docstring head is its signature, which Python takes off the docstring.
    assert cls.__doc__ == DOCS[name]
    assert cls.__text_signature__ == SIGNATURES[name]
    assert str(inspect.signature(cls)) == SIGNATURES[name].replace('"', "'")
    params = inspect.signature(cls).parameters
    assert list(params)[:2] == ["rsrcmgr", "outfp"]
    assert all(p.default is inspect.Parameter.empty for p in list(params.values())[:2])


def test_method_docstrings():
    # Each docstring is its signature line alone, which Python turns into the text signature.
    def check(method, params):
        tail = ", " + params if params else ""
        assert method.__text_signature__ == f"($self{tail})"
        assert str(inspect.signature(method)) == f"(self, /{tail})"

    for cls in CLASSES.values():
        check(cls._receive_layout, "ltpage")
        check(cls.close, "")
        bound = cls(None, io.BytesIO())._receive_layout
        assert str(inspect.signature(bound)) == "(ltpage)"
    for method, params in [("write", "text"), ("begin_tag", "tag, _props"),
                           ("do_tag", "tag, _props"), ("end_tag", ""), ("pageno", ""),
                           ("increment_pageno", ""), ("close", "")]:
        check(getattr(_kordune.TagExtractor, method), params)


def test_registration_order():
    names = _kordune.__all__
    layout = names.index("LTAnno")
    assert names[layout + 1:layout + 6] == ["TextConverter", "HTMLConverter", "XMLConverter",
                                            "HOCRConverter", "TagExtractor"]


def test_head_written_at_construction_and_footer_at_close():
    class File:
        def __init__(self):
            self.chunks, self.flushes = [], 0

        def write(self, data):
            self.chunks.append(data)

        def flush(self):
            self.flushes += 1

    f = File()
    converter = _kordune.XMLConverter(None, f)
    assert f.chunks == [b'<?xml version="1.0" encoding="utf-8" ?>\n', b"<pages>\n"]
    assert all(type(c) is bytes for c in f.chunks)
    converter.close()
    converter.close()  # no closed state: the footer again
    assert f.chunks[2:] == [b"</pages>\n", b"</pages>\n"]
    assert f.flushes == 2


def test_file_without_flush_and_any_rsrcmgr_or_imagewriter():
    class WriteOnly:
        def __init__(self):
            self.data = b""

        def write(self, data):
            self.data += data

    f = WriteOnly()
    converter = _kordune.HOCRConverter(12, f, imagewriter=object())
    converter.close()
    assert f.data.startswith(HOCR_HEAD.encode())


def test_codec_only_names_the_encoding():
    text = [make(page(char("\u00e9", (0, 0, 5, 10)), bbox=(0, 0, 10, 10)))]
    xml_out = render(_kordune.XMLConverter, text, codec="latin-1")
    assert xml_out.startswith(b'<?xml version="1.0" encoding="latin-1" ?>')
    assert "\u00e9".encode("utf-8") in xml_out
    assert b"charset=latin-1\">" in render(_kordune.HTMLConverter, text, codec="latin-1")
    assert b"charset='latin-1'>" in render(_kordune.HOCRConverter, text, codec="latin-1")
    assert b'content="text/html">' in render(_kordune.HTMLConverter, text, codec="")


def test_html_options():
    curvy = make(page({"kind": "curve", "pts": [(0, 0), (10, 10)]},
                      line(char("q", (0, 0, 5, 10))), bbox=(0, 0, 100, 100)))
    only_page = render(_kordune.HTMLConverter, [curvy], rect_colors={"page": "green"}).decode()
    assert "border: green 1px solid" in only_page and "black" not in only_page

    debug_scaled = render(_kordune.HTMLConverter, [curvy], debug=1, scale=2.0,
                          layoutmode="exact").decode()
    assert "border: gray 1px solid; left:0px; top:100px; width:200px; height:200px;" in \
        debug_scaled
    assert "border: magenta 1px solid; left:0px; top:280px; width:10px; height:20px;" in \
        debug_scaled

    empty = make(page(bbox=(0, 0, 100, 100)))
    margins = render(_kordune.HTMLConverter, [empty, empty], pagemargin=10, scale=1).decode()
    assert '<div style="position:absolute; top:50px;"><a name="1">' in margins
    assert '<div style="position:absolute; top:160px;"><a name="1">' in margins
    no_anchor = render(_kordune.HTMLConverter, [empty], showpageno=False, pageno=5).decode()
    assert "a name" not in no_anchor and '<a href="#5">5</a></div>' in no_anchor


def test_rect_colors_refused_after_the_head():
    out = io.BytesIO()
    with pytest.raises(TypeError):
        _kordune.HTMLConverter(None, out, rect_colors={"page": 1})
    assert out.getvalue() == HTML_HEAD.encode()
    with pytest.raises(TypeError):
        _kordune.HTMLConverter(None, io.BytesIO(), text_colors=["char"])


@pytest.mark.parametrize("cls", list(CLASSES.values()))
@pytest.mark.parametrize("flow", [2.0, math.nan])
def test_bad_boxes_flow_refused_before_any_output(cls, flow):
    out = io.BytesIO()
    with pytest.raises(ValueError, match=r"^boxes_flow should be None, or a number between -1 "
                                         r"and \+1$"):
        cls(None, out, laparams=_kordune.LAParams(boxes_flow=flow))
    assert out.getvalue() == b""


@pytest.mark.parametrize("kwargs, error, name", [
    ({"codec": b"utf-8"}, TypeError, "codec"),
    ({"pageno": "1"}, TypeError, "pageno"),
    ({"pageno": 2 ** 31}, OverflowError, None),
    ({"laparams": {}}, TypeError, "laparams"),
    ({"stripcontrol": 1}, TypeError, "stripcontrol"),
])
def test_argument_errors(kwargs, error, name):
    out = io.BytesIO()
    with pytest.raises(error) as info:
        _kordune.XMLConverter(None, out, **kwargs)
    if name:
        assert str(info.value).startswith(f"argument '{name}': ")
    assert out.getvalue() == b""


def test_html_argument_errors_in_parameter_order():
    with pytest.raises(TypeError, match="^argument 'scale': "):
        _kordune.HTMLConverter(None, io.BytesIO(), scale="2", layoutmode=3)
    with pytest.raises(TypeError, match="^argument 'showpageno': "):
        _kordune.HTMLConverter(None, io.BytesIO(), showpageno=1)
    # the parameters' own conversion comes before the layout parameters are checked
    with pytest.raises(TypeError, match="^argument 'debug': "):
        _kordune.HTMLConverter(None, io.BytesIO(), laparams=_kordune.LAParams(boxes_flow=5.0),
                               debug="1")


def test_receive_layout_takes_only_pages():
    out = io.BytesIO()
    converter = _kordune.XMLConverter(None, out)
    written = out.getvalue()
    for wrong in [None, 1, next(iter(sample_pages()[0]))]:
        with pytest.raises(TypeError, match="^argument 'ltpage': "):
            converter._receive_layout(wrong)
    assert out.getvalue() == written


# ---------------------------------------------------------------------------------------------
# A failing file object makes the call that wrote raise its exception

class FlakyFile:
    """Raises from the writes whose numbers (from 1) are in `failing`; keeps the others."""

    def __init__(self, failing=(), flush_fails=False):
        self.failing = set(failing)
        self.flush_fails = flush_fails
        self.attempts = 0
        self.chunks = []
        self.flushes = 0
        self.raised = []

    def write(self, data):
        self.attempts += 1
        if self.attempts in self.failing or "all" in self.failing:
            error = OSError(28, "No space left on device")
            self.raised.append(error)
            raise error
        self.chunks.append(data)
        return len(data)

    def flush(self):
        self.flushes += 1
        if self.flush_fails:
            error = BrokenPipeError("pipe closed")
            self.raised.append(error)
            raise error


@pytest.mark.parametrize("cls", list(MARKUP.values()))
def test_constructor_raises_the_write_error(cls):
    f = FlakyFile(failing={2})
    with pytest.raises(OSError) as info:
        cls(None, f)
    assert info.value is f.raised[0]
    assert (info.value.errno, info.value.strerror) == (28, "No space left on device")
    assert f.attempts == 2  # nothing more was offered after the failure


@pytest.mark.parametrize("cls", list(MARKUP.values()))
def test_receive_layout_and_close_raise_then_recover(cls):
    f = FlakyFile()
    converter = cls(None, f)
    head = len(f.chunks)
    first, second = sample_pages()
    f.failing = {f.attempts + 1}
    with pytest.raises(OSError) as info:
        converter._receive_layout(first)
    assert info.value is f.raised[-1]
    assert f.attempts == head + 1 and len(f.chunks) == head  # the call stopped writing
    converter._receive_layout(second)  # the next call writes again
    assert len(f.chunks) > head
    f.failing = {f.attempts + 1}
    with pytest.raises(OSError):
        converter.close()
    assert f.flushes == 0  # no flush after the failed footer
    converter.close()
    assert f.flushes == 1


def test_text_converter_raises_write_and_flush_errors():
    f = FlakyFile(failing={1}, flush_fails=True)
    converter = _kordune.TextConverter(None, f)
    assert f.attempts == 0
    first, second = sample_pages()
    with pytest.raises(OSError):
        converter._receive_layout(first)
    assert f.attempts == 1
    converter._receive_layout(second)
    assert f.chunks == [b"\f"]
    with pytest.raises(BrokenPipeError):
        converter.close()


def test_flush_error_is_raised_by_close():
    f = FlakyFile(flush_fails=True)
    converter = _kordune.XMLConverter(None, f)
    with pytest.raises(BrokenPipeError, match="pipe closed"):
        converter.close()
    assert f.chunks[-1] == b"</pages>\n"


def test_file_whose_write_always_raises():
    with pytest.raises(OSError):
        _kordune.HTMLConverter(None, FlakyFile(failing={"all"}))


@pytest.mark.parametrize("cls", list(CLASSES.values()))
def test_closed_files_raise_value_error(cls, tmp_path):
    closed = io.BytesIO()
    closed.close()
    if cls is _kordune.TextConverter:
        cls(None, closed)  # writes nothing yet
    else:
        with pytest.raises(ValueError, match="closed file"):
            cls(None, closed)
    f = open(tmp_path / "out", "wb")
    converter = cls(None, f)
    f.close()
    with pytest.raises(ValueError, match="closed file"):
        converter._receive_layout(sample_pages()[1])


def test_successful_writes_are_never_failures():
    class OddReturns:
        def __init__(self):
            self.values = iter([None, 0, -1, "x", object()] * 100)

        def write(self, data):
            return next(self.values)

    converter = _kordune.XMLConverter(None, OddReturns())
    for p in sample_pages():
        converter._receive_layout(p)
    converter.close()


@pytest.mark.parametrize("cls", list(CLASSES.values()))
def test_reentrant_call_is_refused(cls):
    pages = sample_pages()

    class Reentrant:
        converter = None
        refused = []

        def write(self, data):
            if self.converter is not None and not self.refused:
                try:
                    self.converter._receive_layout(pages[1])
                except RuntimeError as error:
                    self.refused.append(error)
                    raise

    f = Reentrant()
    converter = cls(None, f)
    f.converter = converter
    with pytest.raises(RuntimeError, match="already mutably borrowed") as info:
        converter._receive_layout(pages[0])
    assert info.value is f.refused[0]
    converter._receive_layout(pages[0])  # usable again
    converter.close()


def test_converter_survives_a_collection_of_its_file_cycle():
    class Sink:
        def write(self, data):
            pass

    sink = Sink()
    converter = _kordune.XMLConverter(None, sink)
    sink.owner = converter
    del sink, converter
    gc.collect()


# ---------------------------------------------------------------------------------------------
# What comes from the PDF cannot become markup (rulings 1, 2 and 4)

HOSTILE = 'x"><script>alert(1)</script><!--'
CONTROL = "\x01\x0b\x1f\ufffe\uffff"


def hostile_pages():
    return [make(page(
        box(line(char("<", (10, 80, 16, 90), fontname="AB+" + HOSTILE),
                 char("&" + CONTROL, (16, 80, 22, 90), fontname=HOSTILE + CONTROL),
                 anno(" "), char("</span>", (30, 80, 36, 90)), anno("\n")), index=0),
        {"kind": "image", "name": HOSTILE + CONTROL, "bbox": (0, 0, 5, 5)},
        {"kind": "figure", "name": HOSTILE + CONTROL, "rect": (0, 0, 10, 10),
         "items": [char("y" + CONTROL, (1, 1, 5, 9), fontname=HOSTILE)]},
        line(char("\u05d0", (50, 50, 56, 60), fontname=HOSTILE), anno("\n")),
        bbox=(0, 0, 100, 100), groups=[group(box(line(char("<", (10, 80, 16, 90))), index=0))]))
        for _ in range(2)]


def test_xml_with_stripcontrol_is_well_formed():
    out = render(_kordune.XMLConverter, hostile_pages(), stripcontrol=True,
                 codec="utf-8")
    root = ET.fromstring(out)
    assert root.tag == "pages" and len(root) == 2
    fonts = {el.get("font") for el in root.iter("text") if el.get("font")}
    assert "AB+" + HOSTILE in fonts and HOSTILE in fonts
    assert {el.get("name") for el in root.iter("figure")} == {HOSTILE}
    texts = [el.text for el in root.iter("text")]
    assert "&" in texts and "y" in texts and "</span>" in texts
    # without stripcontrol the control characters stay and the document is not XML 1.0
    raw = render(_kordune.XMLConverter, hostile_pages())
    assert "\x01".encode() in raw
    with pytest.raises(ET.ParseError):
        ET.fromstring(raw)


class EventList(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.events = []

    def handle_starttag(self, tag, attrs):
        self.events.append((tag, tuple(name for name, _ in attrs)))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_comment(self, data):
        self.events.append(("!--", data))


HTML_ELEMENTS = {
    ("html", ()), ("head", ()), ("body", ()), ("meta", ("http-equiv", "content")),
    ("span", ("style",)), ("div", ("style",)), ("a", ("name",)), ("a", ("href",)),
    ("img", ("src", "border", "style", "width", "height")),
}


@pytest.mark.parametrize("options", [{}, {"debug": 1}, {"layoutmode": "exact", "debug": 1}])
def test_html_elements_all_come_from_the_converter(options):
    parser = EventList()
    parser.feed(render(_kordune.HTMLConverter, hostile_pages(), codec=HOSTILE,
                       **options).decode("utf-8"))
    parser.close()
    assert parser.events
    assert set(parser.events) <= HTML_ELEMENTS, set(parser.events) - HTML_ELEMENTS


class HocrTree(html.parser.HTMLParser):
    """Each word with the titles of the line and the page it is written in."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.words, self.others = [], [], []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.stack.append((tag, attrs.get("class"), attrs.get("title"), attrs.get("id")))
        if attrs.get("class") == "ocrx_word":
            lines = [t for _, c, t, _ in self.stack if c == "ocr_line"]
            pages = [i for _, c, _, i in self.stack if c == "ocr_page"]
            self.words.append((attrs["title"], lines, pages))
        elif tag not in ("html", "head", "title", "meta", "body", "span", "div"):
            self.others.append(tag)

    def handle_endtag(self, tag):
        assert self.stack and self.stack[-1][0] == tag
        self.stack.pop()


def box_of(title):
    return [int(v) for v in title.split(";")[0].split()[1:5]]


def test_hocr_words_stay_in_their_line_and_page():
    p1 = page(
        {"kind": "figure", "name": "F", "rect": (0, 80, 6, 10),
         "items": [char("x", (0, 80, 6, 90))]},
        line(char("l", (0, 60, 6, 70))),  # no line end
        {"kind": "figure", "name": "F", "rect": (0, 0, 6, 10),
         "items": [char("z", (0, 0, 6, 10))]},
        pageid=1, bbox=(0, 0, 100, 100))
    p2 = page(line(char("z", (0, 0, 6, 10)), anno("\n")), pageid=2, bbox=(0, 0, 100, 50))
    tree = HocrTree()
    tree.feed(render(_kordune.HOCRConverter, [make(p1), make(p2)] + hostile_pages())
              .decode("utf-8"))
    assert not tree.others and tree.stack == []
    pages_seen = [pages for _, _, pages in tree.words]
    assert pages_seen[:4] == [["1"], ["1"], ["1"], ["2"]]
    assert box_of(tree.words[2][0]) == [0, 90, 6, 100]  # the last word of page 1, its own page
    for title, lines, pages in tree.words:
        assert len(pages) == 1 and len(lines) <= 1
        if lines:
            word, enclosing = box_of(title), box_of(lines[0])
            assert enclosing[0] <= word[0] and word[2] <= enclosing[2]


XHTML = "{http://www.w3.org/1999/xhtml}"


def test_hocr_with_stripcontrol_is_well_formed():
    # Hostile names and texts, control characters and U+FFFE between words, and a control
    # character at the end of a word, which trimming keeps and the filter drops.
    between = make(page(
        line(char("a\x01", (0, 0, 5, 10), fontname="F\x0b"), anno("\ufffe"),
             char("b", (6, 0, 11, 10)), anno("\x0c"), char("\uffff", (12, 0, 17, 10)),
             char("\x1f", (18, 0, 23, 10)), char("c", (24, 0, 29, 10)), anno("\n")),
        pageid=3, bbox=(0, 0, 100, 100)))
    out = render(_kordune.HOCRConverter, hostile_pages() + [between], stripcontrol=True,
                 codec=HOSTILE + CONTROL)
    root = ET.fromstring(out)
    assert root.tag == XHTML + "html" and root.get("charset") == HOSTILE
    words = [(el.text or "", el.get("style"), el.get("title"))
             for el in root.iter(XHTML + "span") if el.get("class") == "ocrx_word"]
    texts = [text for text, _, _ in words]
    assert texts == ["<", "&", "</span>", "y", "\u05d0"] * 2 + ["a", "b", "c"]
    assert all(style.startswith('font:"') for _, style, _ in words)
    assert 'font:"F"' in words[-3][1] and "x_font F;" in words[-3][2]
    assert any(f'font:"{HOSTILE}"' in style for _, style, _ in words)
    for value in ("\x01", "\x0b", "\x0c", "\x1f", "\ufffe", "\uffff"):
        assert value.encode() not in out, repr(value)
    # without stripcontrol the values are written as they are, and the document is no XML 1.0
    raw = render(_kordune.HOCRConverter, [between], codec="\x01")
    assert b"charset='\x01'" in raw and "\ufffe".encode() in raw
    with pytest.raises(ET.ParseError):
        ET.fromstring(raw)


def bad_utf8_name_pages():
    """A page drawing an empty form /F#FF and one drawing a 1x1 image /I#FF: names whose byte
    0xFF is no UTF-8, listed in the resources under the same bytes."""
    form = stream(b"", b"/Type /XObject /Subtype /Form /BBox [0 0 10 10]")
    image = stream(b"\x00", b"/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                            b"/ColorSpace /DeviceGray /BitsPerComponent 8")
    pdf = pages_pdf([b"/Resources << /XObject << /F#FF 10 0 R >> >> /Contents 5 0 R",
                     b"/Resources << /XObject << /I#FF 11 0 R >> >> /Contents 6 0 R"],
                    extra={5: stream(b"q /F#FF Do Q"),
                           6: stream(b"q 10 0 0 10 20 20 cm /I#FF Do Q"), 10: form, 11: image})
    return _kordune.extract_pages(pdf)


@pytest.mark.parametrize("cls, options, expected", [
    (_kordune.XMLConverter, {}, ['<figure name="F\ufffd"', '<figure name="I\ufffd"']),
    (_kordune.XMLConverter, {"stripcontrol": True},
     ['<figure name="F\ufffd"', '<figure name="I\ufffd"']),
    (_kordune.HTMLConverter, {}, ['<img src="I\ufffd"']),
])
def test_names_that_are_not_utf8_are_written_as_utf8(cls, options, expected):
    pages = bad_utf8_name_pages()
    # The resources are still found under the names the content spells with U+FFFD.
    assert [[(type(item).__name__, item.name) for item in p] for p in pages] == [
        [("LTFigure", "F\ufffd")], [("LTFigure", "I\ufffd")]]
    assert [type(item).__name__ for item in list(pages[1])[0]] == ["LTImage"]
    text = render(cls, pages, **options).decode("utf-8")
    for piece in expected:
        assert piece in text


# ---------------------------------------------------------------------------------------------
# TagExtractor

def test_tag_extractor_writes_tags():
    out = io.BytesIO()
    tags = _kordune.TagExtractor(None, out)
    assert out.getvalue() == b""
    assert tags.pageno() == 0
    tags.increment_pageno()
    assert tags.pageno() == 1
    tags.begin_tag("P", None)
    tags.do_tag(_kordune.PSLiteral("Artifact"), {"ignored": 1})
    tags.write("caf\u00e9 <raw>")
    tags.end_tag()
    tags.end_tag()  # nothing open
    tags.begin_tag("a<b", None)
    tags.end_tag()
    tags.close()
    assert out.getvalue() == "<P><Artifact>caf\u00e9 <raw></P><a&lt;b></a&lt;b>".encode()


def test_tag_extractor_argument_errors():
    out = io.BytesIO()
    tags = _kordune.TagExtractor(None, out)
    with pytest.raises(TypeError):
        tags.begin_tag("P")
    with pytest.raises(TypeError):
        tags.begin_tag(b"P", None)
    with pytest.raises(TypeError):
        tags.write(b"bytes")
    with pytest.raises(TypeError, match="^argument 'codec': "):
        _kordune.TagExtractor(None, out, codec=None)
    assert out.getvalue() == b""


def test_tag_extractor_raises_write_errors_and_recovers():
    f = FlakyFile(failing={1})
    tags = _kordune.TagExtractor(None, f)
    with pytest.raises(OSError) as info:
        tags.begin_tag("P", None)
    assert info.value is f.raised[0]
    tags.write("kept")  # the next call writes again
    tags.end_tag()  # the tag was opened all the same
    f.flush_fails = True
    with pytest.raises(BrokenPipeError):
        tags.close()
    assert f.chunks == [b"kept", b"</P>"]


# ---------------------------------------------------------------------------------------------
# Real documents (the Debian documentation PDFs that scripts/setup.sh installs), through
# extract_pages

REAL_PDFS = [pathlib.Path(p) for p in (
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf",
    "/usr/share/doc/asymptote/CAD.pdf",
)]


@pytest.fixture(scope="module", params=REAL_PDFS, ids=lambda p: p.name)
def real_pages(request):
    if not request.param.exists():
        pytest.skip(f"{request.param} is not installed")
    pages = _kordune.extract_pages(request.param.read_bytes(), page_numbers=list(range(8)))
    assert pages
    return pages


def test_real_pdfs_xml_with_stripcontrol_parses(real_pages):
    root = ET.fromstring(render(_kordune.XMLConverter, real_pages, stripcontrol=True))
    assert [p.get("id") for p in root.iter("page")] == [str(p.pageid) for p in real_pages]
    assert sum(1 for el in root.iter("text") if el.get("font")) > 100


def test_real_pdfs_html_elements_all_come_from_the_converter(real_pages):
    for options in ({}, {"layoutmode": "exact", "debug": 1}):
        parser = EventList()
        parser.feed(render(_kordune.HTMLConverter, real_pages, **options).decode("utf-8"))
        parser.close()
        assert set(parser.events) <= HTML_ELEMENTS, set(parser.events) - HTML_ELEMENTS


def test_real_pdfs_hocr_words_stay_in_their_line_and_page(real_pages):
    tree = HocrTree()
    tree.feed(render(_kordune.HOCRConverter, real_pages).decode("utf-8"))
    tree.close()
    assert not tree.others and tree.stack == []
    assert len(tree.words) > 100
    for title, lines, pages in tree.words:
        assert len(pages) == 1 and len(lines) <= 1
        if lines:
            word, enclosing = box_of(title), box_of(lines[0])
            assert enclosing[0] <= word[0] <= word[2] <= enclosing[2]
            assert enclosing[1] <= word[1] <= word[3] <= enclosing[3]


def test_real_pdfs_text_converter_matches_the_page_text(real_pages):
    out = render(_kordune.TextConverter, real_pages).decode("utf-8")
    assert out.count("\f") == len(real_pages)
    first = out.split("\f")[0]
    boxes = [item.get_text() for item in real_pages[0] if hasattr(item, "get_text")]
    assert all(text in first for text in boxes)
