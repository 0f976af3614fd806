"""The README's Python examples and the facts its guide states, checked against the module,
so that the README cannot drift from it.

Convention: every ```python block of README.md is a complete script that reads "report.pdf"
from the current folder. Each block runs as __main__ in a fresh folder holding the sample report
of guide_fixtures (a page of text, a page with a ruled table, a page of images); what it prints
and writes is then checked by the check registered under the heading the block stands under."""
import collections
import concurrent.futures
import io
import multiprocessing
import os
import pathlib
import pickle
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import _kordune
import guide_fixtures as G
from extract_fixtures import ENCRYPTED
from pdf_fixtures import make_pdf, pages_pdf, stream

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_blocks():
    """(heading above the block, line number of its first line, code) per python block."""
    blocks = []
    heading, fence, code = None, None, []
    for number, line in enumerate(README.read_text(encoding="utf-8").splitlines(), start=1):
        if fence is None and line.startswith("```"):
            fence, code = (number + 1 if line == "```python" else 0), []
        elif fence is not None and line == "```":
            if fence:
                blocks.append((heading, fence, "\n".join(code) + "\n"))
            fence = None
        elif fence is not None:
            code.append(line)
        elif line.startswith("#"):
            heading = line.lstrip("#").strip()
    return blocks


BLOCKS = python_blocks()


@pytest.fixture
def folder(tmp_path, monkeypatch):
    (tmp_path / "report.pdf").write_bytes(G.report_pdf())
    monkeypatch.chdir(tmp_path)
    return tmp_path


def run_block(first_line, code):
    """Runs one block as a script; tracebacks point at README.md's own lines."""
    namespace = {"__name__": "__main__"}
    exec(compile("\n" * (first_line - 1) + code, str(README), "exec"), namespace)
    return namespace


def page_lengths():
    return [len(page) for page in _kordune.extract_pages(G.report_pdf())]


# ---------------------------------------------------------------- what each example must do

def check_quick_start(namespace, folder, out, rerun):
    assert namespace["text"].count("\f") == 2
    assert namespace["text"].startswith(G.HEADING)
    assert [page.pageid for page in namespace["pages"]] == [1, 2, 3]
    assert sorted(p.name for p in (folder / "images").iterdir()) == sorted(
        name for _, _, _, name in G.IMAGES)


def check_text(namespace, folder, out, rerun):
    index = namespace["index"]
    assert sorted(index) == [1, 2, 3]
    assert index[1].startswith(G.HEADING + "\n") and all(line in index[1] for line in G.BODY)
    assert index[2].startswith(G.CAPTION + "\n")
    assert all(cell in index[2] for row in G.TABLE for cell in row)
    assert index[3].startswith(G.FIGURES + "\n")
    assert out == f"page 1: {G.HEADING}\npage 3: {G.FIGURES}\n"


def check_tables(namespace, folder, out, rerun):
    assert sorted(p.name for p in folder.glob("*.csv")) == ["page2-table1.csv"]
    assert (folder / "page2-table1.csv").read_text().splitlines() == [
        ",".join(row) for row in G.TABLE]


def check_images(namespace, folder, out, rerun):
    written = {p.name: p.read_bytes() for p in (folder / "images").iterdir()}
    assert sorted(written) == sorted(name for _, _, _, name in G.IMAGES)
    assert written["Photo_1.jpg"] == G.JPEG
    assert written["Chart_2.bmp"][:2] == b"BM"
    assert written["Logo_3.bin"] == G.LOGO
    assert out.splitlines() == ["3 Photo (2, 2) -> Photo_1.jpg JPEG",
                                "3 Chart (4, 2) -> Chart_2.bmp BMP",
                                "3 Logo (2, 2) -> Logo_3.bin raw samples"]


def check_async(namespace, folder, out, rerun):
    first, second, third = [(i + 1, n) for i, n in enumerate(page_lengths())]
    assert out.splitlines() == [str([first, second]), str([first, second, third]), "1"]


def check_lines(namespace, folder, out, rerun):
    lines = out.splitlines()
    assert lines[0] == f"1 (72.0, 58.5) [('Helvetica-Bold', 18.0)] {G.HEADING + chr(10)!r}"
    assert f"2 (76.0, 98.5) [('Helvetica', 10.0)] 'Region\\n'" in lines
    # A line per heading, body line and table cell.
    assert len(lines) == 1 + len(G.BODY) + 1 + sum(map(len, G.TABLE)) + 1
    # Text a form XObject draws: the layout leaves it loose, and the text glued; the example
    # makes its lines, words apart.
    form = G.form_text_pdf()
    glued = G.FORM_LINES[0] + G.FORM_LINES[1].replace(" ", "") + "\f"
    for laparams in (None, _kordune.LAParams(all_texts=True)):
        assert _kordune.extract_text(form, laparams=laparams) == glued
    (folder / "report.pdf").write_bytes(form)
    assert [line.split("] ", 1)[1] for line in rerun().splitlines()] == [
        repr(text + "\n") for text in G.FORM_LINES]


def text_area(pages, page_index):
    """The box around every character of a page of the unrotated report, from its layout."""
    boxes = []

    def walk(item):
        for child in item:
            if isinstance(child, _kordune.LTChar):
                boxes.append(child.bbox)
            elif isinstance(child, (_kordune.LTTextBoxHorizontal, _kordune.LTTextLineHorizontal,
                                    _kordune.LTFigure)):
                walk(child)

    walk(pages[page_index])
    return tuple(round(f(b[i] for b in boxes), 1)
                 for f, i in ((min, 0), (min, 1), (max, 2), (max, 3)))


def check_documents(namespace, folder, out, rerun):
    pages = _kordune.extract_pages(G.report_pdf())
    upright = out.splitlines()
    assert upright[0] == f"3 pages, labelled {G.LABELS}"
    for index, label in enumerate(G.LABELS):
        assert upright[1 + index] == (
            f"page {index + 1} ({label}): rotate 0, media box (0.0, 0.0, 612.0, 792.0),"
            f" layout 612 x 792, text within {text_area(pages, index)}")
    # Turned pages: the layout is turned with them, and the way back finds the same places.
    for rotate in (90, 180, 270):
        (folder / "report.pdf").write_bytes(G.report_pdf(rotate=rotate))
        turned = rerun().splitlines()
        size = "792 x 612" if rotate in (90, 270) else "612 x 792"
        assert turned[0] == upright[0]
        for before, after in zip(upright[1:], turned[1:], strict=True):
            assert after == before.replace("rotate 0", f"rotate {rotate}").replace(
                "layout 612 x 792", f"layout {size}")
    assert [page.rotate for page in _kordune.extract_pages(G.report_pdf(rotate=90))] == [0.0] * 3


def check_renderings(namespace, folder, out, rerun):
    html = (folder / "report.html").read_text(encoding="utf-8")
    assert html.startswith("<html>") and G.HEADING in html and G.FIGURES in html
    for name in ("report.hocr", "report.xml"):
        root = ET.fromstring((folder / name).read_bytes())  # parses
        assert G.HEADING.split()[0] in "".join(root.itertext()).replace("\n", "")
    assert (folder / "report.txt").read_text(encoding="utf-8") == _kordune.extract_text(
        G.report_pdf())


def prepare_concurrency(folder):
    (folder / "archive").mkdir()
    (folder / "archive" / "2023.pdf").write_bytes(G.report_pdf(rotate=90))
    (folder / "archive" / "2024.pdf").write_bytes(G.report_pdf())


def check_concurrency(namespace, folder, out, rerun):
    words = len(_kordune.extract_text(G.report_pdf()).split())
    rotated_words = len(_kordune.extract_text(G.report_pdf(rotate=90)).split())
    assert out.splitlines() == [
        f"{os.path.join('archive', '2023.pdf')}: 3 pages, {rotated_words} words",
        f"{os.path.join('archive', '2024.pdf')}: 3 pages, {words} words",
        f"report.pdf: 3 pages, {words} words"]


def check_fork(namespace, folder, out, rerun):
    assert out.splitlines() == ["the child read 3 pages", "its status: 0"]


CHECKS = {
    "Ctrl-C, forks and exit": check_fork,
    "Documents and pages": check_documents,
    "HTML, hOCR, XML and text renderings": check_renderings,
    "Threads, processes and asyncio": check_concurrency,
    "Quick start": check_quick_start,
    "Text of each page": check_text,
    "Tables of one page": check_tables,
    "Images to a folder": check_images,
    "Pages in an asyncio program": check_async,
    "Lines with their boxes and fonts": check_lines,
}


# What a block needs in its folder besides the report.
PREPARE = {"Threads, processes and asyncio": prepare_concurrency}


# ------------------------------------------------ the same examples on documents of other shapes

def check_any_quick_start(namespace, folder, out, count):
    assert namespace["text"].count("\f") == min(count, 2)
    assert [page.pageid for page in namespace["pages"]] == list(range(1, count + 1))


def check_any_documents(namespace, folder, out, count):
    lines = out.splitlines()
    assert lines[0].startswith(f"{count} pages, labelled ") and len(lines) == 1 + count
    empty = {i for i, text in enumerate(_kordune.extract_text_from_path("report.pdf").split(
        "\f")[:-1]) if not text.strip()}
    for index, line in enumerate(lines[1:]):
        assert line.startswith(f"page {index + 1} (")
        assert line.endswith("text within None") == (index in empty)


def check_any_text(namespace, folder, out, count):
    assert sorted(namespace["index"]) == list(range(1, count + 1))
    assert [line.split(":")[0] for line in out.splitlines()] == [
        f"page {i + 1}" for i in (0, 2) if i < count]


def check_any_tables(namespace, folder, out, count):
    assert all(p.name.startswith("page2-table") for p in folder.glob("*.csv"))


def check_any_images(namespace, folder, out, count):
    exported = [line for line in out.splitlines() if not line.endswith("not exported")]
    assert len(exported) == len(list((folder / "images").iterdir()))


def check_any_async(namespace, folder, out, count):
    first = [(i + 1, len(page)) for i, page in
             enumerate(_kordune.extract_pages_from_path("report.pdf", maxpages=2))]
    assert out.splitlines()[0] == str(first)
    assert out.splitlines()[-1] == ("1" if count else "no page")


def check_any_lines(namespace, folder, out, count):
    assert {int(line.split(" ", 1)[0]) for line in out.splitlines()} <= set(range(1, count + 1))


def check_any_renderings(namespace, folder, out, count):
    for name in ("report.hocr", "report.xml"):
        ET.fromstring((folder / name).read_bytes())  # parses
    assert (folder / "report.txt").read_text(encoding="utf-8") == (
        _kordune.extract_text_from_path("report.pdf"))


def check_any_concurrency(namespace, folder, out, count):
    assert out.splitlines()[-1].startswith(f"report.pdf: {count} pages, ")


def check_any_fork(namespace, folder, out, count):
    assert out.splitlines() == [f"the child read {count} pages", "its status: 0"]


CHECKS_ON_ANY_DOCUMENT = {
    "Ctrl-C, forks and exit": check_any_fork,
    "Documents and pages": check_any_documents,
    "HTML, hOCR, XML and text renderings": check_any_renderings,
    "Threads, processes and asyncio": check_any_concurrency,
    "Quick start": check_any_quick_start,
    "Text of each page": check_any_text,
    "Tables of one page": check_any_tables,
    "Images to a folder": check_any_images,
    "Pages in an asyncio program": check_any_async,
    "Lines with their boxes and fonts": check_any_lines,
}

DEBIAN_PDFS = [pathlib.Path(p) for p in (
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/camlidl/camlidl-1.04.doc.pdf")]


def empty_page_pdf():
    return pages_pdf([b""])


def no_pages_pdf(tmp_path):
    """What `qpdf --empty` writes, where qpdf is installed: a catalog and a page tree without
    pages; else the same shape written here."""
    if shutil.which("qpdf"):
        subprocess.run(["qpdf", "--empty", str(tmp_path / "empty.pdf")], check=True, timeout=60)
        return (tmp_path / "empty.pdf").read_bytes()
    return pages_pdf([])


def first_half(data):
    """A copy cut to half its size, as an interrupted download leaves it."""
    return data[:len(data) // 2]


# Other documents: the Debian PDFs (whole, and cut to half their size), the report cut to
# half its size, a document with no pages and one whose one page is empty.
OTHER_DOCUMENTS = [*DEBIAN_PDFS, *((path, "half") for path in DEBIAN_PDFS), "half report",
                   "no pages", "empty page"]


@pytest.mark.parametrize("document", OTHER_DOCUMENTS,
                         ids=[*(p.name for p in DEBIAN_PDFS),
                              *(f"half-{p.name}" for p in DEBIAN_PDFS), "half-report",
                              "no-pages", "empty-page"])
def test_readme_examples_on_other_documents(document, tmp_path, monkeypatch, capsys):
    """Every example runs as printed, with no traceback, on the Debian PDFs scripts/run.sh
    reads, on copies cut to half their size, on a document with no pages and on a file whose
    one page is empty: pages without text, labels or tables, damaged files, and documents of
    many pages."""
    path = document[0] if isinstance(document, tuple) else document
    if document == "empty page":
        data = empty_page_pdf()
    elif document == "no pages":
        data = no_pages_pdf(tmp_path)
    elif document == "half report":
        data = first_half(G.report_pdf())
    elif path.is_file():
        data = path.read_bytes() if path is document else first_half(path.read_bytes())
    else:
        pytest.skip(f"{path} is not installed")
    count = _kordune.PDFDocument(data).page_count()
    for heading, first_line, code in BLOCKS:
        folder = tmp_path / str(first_line)
        folder.mkdir()
        (folder / "report.pdf").write_bytes(data)
        monkeypatch.chdir(folder)
        capsys.readouterr()
        namespace = run_block(first_line, code)
        CHECKS_ON_ANY_DOCUMENT[heading](namespace, folder, capsys.readouterr().out, count)


def test_every_check_has_its_example():
    assert sorted({heading for heading, _, _ in BLOCKS}) == sorted(CHECKS)
    assert sorted(CHECKS) == sorted(CHECKS_ON_ANY_DOCUMENT)


@pytest.mark.parametrize("heading, first_line, code", BLOCKS,
                         ids=[heading for heading, _, _ in BLOCKS])
def test_readme_example(heading, first_line, code, folder, capsys):
    PREPARE.get(heading, lambda folder: None)(folder)
    namespace = run_block(first_line, code)

    def rerun():
        capsys.readouterr()
        run_block(first_line, code)
        return capsys.readouterr().out

    CHECKS[heading](namespace, folder, capsys.readouterr().out, rerun)


# ---------------------------------------------------------------- the facts the guide states

def test_error_table_holds_the_messages_raised(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    report = G.report_pdf()
    doc = _kordune.PDFDocument(report)
    boxes = doc.page_mediaboxes()
    unsupported = make_pdf(
        {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [] /Count 0 >>",
         3: b"<< /Filter /Standard /V 3 /R 3 /O <00> /U <00> /P -4 >>"},
        trailer=b"/Root 1 0 R /Encrypt 3 0 R /ID [<0011> <0011>]")
    encrypted = (ENCRYPTED / "rc4-128-r3.pdf").read_bytes()
    junk = b"junk\n" + report
    empty = tmp_path / "empty.pdf"
    empty.write_bytes(b"")
    wrong_password = "Failed to parse PDF: encryption error: Incorrect password"
    cases = [
        (lambda: _kordune.extract_text(b"not a PDF at all"), ValueError,
         "Failed to parse PDF: no valid xref table found"),
        (lambda: _kordune.extract_text_from_path(str(empty)), ValueError,
         "Failed to parse PDF: no valid xref table found"),
        (lambda: _kordune.extract_text(encrypted), ValueError, wrong_password),
        (lambda: _kordune.PDFDocument(encrypted, password="wrong"), ValueError, wrong_password),
        (lambda: _kordune.extract_pages_async(encrypted), ValueError,
         "Failed to extract pages: encryption error: Incorrect password"),
        (lambda: _kordune.extract_text(unsupported), ValueError,
         "Failed to parse PDF: encryption error: Unsupported encryption: V=3, R=3"),
        (lambda: _kordune.extract_text_from_path(str(tmp_path / "missing.pdf")), ValueError,
         "Failed to open PDF: No such file or directory (os error 2)"),
        (lambda: _kordune.extract_text_from_path(str(tmp_path)), ValueError,
         "Failed to mmap PDF: Is a directory (os error 21)"),
        (lambda: _kordune.extract_pages(junk), ValueError,
         "Failed to extract pages: PDF syntax error: Invalid PDF header"),
        (lambda: _kordune.extract_pages_async(junk), ValueError,
         "Failed to extract pages: PDF syntax error: Invalid PDF header"),
        (lambda: _kordune.extract_text(io.BytesIO(report)), TypeError,
         "data must be a bytes-like object"),
        (lambda: _kordune.PDFDocument(str(tmp_path / "report.pdf")), TypeError,
         "data must be a bytes-like object"),
        (lambda: _kordune.extract_tables_from_document(doc, [(b, b, 0.0, False)
                                                             for b in boxes[:2]]),
         ValueError, "Failed to extract tables: decode error: geometry count mismatch: "
                     "expected 3, got 2"),
        (lambda: _kordune.extract_tables_from_document(doc, boxes), TypeError,
         "argument 'geometries': item 0: force_crop: expected bool, got 'float' (geometries is a "
         "list of (page_bbox, mediabox, initial_doctop, force_crop) tuples or of dicts with those "
         "keys)"),
        (lambda: _kordune.extract_tables_from_document(doc, [(b, b) for b in boxes]),
         ValueError, "geometry must be a 4-item sequence"),
        (_kordune.extract_pages_async(report).__anext__, RuntimeError, "no running event loop"),
        (lambda: _kordune.extract_text(make_pdf({1: b"<< /Producer (x) >>"}, trailer=b"")),
         ValueError, "Failed to extract text: no document catalog found (the cross-reference "
                     "data names none; scanning the file found 1 object, no catalog among them)"),
        (lambda: _kordune.repair_pdf("missing.pdf"), ValueError,
         "failed to read missing.pdf: No such file or directory"),
    ]
    text = " ".join(README.read_text(encoding="utf-8").split())
    for call, error, message in cases:
        with pytest.raises(error) as info:
            call()
        assert str(info.value) == message
        assert f'"{message}"' in text, message
    # The calls that do not open the bytes a second time read them after the same junk.
    assert _kordune.extract_text(junk) == _kordune.extract_text(report)
    with pytest.raises(ValueError, match="^Failed to process pages: PDF syntax error: Invalid "):
        _kordune.process_pages(_kordune.PDFDocument(junk))


def test_inputs_pages_and_empty_results(tmp_path):
    report = G.report_pdf()
    path = tmp_path / "report.pdf"
    path.write_bytes(report)
    whole = _kordune.extract_text(report)
    for data in (bytearray(report), memoryview(report)):
        assert _kordune.extract_text(data) == whole
    with pytest.raises(TypeError, match="argument 'path'"):
        _kordune.extract_text_from_path(path)
    with pytest.raises(OverflowError):
        _kordune.extract_text(report, maxpages=-1)
    with open(path, "rb") as file:
        assert _kordune.repair_pdf(file) == _kordune.repair_pdf(path) == _kordune.repair_pdf(
            report)
    # page_numbers is a set of 0-based indices; pageid is the index + 1.
    pieces = whole.split("\f")
    assert _kordune.extract_text(report, page_numbers=[2, 0, 0, 99]) == (
        pieces[0] + "\f" + pieces[2] + "\f")
    assert [p.pageid for p in _kordune.extract_pages(report, page_numbers=[2, 0])] == [1, 3]
    for nothing in ([], [99]):
        assert _kordune.extract_text(report, page_numbers=nothing) == ""
        assert _kordune.extract_pages(report, page_numbers=nothing) == []
    no_root = make_pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>"}, trailer=b"")
    no_pages = make_pdf({1: b"<< /Type /Catalog >>"})
    no_kids = make_pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                        2: b"<< /Type /Pages /Kids [7 0 R] /Count 1 >>"})
    assert _kordune.extract_text(no_pages) == "" and _kordune.extract_pages(no_pages) == []
    # A tree that declares a page it cannot give is no empty document either.
    for call, what in ((_kordune.extract_text, "text"), (_kordune.extract_pages, "pages")):
        with pytest.raises(ValueError, match=f"^Failed to extract {what}: no page could be read "
                                             r"\(/Count is 1 but object 7 of the page tree"):
            call(no_kids)
    # No trailer names the catalog: the scan finds it, and its page tree, lost, is no empty one.
    assert "Pages" in _kordune.PDFDocument(no_root).catalog
    with pytest.raises(ValueError, match="^Failed to extract text: no page could be read "):
        _kordune.extract_text(no_root)
    # Nor any catalog object: not an empty document but one that cannot be read.
    no_catalog = make_pdf({1: b"<< /Type /Pages /Kids [] >>"}, trailer=b"")
    for selection in (None, []):  # an empty selection is no way round it
        with pytest.raises(ValueError, match="^Failed to extract text: no document catalog "):
            _kordune.extract_text(no_catalog, page_numbers=selection)
    # Broken cross-reference data: the file is scanned for its objects.
    assert _kordune.extract_text(report.replace(b"startxref", b"startxfer")) == whole
    blank = make_pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                      2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})
    assert _kordune.extract_text(blank) == "\f"


def test_table_geometries_and_settings():
    doc = _kordune.PDFDocument(G.report_pdf())
    boxes = doc.page_mediaboxes()
    letter = boxes[1]
    whole = [(box, box, 0.0, False) for box in boxes]
    as_dicts = [{"page_bbox": box, "mediabox": box} for box in boxes]
    expected = [[], [G.TABLE], []]
    assert _kordune.extract_tables_from_document(doc, whole) == expected
    assert _kordune.extract_tables_from_document(doc, as_dicts) == expected
    # page_bbox counts from the top: the table is in the top half of the page.
    assert _kordune._extract_tables_core(doc, 1, (0, 0, 612, 396), letter) == [G.TABLE]
    assert _kordune._extract_tables_core(doc, 1, (0, 396, 612, 792), letter) == []
    # Unknown keys are ignored; an unknown strategy gives no edges, so no table.
    assert _kordune.extract_tables_from_document(doc, whole, {"no such key": 1}) == expected
    assert _kordune.extract_tables_from_document(
        doc, whole, {"vertical_strategy": "line"}) == [[], [], []]
    # Explicit lines are positions from the left and from the top of the page.
    explicit = {"vertical_strategy": "explicit", "horizontal_strategy": "explicit",
                "explicit_vertical_lines": [72, 192, 312, 432],
                "explicit_horizontal_lines": [792 - y for y in (700, 680, 660, 640)]}
    assert _kordune._extract_tables_core(doc, 1, letter, letter,
                                         table_settings=explicit) == [G.TABLE]
    # The stream reads only the selected page, with a geometry for every page.
    stream = _kordune.extract_tables_stream_from_document(doc, whole, page_numbers=[1])
    assert list(stream) == [(1, [G.TABLE])]


def test_documents_and_converters_as_the_guide_says():
    text = " ".join(README.read_text(encoding="utf-8").split())
    no_labels = _kordune.PDFDocument(make_pdf({1: b"<< /Type /Catalog >>"}))
    with pytest.raises(ValueError) as info:
        no_labels.get_page_labels()
    assert f'"{info.value}"' in text
    doc = _kordune.PDFDocument(G.report_pdf())
    assert doc.get_page_labels() == G.LABELS
    assert [page.label for page in doc.get_pages()] == G.LABELS
    assert doc.get_page(2).pageid == doc.get_pages()[2].pageid
    with pytest.raises(ValueError) as info:
        doc.get_page(3)
    assert f'"{info.value}"' in text
    page = _kordune.extract_pages(G.report_pdf())[0]
    with pytest.raises(TypeError) as info:
        _kordune.XMLConverter(None, io.StringIO())
    assert f'"{info.value}"' in text
    with pytest.raises(TypeError):
        _kordune.XMLConverter(None, io.BytesIO(), codec=None)
    # The codec is named in the head only; the bytes are UTF-8.
    out = io.BytesIO()
    converter = _kordune.XMLConverter(None, out, codec="latin-1")
    converter._receive_layout(page)
    converter.close()
    assert b'encoding="latin-1"' in out.getvalue() and b">Q</text>" in out.getvalue()
    # Pages are named by their pageid; pageno changes neither hOCR, XML nor text. Block ids
    # count from 0 on every page.
    pages = _kordune.extract_pages(G.report_pdf(), page_numbers=[0, 1])
    for converter_class in (_kordune.HOCRConverter, _kordune.XMLConverter, _kordune.TextConverter):
        plain = render_pages(converter_class, pages)
        assert render_pages(converter_class, pages, pageno=5) == plain
    root = ET.fromstring(render_pages(_kordune.HOCRConverter, pages))
    divs = [(d.get("class"), d.get("id")) for d in root.iter("{http://www.w3.org/1999/xhtml}div")]
    assert [i for c, i in divs if c == "ocr_page"] == ["1", "2"]
    assert ("ocr_block", "1") in divs and divs.index(("ocr_page", "2")) + 1 == divs.index(
        ("ocr_block", "0"), divs.index(("ocr_page", "2")))
    later = _kordune.extract_pages(G.report_pdf(), page_numbers=[1, 2])
    xml = ET.fromstring(render_pages(_kordune.XMLConverter, later))
    assert [page.get("id") for page in xml.iter("page")] == ["2", "3"]
    # HTML: anchors by pageid; the footer links 1 to pageno + the pages written - 1.
    html = render_pages(_kordune.HTMLConverter, later, pageno=3).decode()
    assert '<a name="2">' in html and '<a name="3">' in html
    assert html.count('<a href="#') == 4 and '<a href="#4">4</a></div>' in html


def render_pages(converter_class, pages, **options):
    out = io.BytesIO()
    converter = converter_class(None, out, **options)
    for layout in pages:
        converter._receive_layout(layout)
    converter.close()
    return out.getvalue()


def test_exact_html_positions_only_characters_outside_text_boxes():
    doc = _kordune.PDFDocument(G.report_pdf())

    def positioned(pages):
        return render_pages(_kordune.HTMLConverter, pages, layoutmode="exact").count(
            b"color:black")

    def chars(layout):
        todo, count = [layout], 0
        while todo:
            item = todo.pop()
            count += isinstance(item, _kordune.LTChar)
            if not isinstance(item, _kordune.LTChar) and hasattr(item, "__iter__"):
                todo.extend(item)
        return count

    loose = _kordune.process_page(doc, doc.get_page(0), None)
    assert chars(loose) > 0 and positioned([loose]) == chars(loose)
    for boxed in (_kordune.extract_pages(G.report_pdf(), page_numbers=[0]),
                  _kordune.process_pages(doc, None)[:1],
                  [_kordune.process_page(doc, doc.get_page(0), _kordune.LAParams())]):
        assert chars(boxed[0]) == chars(loose) and positioned(boxed) == 0
    # The normal mode writes the boxes' text.
    assert G.HEADING.encode() in render_pages(_kordune.HTMLConverter, boxed)


@pytest.mark.parametrize("settings, error, message", [
    ("lines", ValueError, "table_settings must be a dict when provided"),
    ({"text_settings": 3}, ValueError, "text_settings must be a dict when provided"),
    ({"text_line_dir": "RTL"}, ValueError, "Invalid text direction: RTL"),
    ({"explicit_horizontal_lines": 5}, ValueError, "explicit lines must be a list/tuple"),
    ({"snap_tolerance": "3"}, TypeError,
     "argument 'table_settings': key 'snap_tolerance': must be real number, not str"),
    ({"text_layout": 1}, TypeError,
     "argument 'table_settings': key 'text_layout': expected bool, got 'int'"),
    ({"min_words_vertical": -1}, OverflowError,
     "argument 'table_settings': key 'min_words_vertical': expected an int from 0 up, got -1"),
    ({"explicit_vertical_lines": [{"pts": [[0, 0], [1, 1]]}]}, TypeError,
     "argument 'table_settings': key 'explicit_vertical_lines': item 0: key 'pts': item 0: "
     "expected an (x, y) tuple, got 'list'"),
    ({1: 2}, TypeError, "argument 'table_settings': keys must be str, got 'int'"),
])
def test_table_settings_errors_as_the_guide_says(settings, error, message):
    text = " ".join(README.read_text(encoding="utf-8").split())
    doc = _kordune.PDFDocument(G.report_pdf())
    letter = doc.page_mediaboxes()[1]
    with pytest.raises(error) as info:
        _kordune._extract_tables_core(doc, 1, letter, letter, table_settings=settings)
    assert str(info.value) == message
    # The guide quotes each ValueError, and one TypeError for the form they all take.
    if error is ValueError or "snap_tolerance" in message:
        assert f'"{message}"' in text


def test_images_sit_in_figures():
    image_page = _kordune.extract_pages(G.report_pdf())[2]
    assert not any(isinstance(item, _kordune.LTImage) for item in image_page)
    figures = [item for item in image_page if isinstance(item, _kordune.LTFigure)]
    assert [[type(child) for child in figure] for figure in figures] == [
        [_kordune.LTImage]] * len(G.IMAGES)


def test_text_extraction_reads_no_predefined_cmap_data(tmp_path, monkeypatch):
    """Files CMapDB loads from CMAP_PATH do not reach the fonts: a two-byte CJK CMap gives
    (cid:N), another named CMap no character."""
    import gzip
    import json

    monkeypatch.setenv("CMAP_PATH", str(tmp_path))
    for name, document in (("UniJIS-UCS2-H", {"CODE2CID": {"0": {"65": 34, "66": 35}}}),
                           ("Kd-Guide-H", {"CODE2CID": {"65": 34, "66": 35}}),
                           ("to-unicode-Adobe-Japan1", {"CID2UNICHR_H": {"34": "A", "35": "B"}})):
        (tmp_path / f"{name}.json.gz").write_bytes(gzip.compress(json.dumps(document).encode()))
    assert _kordune.CMapDB.get_unicode_map("Adobe-Japan1").get_unichr(34) == "A"

    def text_with(encoding, shown):
        font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /%s"
                b" /DescendantFonts [12 0 R] >>")
        descendant = (b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo"
                      b" << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> >>")
        return _kordune.extract_text(pages_pdf(
            [b"/Contents 10 0 R /Resources << /Font << /F1 11 0 R >> >>"],
            extra={10: stream(b"BT /F1 12 Tf 72 720 Td %s Tj ET" % shown),
                   11: font % encoding, 12: descendant}))

    assert text_with(b"UniJIS-UCS2-H", b"<00410042>") == "(cid:65)(cid:66)\n\n\f"
    assert text_with(b"Kd-Guide-H", b"(AB)") == "\f"
    assert '"(cid:N)"' in " ".join(README.read_text(encoding="utf-8").split())


def test_explicit_lines_skip_entries_of_no_form():
    doc = _kordune.PDFDocument(G.report_pdf())
    letter = doc.page_mediaboxes()[1]
    tops = [792 - y for y in (700, 680, 660, 640)]

    def tables(vertical):
        return _kordune._extract_tables_core(doc, 1, letter, letter, table_settings={
            "vertical_strategy": "explicit", "horizontal_strategy": "explicit",
            "explicit_vertical_lines": vertical, "explicit_horizontal_lines": tops})

    assert tables([72, "z", None, 192, 312, [1], 432]) == tables([72, 192, 312, 432]) == [G.TABLE]
    assert tables("ab") == tables([]) == []


class Indexed:
    """A sequence by __len__ and __getitem__ only, as a NumPy array is: no collections.abc
    Sequence."""

    def __init__(self, items):
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


@pytest.mark.parametrize("kind, accepted", [
    (tuple, True), (collections.deque, True), (Indexed, False), (lambda xs: iter(list(xs)), False),
], ids=["tuple", "deque", "len-and-getitem", "iterator"])
def test_explicit_lines_and_geometries_are_sequences_as_the_guide_says(kind, accepted):
    text = " ".join(README.read_text(encoding="utf-8").split())
    assert "is a list, a tuple, a range or any other `collections.abc.Sequence`" in text
    doc = _kordune.PDFDocument(G.report_pdf())
    boxes = doc.page_mediaboxes()
    letter = boxes[1]
    settings = {"vertical_strategy": "explicit", "horizontal_strategy": "explicit",
                "explicit_vertical_lines": kind([72, 192, 312, 432]),
                "explicit_horizontal_lines": kind([792 - y for y in (700, 680, 660, 640)])}
    geometries = kind([(box, box, 0.0, False) for box in boxes])
    if accepted:
        assert _kordune._extract_tables_core(doc, 1, letter, letter,
                                             table_settings=settings) == [G.TABLE]
        assert _kordune.extract_tables_from_document(doc, geometries) == [[], [G.TABLE], []]
        return
    with pytest.raises(ValueError, match="^explicit lines must be a list/tuple$"):
        _kordune._extract_tables_core(doc, 1, letter, letter, table_settings=settings)
    with pytest.raises(ValueError, match="^geometries must be a list/tuple$"):
        _kordune.extract_tables_from_document(doc, geometries)


@pytest.mark.parametrize("selection", [{0, 2}, (i for i in (0, 2)), "02"],
                         ids=["set", "generator", "str"])
def test_page_numbers_take_sequences_only(selection):
    report = G.report_pdf()
    with pytest.raises(TypeError, match="^argument 'page_numbers': "):
        _kordune.extract_text(report, page_numbers=selection)
    pieces = _kordune.extract_text(report).split("\f")
    for sequence in ([2, 0], (0, 2), range(0, 3, 2), sorted({0, 2})):
        assert _kordune.extract_text(report, page_numbers=sequence) == (
            pieces[0] + "\f" + pieces[2] + "\f")


def test_names_that_need_the_pdfminer_package():
    """Each name the guide's table lists fails without the package; attrs does not."""
    text = " ".join(README.read_text(encoding="utf-8").split())
    assert "\"No module named 'pdfminer'\"" in text
    code = """
import _kordune, sys
sys.path.insert(0, sys.argv[1])
import guide_fixtures as G
sys.path.pop(0)
from pdf_fixtures import make_pdf
doc = _kordune.PDFDocument(G.report_pdf())
page = doc.get_page(0)
char = next(c for box in _kordune.extract_pages(G.report_pdf())[0] for line in box for c in line
            if isinstance(c, _kordune.LTChar))
info = _kordune.PDFDocument(make_pdf({1: b"<< /Type /Catalog >>", 2: b"<< /Trapped /False >>"},
                                     trailer=b"/Root 1 0 R /Info 2 0 R"))
calls = {"catalog": lambda: doc.catalog, "xrefs": lambda: doc.xrefs,
         "resources": lambda: page.resources, "getobj": lambda: doc.getobj(1),
         "info": lambda: info.info, "ncs": lambda: char.ncs, "scs": lambda: char.scs,
         "graphicstate": lambda: char.graphicstate,
         "get_cmap": lambda: _kordune.CMapDB.get_cmap("UniGB-UCS2-H"),
         "get_unicode_map": lambda: _kordune.CMapDB.get_unicode_map("Adobe-Japan1"),
         "attrs": lambda: page.attrs,
         "parser": lambda: _kordune.PDFParser(b"(abc").nextobject()}
for name, call in calls.items():
    try:
        call()
        print(name, "ok")
    except Exception as error:
        print(name, type(error).__name__, error)
"""
    module_dir = os.path.dirname(_kordune.__file__)
    here = os.path.dirname(os.path.abspath(__file__))
    # The module and the fixtures only: no pdfminer stand-in on the path.
    env = {**os.environ, "PYTHONPATH": module_dir}
    result = subprocess.run([sys.executable, "-c", code, here], env=env, capture_output=True,
                            text=True, timeout=120, cwd=here)
    assert result.returncode == 0, result.stderr[-3000:]
    missing = "ModuleNotFoundError No module named 'pdfminer'"
    said = dict(line.split(" ", 1) for line in result.stdout.splitlines())
    assert said == {**{name: missing for name in ("catalog", "xrefs", "resources", "getobj",
                                                  "info", "ncs", "scs", "graphicstate",
                                                  "get_cmap", "get_unicode_map")},
                    "attrs": "ok", "parser": "ValueError unexpected end of input"}


def test_page_values_copy_and_json_as_the_guide_says():
    import copy
    import json

    text = " ".join(README.read_text(encoding="utf-8").split())
    attrs = _kordune.PDFDocument(G.report_pdf()).get_page(0).attrs
    with pytest.raises((TypeError, ValueError)):
        json.dumps(attrs)
    with pytest.raises(TypeError) as info:
        json.dumps({"Contents": attrs["Contents"]})
    assert f'"{info.value}"' in text
    with pytest.raises(ValueError) as info:
        json.dumps(attrs, default=repr)
    assert f'"{info.value}"' in text
    for copier in (copy.copy, copy.deepcopy):
        copied = copier(attrs)
        assert copied["Contents"].get_data() == attrs["Contents"].get_data()
    copied = copy.deepcopy(attrs)
    assert copied["Parent"]["Kids"][0]["Parent"] is copied["Parent"] is not attrs["Parent"]
    assert copied["Contents"].attrs is not attrs["Contents"].attrs
    assert copy.copy(attrs["Contents"]).attrs is attrs["Contents"].attrs


@pytest.mark.parametrize("font, text", [
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 >>", "scienti(cid:12)c"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /Encoding << /Differences [12 /kdlig] >> >>",
     "scienti(cid:12)c"),
    # A standard glyph name gives its text.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /CMR10 /Encoding << /Differences [12 /fi] >> >>",
     "scienti\ufb01c"),
], ids=["no-encoding", "unknown-name", "standard-name"])
def test_a_glyph_without_text_gives_its_code_as_the_guide_says(font, text):
    data = pages_pdf([b"/Contents 10 0 R /Resources << /Font << /F1 11 0 R >> >>"],
                     extra={10: stream(b"BT /F1 12 Tf 72 700 Td (scienti\\014c) Tj ET"), 11: font})
    assert _kordune.extract_text(data) == text + "\n\n\f"
    assert '"scienti(cid:12)c"' in " ".join(README.read_text(encoding="utf-8").split())


@pytest.mark.parametrize("font, shown, text", [
    # TeX math italic draws a period at 58: the standard encoding names it colon.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /CMMI10 >>", b"x\\072 \\013", "x: (cid:11)"),
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /Drawn >>", b"x\\072 \\013", "x: (cid:11)"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", b"abc", "abc"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>", b"abc", "abc"),
    # A lost /Encoding is none.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /CMMI10 /Encoding 99 0 R >>", b"x\\072", "x:"),
], ids=["type1", "truetype", "symbol", "zapfdingbats", "lost-encoding"])
def test_a_font_without_an_encoding_takes_the_standard_names_as_the_guide_says(font, shown, text):
    data = pages_pdf([b"/Contents 10 0 R /Resources << /Font << /F1 11 0 R >> >>"],
                     extra={10: stream(b"BT /F1 12 Tf 72 700 Td (%s) Tj ET" % shown), 11: font})
    assert _kordune.extract_text(data) == text + "\n\n\f"
    guide = " ".join(README.read_text(encoding="utf-8").split())
    assert ("a font without an /Encoding (or whose /Encoding is lost) takes the names of the"
            " standard encoding (StandardEncoding), whatever its program draws, Symbol and"
            " ZapfDingbats included") in guide
    assert 'draws a period at code 58, which comes out as ":"' in guide


def test_text_running_up_the_page_needs_detect_vertical_as_the_guide_says():
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"

    def page(content, entries=b""):
        return pages_pdf([b"/Contents 10 0 R /Resources << /Font << /F1 11 0 R >> >> " + entries],
                         extra={10: stream(content), 11: font})

    on_turned_page = page(b"BT /F1 12 Tf 72 700 Td (Potato) Tj ET", b"/Rotate 90")
    turned_text = page(b"BT /F1 12 Tf 0 1 -1 0 300 400 Tm (Potato) Tj ET")
    assert _kordune.extract_text(on_turned_page) == "P\no\nt\na\nt\no\n\n\f"
    vertical = _kordune.LAParams(detect_vertical=True)
    for data in (on_turned_page, turned_text):
        assert sorted(_kordune.extract_text(data).split()) == sorted("Potato")
        assert _kordune.extract_text(data, laparams=vertical) == "Potato\n\n\f"
        boxes = _kordune.extract_pages(data, laparams=vertical)[0]
        assert [type(line) for box in boxes for line in box] == [_kordune.LTTextLineVertical]
    assert '"P\\no\\nt\\na\\nt\\no\\n"' in " ".join(README.read_text(encoding="utf-8").split())


class ListReader:
    """A file object whose read() gives a list of byte values."""

    def read(self):
        return list(b"%PDF-1.7")


def test_argument_errors_as_the_guide_says(tmp_path):
    text = " ".join(README.read_text(encoding="utf-8").split())
    report = tmp_path / "report.pdf"
    report.write_bytes(G.report_pdf())
    doc = _kordune.PDFDocument(G.report_pdf())
    calls = [
        (lambda: _kordune.extract_text_from_path(report), TypeError),
        (lambda: _kordune.extract_text(G.report_pdf(), caching=1), TypeError),
        (lambda: _kordune.HTMLConverter(None, io.BytesIO(), rect_colors={"page": 1}), TypeError),
        (lambda: doc.get_page(-1), OverflowError),
        (lambda: _kordune.extract_text(G.report_pdf(), page_numbers=[-1]), OverflowError),
        (lambda: _kordune.repair_pdf(ListReader()), TypeError),
    ]
    for call, error in calls:
        with pytest.raises(error) as info:
            call()
        assert type(info.value) is error
        assert f'"{info.value}"' in text


def test_repair_pdf_mends_inverted_boxes_only_as_the_guide_says(tmp_path):
    damaged = pages_pdf([b"/MediaBox [612 792 0 0] /CropBox [0 792 612 0]"],
                        pages_entries=b"/MediaBox [0 0 612 792]")
    damaged = damaged.replace(b"startxref", b"startxfer")  # damage it does not mend
    repaired = _kordune.repair_pdf(damaged)
    assert len(repaired) == len(damaged)
    assert repaired == damaged.replace(b"[612 792 0 0]", b"[0 0 612 792]").replace(
        b"[0 792 612 0]", b"[0 0 612 792]")
    assert b"startxfer" in repaired
    assert _kordune.PDFDocument(repaired).page_mediaboxes() == [(0.0, 0.0, 612.0, 792.0)]
    plain = G.report_pdf()
    assert _kordune.repair_pdf(plain) == plain
    path = tmp_path / "plain.pdf"
    path.write_bytes(plain)
    with open(path, encoding="latin-1") as text_mode, pytest.raises(TypeError) as info:
        _kordune.repair_pdf(text_mode)
    assert f'"{info.value}"' in " ".join(README.read_text(encoding="utf-8").split())


SHRUNK_SCRIPT = """
import os, sys
import _kordune
path = sys.argv[1]
doc = _kordune.PDFDocument.from_path(path)
counted, pages = doc.page_count(), doc.get_pages()
os.truncate(path, 0)
print(doc.page_count() == counted == len(pages), len(doc.get_pages()) == counted)
for call in (lambda: _kordune.process_pages(doc), doc.page_count):
    try:
        call()
        print("answered")
    except ValueError as error:
        print(error)
"""


def test_a_shrunk_file_answers_from_the_cache_until_read_as_the_guide_says(tmp_path):
    # Pages that lie beyond the first memory page of the file, which truncating takes away.
    path = tmp_path / "report.pdf"
    path.write_bytes(pages_pdf([b"/Contents 10 0 R"] * 2, extra={
        10: stream(b"BT ET " + b" " * 20000), 11: b"(%s)" % (b"x" * 20000)}))
    result = subprocess.run([sys.executable, "-c", SHRUNK_SCRIPT, str(path)],
                            env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)},
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr[-3000:]
    changed = "io error: the file changed while it was read"
    assert result.stdout.splitlines() == [
        "True True", f"Failed to process pages: {changed}", f"Failed to get page count: {changed}"]
    text = " ".join(README.read_text(encoding="utf-8").split())
    assert f'"Failed to get page count: {changed}"' in text
    assert ("answers from its cache (`page_count()` once the pages were counted, `get_pages()` "
            "once they were read)") in text


def test_worker_processes_send_back_text_or_plain_data_as_the_guide_says(tmp_path):
    paths = []
    for rotate in (0, 90):
        path = tmp_path / f"report-{rotate}.pdf"
        path.write_bytes(G.report_pdf(rotate=rotate))
        paths.append(str(path))
    page = next(iter(_kordune.extract_pages(G.report_pdf())))
    for value in (page, next(iter(page))):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            with pytest.raises(TypeError, match="cannot pickle"):
                pickle.dumps(value, protocol)
    # spawn: a worker that starts afresh, whatever threads this process runs.
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=2, mp_context=context) as pool:
        texts = list(pool.map(_kordune.extract_text_from_path, paths))
        boxes = list(pool.map(G.text_boxes_of_file, paths))
    assert texts == [_kordune.extract_text_from_path(path) for path in paths]
    assert boxes == [G.text_boxes_of_file(path) for path in paths]
    assert any(G.HEADING in text for _, _, text in boxes[0])
    text = " ".join(README.read_text(encoding="utf-8").split())
    assert ("Layout objects (`LTPage` and everything in it), like the module's other objects, cannot be"
            " pickled (TypeError, whatever the protocol)") in text
    assert "`pool.map(_kordune.extract_text_from_path, paths)`" in text


def test_the_tools_build_command_names_the_tools_and_options_that_exist():
    text = README.read_text(encoding="utf-8")
    configure = next(line for line in text.splitlines() if line.strip().startswith(
        "cmake -S . -B build/release"))
    build = next(line for line in text.splitlines() if line.strip().startswith(
        "cmake --build build/release --target"))
    root = README.parent
    tools = {f"kordune_{p.stem}" for p in (root / "tools").glob("*.cpp")}
    assert set(build.split("--target", 1)[1].split()) == {"kordune_objects", "kordune_text"}
    assert {"kordune_objects", "kordune_text"} <= tools
    cmake = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    for option in (word[2:].split("=")[0] for word in configure.split() if word.startswith("-D")):
        assert option.startswith("CMAKE_") or f"option({option} " in cmake
    assert "add_subdirectory(tools)" in cmake


def test_the_pip_line_installs_first_what_the_build_needs_at_the_listed_versions():
    """`pip install --no-build-isolation .` fetches nothing: the line before it installs the
    build's own packages (pyproject.toml's build requirements, and the cmake and ninja that
    scikit-build-core would otherwise fetch) at the versions setup.sh installs."""
    lines = [line.strip() for line in README.read_text(encoding="utf-8").splitlines()]
    build = lines.index("python3 -m pip install --no-build-isolation .")
    first = lines[build - 1].split()
    assert first[:4] == ["python3", "-m", "pip", "install"]
    pinned = dict(word.split("==") for word in first[4:])
    listed = dict(line.split("==") for line in
                  (README.parent / "scripts" / "python-packages.txt").read_text().splitlines()
                  if "==" in line and not line.startswith("#"))
    assert pinned == {name: listed[name] for name in pinned}
    requires = re.findall(r'"([A-Za-z0-9_-]+)', (README.parent / "pyproject.toml").read_text(
        ).split("requires = [", 1)[1].split("]", 1)[0])
    assert set(requires) | {"cmake", "ninja"} <= set(pinned)


def test_text_only_in_annotations_is_read_from_annots_as_the_guide_says():
    """A note's text and a form field's value are not page text: PDFPage.annots has them."""
    data = pages_pdf([b"/Annots [10 0 R 11 0 R]"], extra={
        10: b"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (A note) >>",
        11: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Alice) /Rect [0 0 10 10]"
            b" /AP << /N 12 0 R >> >>",
        12: stream(b"BT /Helv 12 Tf 2 2 Td (Alice) Tj ET", b"/Type /XObject /Subtype /Form"
                                                        b" /BBox [0 0 10 10]")})
    assert _kordune.extract_text(data) == "\f"
    notes, field = _kordune.PDFDocument(data).get_page(0).annots
    assert (notes["Contents"], field["V"]) == (b"A note", b"Alice")
    text = " ".join(README.read_text(encoding="utf-8").split())
    assert ('a note\'s text is its "Contents", a form field\'s value its "V" (PDF strings, as'
            ' bytes)') in text


@pytest.mark.parametrize("mode, shown", [(0, True), (1, True), (2, True), (3, False), (4, True),
                                         (7, False)])
def test_invisible_text_gives_no_characters_as_the_guide_says(mode, shown):
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    data = pages_pdf([b"/Contents 10 0 R /Resources << /Font << /F1 11 0 R >> >>"], extra={
        10: stream(b"BT /F1 12 Tf %d Tr 72 700 Td (Hidden) Tj 0 Tr (Seen) Tj ET" % mode),
        11: font})
    assert _kordune.extract_text(data) == ("HiddenSeen" if shown else "Seen") + "\n\n\f"
    chars = [c.get_text() for box in _kordune.extract_pages(data)[0] for line in box
             for c in line if isinstance(c, _kordune.LTChar)]
    assert "".join(chars) == ("HiddenSeen" if shown else "Seen")
    assert "**Invisible text** (rendering modes 3 and 7" in README.read_text(encoding="utf-8")


def test_the_readme_stays_short_and_its_links_resolve():
    """A newcomer reads it top-down: at most 700 lines, no section over 80; the full rules live
    in the notes it links, and every link reaches a file or a heading."""
    lines = README.read_text(encoding="utf-8").splitlines()
    assert len(lines) <= 700
    starts, fence = [], False
    for number, line in enumerate(lines):
        if line.startswith("```"):
            fence = not fence
        elif not fence and line.startswith("#"):
            starts.append(number)
    lengths = {lines[start]: end - start for start, end in zip(starts, starts[1:] + [len(lines)])}
    assert max(lengths.values()) <= 80, lengths
    anchors = {re.sub(r"[^a-z0-9 _-]", "", heading.lstrip("#").strip().lower()).replace(" ", "-")
               for heading in lengths}
    text = "\n".join(lines)
    for target in re.findall(r"\]\(([^)]+)\)", text):
        if target.startswith("#"):
            assert target[1:] in anchors, target
        else:
            assert (README.parent / target).is_file(), target
    for note in ("src/core/document/STREAM_ENDS.md", "src/python/RUNTIME.md"):
        assert f"]({note})" in text
