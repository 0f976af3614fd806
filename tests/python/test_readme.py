"""The README's Python examples and the facts its guide states, checked against the module
(issue 39), so that the README cannot drift from it.

Convention: every ```python block of README.md is a complete script that reads "report.pdf"
from the current folder. Each block runs as __main__ in a fresh folder holding the sample report
of guide_fixtures (a page of text, a page with a ruled table, a page of images); what it prints
and writes is then checked by the check registered under the heading the block stands under."""
import io
import pathlib

import pytest

import _kordune
import guide_fixtures as G
from extract_fixtures import ENCRYPTED
from pdf_fixtures import make_pdf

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

def check_quick_start(namespace, folder, out):
    assert namespace["text"].count("\f") == 2
    assert namespace["text"].startswith(G.HEADING)
    assert [page.pageid for page in namespace["pages"]] == [1, 2, 3]
    assert sorted(p.name for p in (folder / "images").iterdir()) == sorted(
        name for _, _, _, name in G.IMAGES)


def check_text(namespace, folder, out):
    index = namespace["index"]
    assert sorted(index) == [1, 2, 3]
    assert index[1].startswith(G.HEADING + "\n") and all(line in index[1] for line in G.BODY)
    assert index[2].startswith(G.CAPTION + "\n")
    assert all(cell in index[2] for row in G.TABLE for cell in row)
    assert index[3].startswith(G.FIGURES + "\n")
    assert out == f"page 1: {G.HEADING}\npage 3: {G.FIGURES}\n"


def check_tables(namespace, folder, out):
    assert sorted(p.name for p in folder.glob("*.csv")) == ["page2-table1.csv"]
    assert (folder / "page2-table1.csv").read_text().splitlines() == [
        ",".join(row) for row in G.TABLE]


def check_images(namespace, folder, out):
    written = {p.name: p.read_bytes() for p in (folder / "images").iterdir()}
    assert sorted(written) == sorted(name for _, _, _, name in G.IMAGES)
    assert written["Photo_1.jpg"] == G.JPEG
    assert written["Chart_2.bmp"][:2] == b"BM"
    assert written["Logo_3.bin"] == G.LOGO
    assert out.splitlines() == ["3 Photo (2, 2) -> Photo_1.jpg JPEG",
                                "3 Chart (4, 2) -> Chart_2.bmp BMP",
                                "3 Logo (2, 2) -> Logo_3.bin raw samples"]


def check_async(namespace, folder, out):
    first, second, third = [(i + 1, n) for i, n in enumerate(page_lengths())]
    assert out.splitlines() == [str([first, second]), str([first, second, third]), "1"]


def check_lines(namespace, folder, out):
    lines = out.splitlines()
    assert lines[0] == f"1 (72.0, 58.5) [('Helvetica-Bold', 18.0)] {G.HEADING + chr(10)!r}"
    assert f"2 (76.0, 98.5) [('Helvetica', 10.0)] 'Region\\n'" in lines
    # A line per heading, body line and table cell.
    assert len(lines) == 1 + len(G.BODY) + 1 + sum(map(len, G.TABLE)) + 1


CHECKS = {
    "Quick start": check_quick_start,
    "Text of each page": check_text,
    "Tables of one page": check_tables,
    "Images to a folder": check_images,
    "Pages in an asyncio program": check_async,
    "Lines with their boxes and fonts": check_lines,
}


def test_issue39_every_check_has_its_example():
    assert sorted({heading for heading, _, _ in BLOCKS}) == sorted(CHECKS)


@pytest.mark.parametrize("heading, first_line, code", BLOCKS,
                         ids=[heading for heading, _, _ in BLOCKS])
def test_issue39_readme_example(heading, first_line, code, folder, capsys):
    namespace = run_block(first_line, code)
    CHECKS[heading](namespace, folder, capsys.readouterr().out)


# ---------------------------------------------------------------- the facts the guide states

def test_issue39_error_table_holds_the_messages_raised(tmp_path, monkeypatch):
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
         "'float' object cannot be converted to 'PyBool'"),
        (lambda: _kordune.extract_tables_from_document(doc, [(b, b) for b in boxes]),
         ValueError, "geometry must be a 4-item sequence"),
        (_kordune.extract_pages_async(report).__anext__, RuntimeError, "no running event loop"),
        (lambda: _kordune.extract_text(make_pdf({1: b"<< /Type /Catalog >>"}, trailer=b"")),
         ValueError, "Failed to extract text: no document catalog found"),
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


def test_issue39_inputs_pages_and_empty_results(tmp_path):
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
    for tree in (no_pages, no_kids):
        assert _kordune.extract_text(tree) == "" and _kordune.extract_pages(tree) == []
    # No trailer names the catalog: not an empty document but one that cannot be read.
    with pytest.raises(ValueError, match="^Failed to extract text: no document catalog found$"):
        _kordune.extract_text(no_root)
    # Broken cross-reference data: the file is scanned for its objects.
    assert _kordune.extract_text(report.replace(b"startxref", b"startxfer")) == whole
    blank = make_pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>",
                      2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"})
    assert _kordune.extract_text(blank) == "\f"


def test_issue39_table_geometries_and_settings():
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
