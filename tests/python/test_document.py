"""The PDFDocument class: opening, objects, cross-reference data, pages and labels."""
import gc
import inspect
import os
import pathlib
import subprocess
import sys
import threading
import zlib

import pytest

import _kordune
from _kordune import PDFDocument, PDFPage, PDFStream
from extract_fixtures import FONT, expected_text, text_content, text_pdf
from pdf_fixtures import flate_stream, make_pdf, pages_pdf, stream

ENCRYPTED = pathlib.Path(__file__).parent.parent / "data" / "encrypted"

SIMPLE = pages_pdf(
    [b"/Contents 5 0 R", b"/MediaBox [0 0 100 200]"],
    extra={
        5: flate_stream(b"BT ET"),
        6: b"<< /Title 7 0 R /Producer (kordune) /Trapped /False >>",
        7: b"(Referenced title)",
        8: b"[1 2.5 (s) null true]",
        9: b"<< /Type /Font /Self 9 0 R >>",
    },
)
SIMPLE = SIMPLE.replace(b"/Root 1 0 R", b"/Root 1 0 R /Info 6 0 R")


@pytest.fixture
def doc():
    return PDFDocument(SIMPLE)


@pytest.fixture
def simple_path(tmp_path):
    path = tmp_path / "simple.pdf"
    path.write_bytes(SIMPLE)
    return path


# Opening


@pytest.mark.parametrize(
    "make",
    [bytes, bytearray, lambda b: memoryview(b), lambda b: memoryview(bytearray(b)).toreadonly()],
    ids=["bytes", "bytearray", "memoryview", "readonly-view"],
)
def test_opens_any_bytes_like_input(make):
    assert PDFDocument(make(SIMPLE)).page_count() == 2


def test_opens_a_path_mapped_into_memory(simple_path):
    doc = PDFDocument.from_path(str(simple_path), caching=False)
    assert doc.page_count() == 2
    assert doc.getobj(7) == b"Referenced title"


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        (("not bytes",), {}, TypeError, "^data must be a bytes-like object$"),
        ((SIMPLE,), {"password": b"x"}, TypeError, "^argument 'password': "),
        ((SIMPLE,), {"caching": 1}, TypeError, "^argument 'caching': "),
        ((b"",), {}, ValueError, "^Failed to parse PDF: "),
        ((b"%PDF-1.4\nno objects at all\n" * 4,), {}, ValueError,
         "^Failed to parse PDF: no valid xref table found$"),
    ],
    ids=["data", "password", "caching", "empty", "no-objects"],
)
def test_bad_arguments_and_unreadable_data(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        PDFDocument(*args, **kwargs)


def test_from_path_errors(tmp_path):
    with pytest.raises(TypeError, match="^argument 'path': "):
        PDFDocument.from_path(tmp_path / "x.pdf")
    with pytest.raises(ValueError, match=r"^Failed to open PDF: No such file or directory"):
        PDFDocument.from_path(str(tmp_path / "missing.pdf"))
    with pytest.raises(ValueError, match=r"^Failed to mmap PDF: Is a directory"):
        PDFDocument.from_path(str(tmp_path))
    (tmp_path / "empty.pdf").write_bytes(b"")
    with pytest.raises(ValueError, match="^Failed to parse PDF: "):
        PDFDocument.from_path(str(tmp_path / "empty.pdf"))


def test_from_path_takes_names_that_are_not_utf8(tmp_path):
    name = os.fsdecode(b"caf\xe9.pdf")  # a surrogate-escaped str, as os.listdir gives it
    path = os.path.join(os.fsdecode(bytes(tmp_path)), name)
    with open(os.fsencode(path), "wb") as f:
        f.write(SIMPLE)
    assert PDFDocument.from_path(path).page_count() == 2


def read_manifest():
    fixtures, current = {}, None
    for line in (ENCRYPTED / "manifest.txt").read_text().splitlines():
        fields = line.split()
        if fields[0] == "fixture":
            current = fixtures.setdefault(fields[1], {})
        elif fields[0] in ("user_password", "owner_password"):
            current[fields[0]] = "" if fields[1] == "-" else bytes.fromhex(fields[1]).decode()
        elif fields[:4] == ["stream", "6", "0", "-"]:
            current["content"] = bytes.fromhex(fields[5])
        elif fields[0] == "string":
            current["title"] = bytes.fromhex(fields[4])
    return fixtures


MANIFEST = read_manifest()


@pytest.mark.parametrize("name", sorted(MANIFEST))
@pytest.mark.parametrize("who", ["user_password", "owner_password"])
def test_encrypted_fixtures_open_with_either_password(name, who):
    fixture = MANIFEST[name]
    doc = PDFDocument.from_path(str(ENCRYPTED / name), fixture[who])
    assert doc.info[0]["Title"] == fixture["title"]
    content = doc.getobj(6)
    assert isinstance(content, PDFStream)
    assert content.get_data() == fixture["content"]
    assert doc.get_page(0).attrs["Resources"]["Font"]["F1"]["BaseFont"] == "Helvetica"


@pytest.mark.parametrize("name", sorted(n for n, f in MANIFEST.items() if f["user_password"]))
@pytest.mark.parametrize("password", ["", "wrong"])
def test_encrypted_fixtures_refuse_other_passwords(name, password):
    data = (ENCRYPTED / name).read_bytes()
    with pytest.raises(ValueError, match="^Failed to parse PDF: encryption error: "):
        PDFDocument(data, password)


# Objects


def test_getobj_converts_with_pdfminer_names_and_unresolved_references(doc):
    from pdfminer.pdftypes import PDFObjRef
    from pdfminer.psparser import PSLiteral

    font = doc.getobj(9)
    assert font["Type"] == PSLiteral(b"Font")
    assert isinstance(font["Self"], PDFObjRef)
    assert font["Self"].doc is doc and font["Self"].objid == 9
    assert doc.getobj(8) == [1, 2.5, b"s", None, True]
    stream_obj = doc.getobj(5)
    assert isinstance(stream_obj, PDFStream) and stream_obj.get_data() == b"BT ET"


@pytest.mark.parametrize("caching", [True, False])
def test_getobj_returns_the_same_object_again(caching):
    doc = PDFDocument(SIMPLE, caching=caching)
    assert doc.getobj(9) is doc.getobj(9)


def test_threads_asking_for_one_object_get_the_same_value():
    refs = b" ".join(b"%d 0 R" % n for n in range(20, 420))
    doc = PDFDocument(make_pdf({1: b"<< /Type /Catalog >>", 2: b"[%s]" % refs}))
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # switch threads in the middle of the conversion
    try:
        barrier = threading.Barrier(8)
        results = []

        def read():
            barrier.wait()
            results.append(doc.getobj(2))

        threads = [threading.Thread(target=read) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(interval)
    assert len(results) == 8 and all(r is results[0] for r in results)
    assert [r.objid for r in results[0]] == list(range(20, 420))
    assert doc.getobj(2) is results[0]


@pytest.mark.parametrize(
    "objid, error, message",
    [
        (0, ValueError, "^Failed to resolve object: PDF object not found: 0$"),
        (77, ValueError, "^Failed to resolve object: PDF object not found: 77$"),
        (-1, OverflowError, None),
        (2**32, OverflowError, None),
        ("1", TypeError, "^argument 'objid': "),
    ],
)
def test_getobj_errors(doc, objid, error, message):
    with pytest.raises(error, match=message):
        doc.getobj(objid)


def test_without_pdfminer_names_fail_but_plain_values_convert(doc, without_pdfminer):
    assert doc.getobj(8) == [1, 2.5, b"s", None, True]
    with pytest.raises(ImportError):
        doc.getobj(9)
    with pytest.raises(ImportError):
        doc.catalog


def test_document_holding_its_own_references_is_collected():
    data = bytearray(SIMPLE)
    view = memoryview(data).toreadonly()  # shared in place: `data` stays exported while in use
    doc = PDFDocument(view)
    doc.getobj(9)  # caches a value whose reference points back at `doc`
    del doc, view
    gc.collect()
    data.append(0)  # a BufferError here would mean the document was never freed


# Document-level values


def test_info_resolves_references_and_catalog_keeps_them(doc):
    from pdfminer.pdftypes import PDFObjRef
    from pdfminer.psparser import PSLiteral

    assert doc.info == [
        {"Title": b"Referenced title", "Producer": b"kordune", "Trapped": PSLiteral(b"False")}
    ]
    catalog = doc.catalog
    assert catalog["Type"] == PSLiteral(b"Catalog")
    assert isinstance(catalog["Pages"], PDFObjRef) and catalog["Pages"].doc is doc


def test_info_named_by_many_sections_is_one_value():
    from pdfminer.psparser import PSLiteral

    # Updates that add nothing but a section whose trailer names the same /Info again.
    data = bytearray(SIMPLE)
    prev = int(data[data.rindex(b"startxref") + 10:].split()[0])
    del data[data.rindex(b"startxref"):]
    for _ in range(20):
        at = len(data)
        data += b"xref\n0 0\ntrailer\n<< /Size 10 /Root 1 0 R /Info 6 0 R /Prev %d >>\n" % prev
        prev = at
    data += b"startxref\n%d\n%%%%EOF\n" % prev
    info = PDFDocument(bytes(data)).info
    assert len(info) == 21
    assert info[0] == {"Title": b"Referenced title", "Producer": b"kordune",
                       "Trapped": PSLiteral(b"False")}
    assert all(entry is info[0] for entry in info)


def test_cross_reference_data(doc):
    (trailer,) = doc.xrefs
    assert trailer["Size"] == 10 and trailer["Root"].objid == 1
    assert doc.xref_objids == [list(range(1, 10))]
    assert doc.xref_fallbacks == [False]


def test_damaged_file_reports_its_scanned_section():
    doc = PDFDocument(make_pdf({1: b"<< /Type /Catalog >>", 2: b"(x)"}, xref=False))
    assert doc.xref_fallbacks == [True]
    assert doc.xrefs[0]["Root"].objid == 1
    assert doc.xref_objids == [[1, 2]]


def text_objects(pages, extra=None):
    """The objects of text_pdf(pages), with `extra` added."""
    font = 3 + len(pages)
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", font: FONT}
    kids = []
    for i, lines in enumerate(pages):
        objects[3 + i] = (b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R"
                          b" /Resources << /Font << /F1 %d 0 R >> >> >>" % (font + 1 + i, font))
        objects[font + 1 + i] = stream(text_content(lines))
        kids.append(b"%d 0 R" % (3 + i))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>" % (
        b" ".join(kids), len(pages))
    objects.update(extra or {})
    return objects


# Object 50 holds a number: an /Encrypt that is no dictionary describes no encryption.
@pytest.mark.parametrize("encrypt", [b"/Encrypt null", b"/Encrypt 99 0 R", b"/Encrypt 50 0 R",
                                     b"/Encrypt 12", b"/Encrypt /None", b"/Encrypt [1 2]"])
@pytest.mark.parametrize("xref", [True, False])
def test_encrypt_that_is_no_dictionary_or_names_no_object_is_no_encryption(encrypt, xref):
    pages = [["plain text page"]]
    data = make_pdf(text_objects(pages, {50: b"12"}), trailer=b"/Root 1 0 R " + encrypt, xref=xref)
    assert PDFDocument(data).page_count() == 1
    assert _kordune.extract_text(data) == expected_text(pages)


@pytest.mark.parametrize("xref", [True, False])
def test_an_attached_pdf_does_not_stand_in_for_its_host(xref):
    guest = make_pdf(text_objects([["guest statement"]]))
    host_pages = [["host page one"], ["host page two"]]
    attachment = stream(guest, b"/Type /EmbeddedFile")
    data = make_pdf(text_objects(host_pages, {30: attachment}), xref=xref)
    assert PDFDocument(data).page_count() == 2
    assert _kordune.extract_text(data) == expected_text(host_pages)


# Pages


def test_pages_by_index_and_in_order(doc):
    pages = doc.get_pages()
    assert [p.pageid for p in pages] == [3, 4]
    first = doc.get_page(0)
    assert isinstance(first, PDFPage) and first.pageid == 3
    assert first is not doc.get_page(0)
    assert doc.get_page(1).mediabox == (0.0, 0.0, 100.0, 200.0)


def test_page_index_past_the_end(doc):
    with pytest.raises(ValueError, match="^Failed to get page 2: invalid argument: page index out of range$"):
        doc.get_page(2)
    with pytest.raises(OverflowError):
        doc.get_page(-1)


LETTER = (0.0, 0.0, 612.0, 792.0)


def test_pages_without_a_usable_media_box_are_built():
    # Neither page nor tree has a usable box: US Letter, instead of failing the whole document.
    doc = PDFDocument(pages_pdf([b"", b"/MediaBox 9 0 R"], pages_entries=b""))
    pages = doc.get_pages()
    assert [page.mediabox for page in pages] == [LETTER, LETTER]
    assert repr(pages[1]) == "PDFPage(pageid=4, mediabox=Some((0.0, 0.0, 612.0, 792.0)), rotate=0)"
    assert doc.page_mediaboxes() == [LETTER, LETTER]
    assert doc.get_page(1).mediabox == LETTER
    # An unusable box of the page's own gives way to the nearest usable one up the tree.
    doc = PDFDocument(pages_pdf([b"/MediaBox [0 0 /X 1]", b"/MediaBox [1 1 2 2]"],
                                pages_entries=b"/MediaBox [0 0 50 60]"))
    assert [page.mediabox for page in doc.get_pages()] == [(0.0, 0.0, 50.0, 60.0),
                                                           (1.0, 1.0, 2.0, 2.0)]
    assert doc.page_mediaboxes() == [(0.0, 0.0, 50.0, 60.0), (1.0, 1.0, 2.0, 2.0)]


@pytest.mark.parametrize("count", [False, 0, 1, 3, 5, 100000])
def test_page_count_is_the_pages_every_call_reads(count):
    """Whatever /Count says, the page count, the page list, the media boxes, the pages by index
    and the text see the same three pages."""
    data = pages_pdf([b"/MediaBox [0 0 1 1]", b"/MediaBox [0 0 2 2]", b"/MediaBox [0 0 3 3]"],
                     count=count)
    doc = PDFDocument(data)
    assert doc.page_count() == 3
    assert [page.pageid for page in doc.get_pages()] == [3, 4, 5]
    assert doc.page_mediaboxes() == [(0.0, 0.0, 1.0, 1.0), (0.0, 0.0, 2.0, 2.0),
                                     (0.0, 0.0, 3.0, 3.0)]
    assert [doc.get_page(i).pageid for i in range(3)] == [3, 4, 5]
    with pytest.raises(ValueError, match="^Failed to get page 3: invalid argument: page index"):
        doc.get_page(3)
    assert _kordune.extract_text(data) == "\f" * 3
    assert len(_kordune.process_pages(doc)) == 3


LINES = ["every word", "of the page"]
CONTENT = zlib.compress(text_content(LINES))


@pytest.mark.parametrize("length", [
    b"%d" % len(CONTENT),
    b"%d" % (len(CONTENT) // 2),
    b"9 0 R",
    b"%d" % (len(CONTENT) + 40),
], ids=["sound", "too short", "indirect too short", "too long"])
def test_content_stream_keeps_its_text_whatever_its_length(length):
    data = pages_pdf([b"/Contents 5 0 R"], pages_entries=(
        b"/MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >>"), extra={
            4: FONT,
            5: b"<< /Length %s /Filter /FlateDecode >>\nstream\n%s\nendstream" % (length, CONTENT),
            9: b"%d" % (len(CONTENT) // 2),
        })
    assert _kordune.extract_text(data) == expected_text([LINES])


def test_mediaboxes_apply_inheritance(doc):
    assert doc.page_mediaboxes() == [(0.0, 0.0, 612.0, 792.0), (0.0, 0.0, 100.0, 200.0)]


LABELS = b"/PageLabels << /Nums [0 << /S /r >> 2 << /P (A-) /S /D /St 5 >>] >>"


def test_page_labels():
    doc = PDFDocument(pages_pdf([b""] * 4, catalog=LABELS))
    assert doc.get_page_labels() == ["i", "ii", "A-5", "A-6"]
    assert [p.label for p in doc.get_pages()] == ["i", "ii", "A-5", "A-6"]
    with pytest.raises(ValueError, match="^Failed to get page labels: document has no page labels$"):
        PDFDocument(SIMPLE).get_page_labels()


@pytest.mark.parametrize("count", [4, 1, False, 9, 2_000_000_000])
def test_labels_follow_the_page_list_whatever_the_count(count):
    # One label per page the tree holds: a /Count too small, missing or too large (two billion
    # labels would take tens of gigabytes) changes nothing.
    doc = PDFDocument(pages_pdf([b""] * 4, catalog=LABELS, count=count))
    expected = ["i", "ii", "A-5", "A-6"]
    assert doc.page_count() == 4
    assert doc.get_page_labels() == expected
    assert [page.label for page in doc.get_pages()] == expected
    assert [doc.get_page(i).label for i in range(4)] == expected


SHRINK_SCRIPT = """
import os, sys, _kordune
path = sys.argv[1]
doc = _kordune.PDFDocument.from_path(path)
with open(path, "r+b") as f:
    f.truncate(0)
try:
    values = [doc.getobj(7), doc.get_pages(), doc.page_mediaboxes()]
except ValueError as error:
    values = error
print("survived", type(values).__name__)
"""


def test_mapped_file_that_shrinks_does_not_kill_the_process(tmp_path):
    # Large enough that the objects read after truncation lie on pages never touched before.
    filler = {10 + i: b"(%s)" % (b"x" * 4000) for i in range(8)}
    data = pages_pdf([b""], extra={7: b"(late)", **filler})
    path = tmp_path / "shrinking.pdf"
    path.write_bytes(data)
    result = subprocess.run(
        [sys.executable, "-c", SHRINK_SCRIPT, str(path)],
        capture_output=True, text=True, env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)},
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("survived")


CHANGED_FILE_SCRIPT = """
import sys
import _kordune as K
from extract_fixtures import text_pdf

path, other = sys.argv[1:3]
doc, steady = K.PDFDocument.from_path(path), K.PDFDocument.from_path(other)
page = doc.get_page(0)
with open(path, "r+b") as f:
    f.truncate(0)
geometry = ((0.0, 0.0, 612.0, 792.0), (0.0, 0.0, 612.0, 792.0), 0.0, False)
calls = {
    "getobj": lambda: doc.getobj(9),
    "get_pages": doc.get_pages,
    "page_mediaboxes": doc.page_mediaboxes,
    "process_page": lambda: K.process_page(doc, page),
    "process_pages": lambda: K.process_pages(doc),
    "extract_tables_from_document": lambda: K.extract_tables_from_document(doc, [geometry] * 6),
    "_extract_tables_core": lambda: K._extract_tables_core(doc, 0, geometry[0], geometry[1]),
    "extract_tables_stream_from_document":
        lambda: list(K.extract_tables_stream_from_document(doc, [geometry] * 6)),
    "extract_pages_async_from_document": lambda: K.extract_pages_async_from_document(doc),
}
for name, call in calls.items():
    try:
        call()
        print(name, "succeeded")
    except ValueError as error:
        print(name, error)
print("another map", len(K.process_pages(steady)))
"""


def test_a_mapped_file_that_shrinks_fails_every_later_call(tmp_path):
    """Once a read finds the file of a from_path document shorter than it was, every call over
    that document fails with the io error under its own prefix, instead of handing on the zeros
    read in place of the vanished part as if they were the file. Another document over another
    map of the same bytes is not affected. In a child: the file's pages vanish under the map."""
    data = text_pdf([[f"page {i}", "x" * 3000] for i in range(6)])
    (tmp_path / "a.pdf").write_bytes(data)
    (tmp_path / "b.pdf").write_bytes(data)
    result = subprocess.run(
        [sys.executable, "-c", CHANGED_FILE_SCRIPT, str(tmp_path / "a.pdf"),
         str(tmp_path / "b.pdf")], capture_output=True, text=True, cwd=pathlib.Path(__file__).parent,
        env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}, timeout=60)
    assert result.returncode == 0, result.stderr
    changed = "io error: the file changed while it was read"
    prefixes = {
        "getobj": "Failed to resolve object: ",
        "get_pages": "Failed to get page 0: ",
        "page_mediaboxes": "Failed to get mediaboxes: ",
        "process_page": "Failed to process page: ",
        "process_pages": "Failed to process pages: ",
        "extract_tables_from_document": "Failed to extract tables: ",
        "_extract_tables_core": "Failed to extract tables: ",
        "extract_tables_stream_from_document": "Failed to extract tables: ",
        "extract_pages_async_from_document": "Failed to extract pages: ",
    }
    assert result.stdout.splitlines() == [f"{name} {prefix}{changed}"
                                          for name, prefix in prefixes.items()] + ["another map 6"]


SHRUNK_FIRST_CALL_SCRIPT = """
import sys
import _kordune as K

path = sys.argv[1]
calls = {
    "page_count": lambda doc: doc.page_count(),
    "page_mediaboxes": lambda doc: doc.page_mediaboxes(),
    "get_page": lambda doc: doc.get_page(0),
    "get_page_labels": lambda doc: doc.get_page_labels(),
    "info": lambda doc: doc.info,
}
docs = {name: K.PDFDocument.from_path(path) for name in calls}
with open(path, "r+b") as f:
    f.truncate(0)
for name, call in calls.items():
    try:
        print(name, "succeeded", call(docs[name]))
    except ValueError as error:
        print(name, error)
"""


def test_the_first_call_that_finds_the_file_shrunk_fails(tmp_path):
    """Calls that answer unreadable objects with a default (no count, no boxes, no labels, None
    for a value) do not give that default as the answer when the reason was a file that shrank
    under the map: they fail as get_pages does. Each call is the first over its own map."""
    path = tmp_path / "doc.pdf"
    data = pages_pdf([b""] * 3, catalog=LABELS, extra={6: b"<< /Title 7 0 R >>", 7: b"(Title)"})
    path.write_bytes(data.replace(b"/Root 1 0 R", b"/Root 1 0 R /Info 6 0 R"))
    result = subprocess.run(
        [sys.executable, "-c", SHRUNK_FIRST_CALL_SCRIPT, str(path)], capture_output=True,
        text=True, env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}, timeout=60)
    assert result.returncode == 0, result.stderr
    changed = "io error: the file changed while it was read"
    assert result.stdout.splitlines() == [
        f"page_count Failed to get page count: {changed}",
        f"page_mediaboxes Failed to get mediaboxes: {changed}",
        f"get_page Failed to get page 0: {changed}",
        f"get_page_labels Failed to get page labels: {changed}",
        f"info Failed to get info: {changed}",
    ]


# Signatures and docstrings


@pytest.mark.parametrize(
    "member, signature",
    [
        (PDFDocument, "(data, password='', caching=True)"),
        (PDFDocument.from_path, "(path, password='', caching=True)"),
        (PDFDocument.getobj, "(self, objid)"),
        (PDFDocument.get_page, "(self, index)"),
        (PDFDocument.get_pages, "(self)"),
        (PDFDocument.page_count, "(self)"),
        (PDFDocument.get_page_labels, "(self)"),
        (PDFDocument.page_mediaboxes, "(self)"),
        (PDFDocument(SIMPLE).getobj, "(objid)"),
    ],
)
def test_signatures(member, signature):
    assert str(inspect.signature(member)) == signature


def test_docstrings():
    assert PDFDocument.__doc__ == (
        "PDF Document - main entry point for PDF parsing.\n\n"
        "Creates a document from PDF bytes and provides access to pages."
    )
    assert PDFDocument.from_path.__doc__.splitlines()[-2:] == [
        "Raises:", "    ValueError: If the PDF cannot be parsed"]
    assert PDFDocument.getobj.__doc__ == "Resolve an indirect object by ID."
    assert PDFDocument.xref_fallbacks.__doc__ == "Get fallback flags for each xref table."
    assert PDFDocument.info.__doc__.startswith("Get document info dictionaries.\n\nReturns:\n    ")
    # It says what get_pages returns: a list, built whole.
    assert PDFDocument.get_pages.__doc__ == (
        "Get the pages of the document, all read before the list is returned.\n\n"
        "Returns:\n    List of PDFPage objects")
    assert isinstance(PDFDocument(pages_pdf([b""])).get_pages(), list)
