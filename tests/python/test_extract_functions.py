"""The extraction functions: signatures, argument conversion and its order, error texts,
encrypted documents, and text equal to the engine's own driver for every kind of input."""
import asyncio
import inspect
import io
import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

import _kordune
from _kordune import (LAParams, extract_pages, extract_pages_from_path,
                      extract_pages_with_images, extract_pages_with_images_from_path,
                      extract_text, extract_text_from_path)
from extract_fixtures import (ENCRYPTED, FONT, REAL_PDFS, encrypted_fixtures, expected_text,
                              numbered_pages, text_content, text_pdf)
from pdf_fixtures import make_objstm_pdf, make_pdf, pages_pdf, stream

HERE = pathlib.Path(__file__).resolve().parent
PAGES = [["zero", "first page"], ["one"], [], ["three"]]
PDF = text_pdf(PAGES)
SELECTION = "password='', page_numbers=None, maxpages=0, caching=True, laparams=None"


@pytest.fixture
def pdf_file(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(PDF)
    return str(path)


# ---------------------------------------------------------------- registration

SIGNATURES = [
    ("extract_text", f"(data, {SELECTION})", "Extract text from PDF bytes."),
    ("extract_text_from_path", f"(path, {SELECTION})",
     "Extract text from a PDF file path using memory-mapped I/O."),
    ("extract_pages", f"(data, {SELECTION})", "Extract pages (layout) from PDF bytes."),
    ("extract_pages_from_path", f"(path, {SELECTION})",
     "Extract pages (layout) from a PDF file path using memory-mapped I/O."),
    ("extract_pages_with_images", f"(data, output_dir, {SELECTION})",
     "Extract pages (layout) from PDF bytes while exporting images."),
    ("extract_pages_with_images_from_path", f"(path, output_dir, {SELECTION})",
     "Extract pages (layout) from a PDF file path while exporting images."),
    ("process_page", "(doc, page, laparams=None)",
     "Process a PDF page and return its layout.\n\nArgs:\n    doc: PDFDocument instance\n"
     "    page: PDFPage to process\n    laparams: Layout analysis parameters\n\nReturns:\n"
     "    LTPage: with laparams, the text boxes of the layout analysis; without, the\n"
     "    characters and graphics as drawn"),
    ("process_pages", "(doc, laparams=None)",
     "Process all PDF pages and return their layouts.\n\nArgs:\n    doc: PDFDocument instance\n"
     "    laparams: Layout analysis parameters\nReturns:\n    List of LTPage objects"),
    ("repair_pdf", "(data)", "Repair a PDF and return the repaired bytes."),
]


@pytest.mark.parametrize("name, signature, description", SIGNATURES)
def test_signatures_and_docstrings(name, signature, description):
    function = getattr(_kordune, name)
    assert inspect.isbuiltin(function)
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ == description


# Every name of the module in its registration order.
REGISTRATION_ORDER = [
    "__version__", "LAParams",
    "safe_int", "safe_float", "safe_matrix", "safe_rgb", "safe_cmyk", "safe_rect",
    "safe_rect_list",
    "ascii85decode", "asciihexdecode", "lzwdecode", "lzwdecode_with_earlychange", "rldecode",
    "Arcfour", "CCITTG4Parser", "CCITTFaxDecoder",
    "PDFResourceManager", "PSLiteral", "PSKeyword", "PSBaseParser", "PSStackParser", "PDFParser",
    "PDFDocument", "PDFStream", "PDFPage", "NumberTree", "LIT", "KWD", "decode_text", "isnumber",
    "PDFDocEncoding", "INF", "MATRIX_IDENTITY", "KEYWORD_PROC_BEGIN", "KEYWORD_PROC_END",
    "KEYWORD_ARRAY_BEGIN", "KEYWORD_ARRAY_END", "KEYWORD_DICT_BEGIN", "KEYWORD_DICT_END",
    "CMap", "IdentityCMap", "IdentityCMapByte", "UnicodeMap", "CMapDB", "EncodingDB", "PDFFont",
    "PDFCIDFont", "name2unicode", "glyphname2unicode", "latin_encoding", "font_metrics",
    "get_widths",
    "ImageWriter",
    "LTPage", "LTChar", "LTTextLineHorizontal", "LTTextLineVertical", "LTTextBoxHorizontal",
    "LTTextBoxVertical", "LTImage", "LTFigure", "LTRect", "LTLine", "LTCurve", "LTAnno",
    "TextConverter", "HTMLConverter", "XMLConverter", "HOCRConverter", "TagExtractor",
    "async_runtime_poc", "extract_pages_async", "extract_pages_async_from_document",
    "PyTableStream", "extract_tables_stream_from_document",
    "extract_text", "extract_text_from_path", "extract_pages", "extract_pages_from_path",
    "extract_pages_with_images", "extract_pages_with_images_from_path", "process_page",
    "process_pages", "extract_tables_from_document", "_extract_tables_core",
    "_extract_tables_from_page_objects", "repair_pdf",
    "mult_matrix", "translate_matrix", "apply_matrix_pt", "apply_matrix_rect",
    "format_int_alpha", "format_int_roman", "shorten_str", "reorder_text_for_output",
    "unpad_aes", "Plane",
]


def test_all_lists_the_registered_names_in_registration_order():
    assert set(_kordune.__all__) <= set(REGISTRATION_ORDER)
    assert _kordune.__all__ == [n for n in REGISTRATION_ORDER if n in _kordune.__all__]
    for name in ["extract_text", "extract_text_from_path", "extract_pages",
                 "extract_pages_from_path", "extract_pages_with_images",
                 "extract_pages_with_images_from_path", "process_page", "process_pages",
                 "repair_pdf"]:
        assert name in _kordune.__all__


# ---------------------------------------------------------------- arguments

BAD_FLOW = LAParams(boxes_flow=2.0)
FLOW_ERROR = r"^boxes_flow should be None, or a number between -1 and \+1$"
# Page indices and counts: the argument named, and what it takes.
NEGATIVE_PAGE = (r"^argument 'page_numbers': a page index cannot be negative \(the first page "
                 r"is 0\), got -1$")
NEGATIVE_COUNT = (r"^argument 'maxpages': a page count cannot be negative \(0 reads every page\), "
                  r"got -1$")


def argument_cases(tmp):
    """(call, exception, message pattern): each call fails at its first bad argument."""
    missing = str(tmp / "missing.pdf")
    return [
        (lambda: extract_text(PDF, page_numbers="01"), TypeError,
         r"^argument 'page_numbers': a str cannot be taken as a list of page indices: pass a "
         r"list of ints, such as \[0, 2\]$"),
        (lambda: extract_text(PDF, page_numbers=[0, -1]), OverflowError, NEGATIVE_PAGE),
        (lambda: extract_text(PDF, page_numbers=[-2**64]), OverflowError,
         r"^argument 'page_numbers': a page index cannot be negative .*, got -18446744073709551616$"),
        (lambda: extract_text(PDF, page_numbers=["0"]), TypeError,
         r"^argument 'page_numbers': a page index must be an int, not 'str'$"),
        (lambda: extract_text(PDF, page_numbers=5), TypeError,
         r"^argument 'page_numbers': expected a sequence of 0-based page indices \(a list, a tuple "
         r"or a range\), not 'int'$"),
        (lambda: extract_text(PDF, maxpages=-1), OverflowError, NEGATIVE_COUNT),
        (lambda: extract_text(PDF, maxpages=2**64), OverflowError,
         r"^argument 'maxpages': a page count must be below 2\*\*64, got 18446744073709551616$"),
        (lambda: extract_text(PDF, maxpages=1.0), TypeError,
         r"^argument 'maxpages': a page count must be an int, not 'float'$"),
        (lambda: extract_text(PDF, caching=1), TypeError,
         r"^argument 'caching': expected bool, got 'int'$"),
        (lambda: extract_text(PDF, password=b"user"), TypeError,
         r"^argument 'password': expected str, got 'bytes'$"),
        (lambda: extract_text(PDF, laparams={}), TypeError,
         r"^argument 'laparams': expected LAParams or None, got 'dict'$"),
        (lambda: extract_text(PDF, laparams=LAParams.__new__(LAParams)), TypeError,
         r"^argument 'laparams': _kordune.LAParams object is not initialised$"),
        (lambda: extract_text("%PDF-1.7"), TypeError, r"^data must be a bytes-like object$"),
        (lambda: extract_pages(b"x", maxpages=-1), OverflowError, NEGATIVE_COUNT),
        (lambda: extract_pages_with_images(PDF, pathlib.Path(tmp)), TypeError,
         r"^argument 'output_dir': expected str, got 'PosixPath'$"),
        (lambda: extract_text_from_path(pathlib.Path(missing)), TypeError,
         r"^argument 'path': expected str, got 'PosixPath'$"),
        (lambda: extract_pages_from_path(b"/x.pdf"), TypeError, r"^argument 'path': "),
        (lambda: extract_pages_with_images_from_path(missing, 1), TypeError,
         r"^argument 'output_dir': "),
        # Binding: missing, surplus and unknown arguments.
        (lambda: extract_text(), TypeError,
         r"^extract_text\(\) missing 1 required positional argument: 'data'$"),
        (lambda: extract_pages_with_images(PDF), TypeError,
         r"^extract_pages_with_images\(\) missing 1 required positional argument: 'output_dir'$"),
        (lambda: extract_text(PDF, "", None, 0, True, None, 7), TypeError,
         r"^extract_text\(\) takes from 1 to 6 positional arguments but 7 were given$"),
        (lambda: extract_text(PDF, pages=[0]), TypeError,
         r"^extract_text\(\) got an unexpected keyword argument 'pages'$"),
        (lambda: _kordune.repair_pdf(12), TypeError,
         r"^expected bytes-like object, file-like object, or path-like$"),
        (lambda: _kordune.repair_pdf(io.StringIO("%PDF-1.7")), TypeError,
         r"^the file object is in text mode: open the file in binary mode \('rb'\)$"),
        # Conversion order: the selection before the input on the bytes road, and the layout
        # parameters' values before the input is read...
        (lambda: extract_text(12, page_numbers="0"), TypeError, r"^argument 'page_numbers'"),
        (lambda: extract_text(12, laparams=BAD_FLOW), ValueError, FLOW_ERROR),
        (lambda: extract_pages_with_images(12, str(tmp), laparams=BAD_FLOW), ValueError,
         FLOW_ERROR),
        # ...but only once the document is open on the path road: a missing file wins.
        (lambda: extract_text_from_path(missing, laparams=BAD_FLOW), ValueError,
         r"^Failed to open PDF: No such file or directory"),
        (lambda: extract_text_from_path(missing, caching=1), TypeError, r"^argument 'caching'"),
    ]


def test_argument_errors(tmp_path):
    for call, error, pattern in argument_cases(tmp_path):
        with pytest.raises(error, match=pattern):
            call()
    assert list(tmp_path.iterdir()) == []  # no image directory was created


def test_accepted_arguments():
    # Duplicates and numbers past the last page are ignored; the order is the document's.
    assert extract_text(PDF, page_numbers=[3, 0, 0, 99]) == expected_text([PAGES[0], PAGES[3]])
    assert extract_text(PDF, page_numbers=(1,)) == expected_text([PAGES[1]])
    assert extract_text(PDF, page_numbers=range(1, 3)) == expected_text(PAGES[1:3])
    assert extract_text(PDF, maxpages=2) == expected_text(PAGES[:2])
    assert extract_text(PDF, page_numbers=[3, 1], maxpages=1) == expected_text([PAGES[1]])
    assert extract_text(PDF, page_numbers=[]) == ""
    assert extract_pages(PDF, page_numbers=[]) == []
    # Past the last page of any document, however large: ignored as well.
    for huge in (2**63, 2**64, 2**200):
        assert extract_text(PDF, page_numbers=[huge, 1]) == expected_text([PAGES[1]])
        assert extract_text(PDF, page_numbers=[huge]) == ""
    assert extract_text(PDF, maxpages=2**64 - 1) == expected_text(PAGES)
    assert extract_text(PDF, caching=False) == extract_text(PDF) == expected_text(PAGES)
    assert extract_text(data=PDF, password="", page_numbers=None, maxpages=0, caching=True,
                        laparams=LAParams()) == expected_text(PAGES)
    numpy = pytest.importorskip("numpy")
    assert extract_text(PDF, caching=numpy.bool_(False)) == expected_text(PAGES)


# ---------------------------------------------------------------- errors and results

def test_error_texts(tmp_path, pdf_file):
    with pytest.raises(ValueError, match=r"^Failed to parse PDF: "):
        extract_text(b"this is no PDF at all")
    not_pdf = tmp_path / "not.pdf"
    not_pdf.write_bytes(b"this is no PDF at all")
    for function in (extract_text_from_path, extract_pages_from_path):
        with pytest.raises(ValueError, match=r"^Failed to parse PDF: "):
            function(str(not_pdf), laparams=BAD_FLOW)  # the document fails first
        with pytest.raises(ValueError, match=r"^Failed to open PDF: No such file or directory"):
            function(str(tmp_path / "missing.pdf"))
        with pytest.raises(ValueError, match=r"^Failed to mmap PDF: Is a directory"):
            function(str(tmp_path))
        with pytest.raises(ValueError, match=FLOW_ERROR):
            function(pdf_file, laparams=BAD_FLOW)  # only once the document is open


# The catalog and the page objects are lost: an info dictionary and a content stream remain.
NO_CATALOG = make_pdf({1: b"<< /Producer (lost) >>", 2: stream(text_content(["lost page"]))},
                      trailer=b"/Info 1 0 R")
# No catalog either, but a page object that the scan for pages finds.
ORPHAN_PAGE = make_pdf({
    1: b"<< /Type /Pages /Kids [2 0 R] /Count 1 >>",
    2: b"<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
       b"/Resources << /Font << /F1 4 0 R >> >> >>",
    3: stream(text_content(["orphan page"])),
    4: FONT,
}, trailer=b"")


def test_whole_document_calls_refuse_a_document_without_catalog(tmp_path):
    """No rule finds a catalog nor any page: the document opens and its objects stay readable,
    but every call over the whole document says what is missing instead of answering as if the
    document were empty. A catalog without pages is an empty document, not a failure, and page
    objects found without a catalog are still read."""
    path = tmp_path / "no-catalog.pdf"
    path.write_bytes(NO_CATALOG)
    doc = _kordune.PDFDocument(NO_CATALOG)
    assert doc.catalog == {}
    assert doc.getobj(1) == {"Producer": b"lost"}
    geometry = ((0.0, 0.0, 612.0, 792.0), (0.0, 0.0, 612.0, 792.0), 0.0, False)
    images = str(tmp_path / "images")
    calls = [
        ("extract text", lambda: extract_text(NO_CATALOG)),
        ("extract text", lambda: extract_text_from_path(str(path))),
        ("extract pages", lambda: extract_pages(NO_CATALOG)),
        ("extract pages", lambda: extract_pages_from_path(str(path))),
        ("extract pages", lambda: extract_pages_with_images(NO_CATALOG, images)),
        ("extract pages", lambda: extract_pages_with_images_from_path(str(path), images)),
        ("extract pages", lambda: _kordune.extract_pages_async(NO_CATALOG)),
        ("extract pages", lambda: _kordune.extract_pages_async_from_document(doc)),
        ("process pages", lambda: _kordune.process_pages(doc)),
        ("extract tables", lambda: _kordune.extract_tables_from_document(doc, [geometry])),
        ("extract tables",
         lambda: list(_kordune.extract_tables_stream_from_document(doc, [geometry]))),
    ]
    cause = re.escape(" (the cross-reference data names none; scanning the file found 2 objects,"
                      " no catalog among them)")
    for what, call in calls:
        with pytest.raises(ValueError, match=f"^Failed to {what}: no document catalog found{cause}$"):
            call()
    empty = pages_pdf([])
    assert extract_text(empty) == ""
    assert extract_pages(empty) == []
    assert _kordune.process_pages(_kordune.PDFDocument(empty)) == []
    assert _kordune.extract_tables_from_document(_kordune.PDFDocument(empty), []) == []
    assert extract_text(ORPHAN_PAGE) == "orphan page\n\n\f"
    assert len(_kordune.process_pages(_kordune.PDFDocument(ORPHAN_PAGE))) == 1


def test_missing_catalog_error_names_the_cause():
    """The error says whether the cross-reference data could be read, which /Root it names when
    that cannot be read and why, and how many objects scanning the file found, those in object
    streams included."""
    objstm = stream(b"7 0 8 3 (a) (b)", b"/Type /ObjStm /N 2 /First 8")
    tree = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [] /Count 0 >>"}
    wrong_first = make_objstm_pdf({}, tree, objstm_entries=b"/First 999")
    cases = [
        (make_pdf({1: b"<< /Producer (x) >>"}, trailer=b""), "names none", "1 object"),
        (make_pdf({1: b"<< /Producer (x) >>", 2: b"(y)"}, trailer=b"", xref=False),
         "is unusable", "2 objects"),
        (make_pdf({1: b"<< /Producer (x) >>", 5: objstm}, trailer=b"", xref=False),
         "is unusable", "4 objects"),
        (make_pdf({1: b"<< /Producer (x) >>"}, trailer=b"/Root 9 0 R"),
         "names /Root 9 0 R, which cannot be read: PDF object not found: 9", "1 object"),
    ]
    assert _kordune.PDFDocument(make_objstm_pdf({}, tree)).catalog["Type"].name == b"Catalog"
    for data, state, found in cases:
        with pytest.raises(ValueError) as info:
            extract_text(data)
        assert str(info.value) == (
            f"Failed to extract text: no document catalog found (the cross-reference data "
            f"{state}; scanning the file found {found}, no catalog among them)")
    # The object stream holding the catalog has a wrong /First.
    with pytest.raises(ValueError) as info:
        extract_text(wrong_first)
    assert re.fullmatch(
        re.escape("Failed to extract text: no document catalog found (the cross-reference data "
                  "names /Root 1 0 R, which cannot be read: object stream 3: PDF syntax error: "
                  "First 999 exceeds ObjStm data length ") +
        r"\d+" + re.escape("; scanning the file found 2 objects, no catalog among them)"),
        str(info.value)), str(info.value)


def drained(stream):
    """The pages of an async page stream."""
    async def collect():
        return [page async for page in stream]
    return asyncio.run(collect())


# Three pages declared, their objects lost: only the catalog and the page tree root are left.
LOST_PAGES = make_pdf({
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /Kids [7 0 R 8 0 R 9 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
})


def test_whole_document_calls_refuse_a_document_whose_pages_are_all_lost(tmp_path):
    """A document that declares pages none of which can be read is not an empty document: every
    call over the whole document says so, unless it names no declared page."""
    path = tmp_path / "lost-pages.pdf"
    path.write_bytes(LOST_PAGES)
    doc = _kordune.PDFDocument(LOST_PAGES)
    assert (doc.page_count(), doc.get_pages(), doc.page_mediaboxes()) == (0, [], [])
    images = str(tmp_path / "images")
    calls = [
        ("extract text", lambda **kw: extract_text(LOST_PAGES, **kw)),
        ("extract text", lambda **kw: extract_text_from_path(str(path), **kw)),
        ("extract pages", lambda **kw: extract_pages(LOST_PAGES, **kw)),
        ("extract pages", lambda **kw: extract_pages_from_path(str(path), **kw)),
        ("extract pages", lambda **kw: extract_pages_with_images(LOST_PAGES, images, **kw)),
        ("extract pages",
         lambda **kw: extract_pages_with_images_from_path(str(path), images, **kw)),
        ("extract pages", lambda **kw: drained(_kordune.extract_pages_async(LOST_PAGES, **kw))),
        ("extract pages",
         lambda **kw: drained(_kordune.extract_pages_async_from_document(doc, **kw))),
        ("extract tables",
         lambda **kw: list(_kordune.extract_tables_stream_from_document(doc, [], **kw))),
    ]
    cause = (r"/Count is 3 but 3 objects of the page tree cannot be read, the first 7: PDF "
             r"object not found: 7, and none of the file's 2 objects is a /Type /Page dictionary")
    for what, call in calls:
        for selection in ({}, {"page_numbers": [2, 5]}, {"maxpages": 1}):
            with pytest.raises(ValueError,
                               match=rf"^Failed to {what}: no page could be read \({cause}\)$"):
                call(**selection)
        # A selection that names no declared page is answered as for any document.
        for selection in ({"page_numbers": []}, {"page_numbers": [3, 7]}):
            assert call(**selection) in ("", []), (what, selection)
    for what, call in [("process pages", lambda: _kordune.process_pages(doc)),
                       ("extract tables", lambda: _kordune.extract_tables_from_document(doc, []))]:
        with pytest.raises(ValueError, match=rf"^Failed to {what}: no page could be read \("):
            call()


def test_bytes_without_pdf_header(tmp_path):
    # The opener finds the objects by scanning; the page roads open the bytes a second time and
    # check the header there.
    shifted = b"JUNK" + PDF
    assert extract_text(shifted) == expected_text(PAGES)
    assert len(extract_pages_with_images(shifted, str(tmp_path / "img"))) == len(PAGES)
    path = tmp_path / "shifted.pdf"
    path.write_bytes(shifted)
    assert extract_text_from_path(str(path)) == expected_text(PAGES)
    for call in (lambda: extract_pages(shifted), lambda: extract_pages_from_path(str(path))):
        with pytest.raises(ValueError,
                           match=r"^Failed to extract pages: PDF syntax error: Invalid PDF header$"):
            call()


def test_pages_results(pdf_file, tmp_path):
    pages = extract_pages(PDF)
    assert [type(p).__name__ for p in pages] == ["LTPage"] * len(PAGES)
    assert [p.pageid for p in pages] == [1, 2, 3, 4]
    assert [p.bbox for p in pages] == [(0.0, 0.0, 612.0, 792.0)] * 4
    assert [len(p) for p in pages] == [1, 1, 0, 1]  # one text box per page with text
    first = list(pages[0])[0]
    assert type(first).__name__ == "LTTextBoxHorizontal"
    assert first.get_text() == "zero\nfirst page\n"
    for other in (extract_pages_from_path(pdf_file),
                  extract_pages_with_images(PDF, str(tmp_path / "a")),
                  extract_pages_with_images_from_path(pdf_file, str(tmp_path / "b"))):
        assert [(p.pageid, p.bbox, len(p)) for p in other] == \
            [(p.pageid, p.bbox, len(p)) for p in pages]
        assert [[i.get_text() for i in p] for p in other] == [[i.get_text() for i in p]
                                                              for p in pages]
    selected = extract_pages(PDF, page_numbers=[3, 1])
    assert [p.pageid for p in selected] == [2, 4]
    # Without layout parameters the defaults apply: the text is grouped into boxes.
    assert [p.pageid for p in extract_pages(PDF, laparams=LAParams(boxes_flow=None))] == \
        [1, 2, 3, 4]


@pytest.mark.parametrize("name, password", encrypted_fixtures())
def test_encrypted_documents(tmp_path, name, password):
    path = ENCRYPTED / name
    data = path.read_bytes()
    assert extract_text(data, password) == "Secret text\n\n\f"
    assert extract_text_from_path(str(path), password=password) == "Secret text\n\n\f"
    # The page roads open the document again with the password that opened it.
    assert [p.pageid for p in extract_pages(data, password)] == [1]
    assert len(extract_pages_with_images_from_path(str(path), str(tmp_path), password)) == 1
    wrong = "not the password"
    for call in (lambda: extract_text(data, wrong), lambda: extract_pages(data, wrong),
                 lambda: extract_text_from_path(str(path), wrong),
                 lambda: extract_pages_with_images(data, str(tmp_path), wrong)):
        with pytest.raises(ValueError,
                           match=r"^Failed to parse PDF: encryption error: Incorrect password$"):
            call()
    if password:
        with pytest.raises(ValueError, match=r"^Failed to parse PDF: encryption error: "):
            extract_text(data)


OUT_OF_MEMORY_SCRIPT = """
import resource, sys
import _kordune as K
from extract_fixtures import text_pdf

small, large = text_pdf([["a few words"]]), text_pdf([["x" * 200] * 4000])
geometry = [((0.0, 0.0, 612.0, 792.0), (0.0, 0.0, 612.0, 792.0), 0.0, False)]
text = {"vertical_strategy": "text", "horizontal_strategy": "text"}
calls = {
    "process_page": lambda data: K.process_page(K.PDFDocument(data),
                                                K.PDFDocument(data).get_page(0), K.LAParams()),
    "extract_pages": K.extract_pages,
    "extract_text": K.extract_text,
    "extract_pages_with_images": lambda data: K.extract_pages_with_images(data, sys.argv[1]),
    "extract_tables_from_document": lambda data: K.extract_tables_from_document(
        K.PDFDocument(data), geometry, text),
}
for call in calls.values():
    call(small)  # everything a call needs once is in place before the limit
with open("/proc/self/status") as status:
    used = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (used + (64 << 20), resource.RLIM_INFINITY))
for name, call in calls.items():
    call(small)  # the limit leaves room for an ordinary page
    try:
        call(large)  # 800,000 characters on one page do not fit in it
        print(name, "succeeded")
    except Exception as error:
        print(name, type(error).__name__, error)
"""


def test_running_out_of_memory_on_a_page_reads_as_such(tmp_path):
    """A page that runs out of memory while it is laid out fails its call with the
    interpreter's own error, never with the device's "No result available" (or the table
    collector's "no result") that used to replace it. Run in a child under an address-space
    limit a little above what it uses."""
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    result = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY_SCRIPT, str(tmp_path)],
                            capture_output=True, text=True, env=env, cwd=HERE, timeout=120)
    assert result.returncode == 0, result.stderr
    message = "decode error: out of memory while processing the page"
    prefixes = {"process_page": "Failed to process page: ",
                "extract_pages": "Failed to extract pages: ",
                "extract_text": "Failed to extract text: ",
                "extract_pages_with_images": "Failed to extract pages: ",
                "extract_tables_from_document": "Failed to extract tables: "}
    assert result.stdout.splitlines() == [f"{name} ValueError {prefix}{message}"
                                          for name, prefix in prefixes.items()]


# ---------------------------------------------------------------- the same text every way

def documents():
    built = [("built", text_pdf(numbered_pages(30)))]
    return built + [(path.name, path.read_bytes()) for path in REAL_PDFS]


@pytest.mark.parametrize("name, data", documents())
def test_text_equals_the_engine_driver_for_every_input(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    reference = _kordune._testing.core_extract_text(str(path), threads=1)
    assert reference.count("\f") >= 1
    with open(path, "rb") as fp:
        from_file_object = extract_text(fp.read())
    inputs = {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview": memoryview(data),
        "writable memoryview": memoryview(bytearray(data)),
    }
    for kind, value in inputs.items():
        assert extract_text(value) == reference, kind
    assert from_file_object == reference
    assert extract_text_from_path(str(path)) == reference
    assert _kordune._testing.core_extract_text(str(path), threads=8) == reference


def test_text_is_the_same_with_one_cpu(tmp_path):
    """The worker count follows the CPU affinity: a process pinned to one CPU gives the same
    text as this one, which has them all."""
    files = []
    for name, data in documents():
        path = tmp_path / name
        path.write_bytes(data)
        files.append(str(path))
    script = textwrap.dedent("""
        import os, sys
        os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        import _kordune
        for path in sys.argv[1:]:
            with open(path + ".one", "w", encoding="utf-8", newline="") as out:
                out.write(_kordune.extract_text_from_path(path))
    """)
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    subprocess.run([sys.executable, "-c", script, *files], check=True, env=env, timeout=300)
    for path in files:
        with open(path + ".one", encoding="utf-8", newline="") as one:
            assert one.read() == extract_text_from_path(path), path


def test_file_object_read_and_path_give_the_same_pages(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(PDF)
    stream = io.BytesIO(PDF)
    a = [p.bbox for p in extract_pages(stream.read())]
    b = [p.bbox for p in extract_pages_from_path(str(path))]
    assert a == b and len(a) == len(PAGES)


# ---------------------------------------------------------------- repair_pdf

def test_repair_pdf_takes_bytes_paths_and_file_objects(tmp_path):
    inverted = PDF.replace(b"/MediaBox [0 0 612 792]", b"/MediaBox [612 792 0 0]")
    assert inverted != PDF
    path = tmp_path / "inverted.pdf"
    path.write_bytes(inverted)
    repair = _kordune.repair_pdf
    assert repair(inverted) == PDF
    assert repair(bytearray(inverted)) == PDF
    assert repair(memoryview(inverted)) == PDF
    assert repair(str(path)) == PDF
    assert repair(path) == PDF  # a path object, unlike the _from_path functions
    with open(path, "rb") as fp:
        fp.seek(0)
        assert repair(fp) == PDF
    assert type(repair(inverted)) is bytes
    # Nothing to repair: the same bytes.
    assert repair(b"no boxes in here") == b"no boxes in here"
    with pytest.raises(ValueError, match=r"^failed to read .*missing\.pdf: No such file or "
                                         r"directory$"):
        repair(str(tmp_path / "missing.pdf"))
    with pytest.raises(TypeError, match=r"^repair_pdf\(\) missing 1 required positional argument: 'data'"):
        repair()
