"""process_page and process_pages: pages of a document that Python has opened."""
import pytest

from _kordune import LAParams, PDFDocument, extract_pages, process_page, process_pages
from extract_fixtures import ENCRYPTED, encrypted_fixtures, text_pdf
from pdf_fixtures import make_pdf, pages_pdf, stream

PAGES = [["zero", "first page"], ["one"]]
PDF = text_pdf(PAGES)


def texts(page):
    return [item.get_text() for item in page]


def kinds(page):
    return sorted({type(item).__name__ for item in page})


def test_process_page_with_and_without_layout_analysis():
    doc = PDFDocument(PDF)
    page = doc.get_pages()[0]
    raw = process_page(doc, page)
    # Without parameters nothing is grouped: characters (and their spacing) as recorded.
    assert kinds(raw) == ["LTChar"]
    assert "".join(c.get_text() for c in raw) == "zerofirst page"
    analysed = process_page(doc, page, LAParams())
    assert kinds(analysed) == ["LTTextBoxHorizontal"]
    assert texts(analysed) == ["zero\nfirst page\n"]
    # Numbered by the page's object number, not its position.
    assert page.pageid == 3
    assert raw.pageid == analysed.pageid == 3
    assert analysed.bbox == (0.0, 0.0, 612.0, 792.0)
    # The same page object gives the same layout again (nothing is cached between calls).
    assert texts(process_page(doc, page, LAParams())) == texts(analysed)


def test_process_page_resolves_resources_through_the_document():
    # The font is an indirect object of the document; a page that cannot resolve it would show
    # no characters at all.
    doc = PDFDocument(PDF)
    for page, lines in zip(doc.get_pages(), PAGES):
        assert texts(process_page(doc, page, LAParams())) == ["\n".join(lines) + "\n"]


def test_process_page_resolves_references_in_the_document_given():
    # The page's font is object 5 of its own document; the document given holds another font
    # under that number, and that is the one the characters are drawn with.
    doc = PDFDocument(PDF)
    page = doc.get_pages()[0]
    other = PDFDocument(make_pdf({1: b"<< /Type /Catalog >>",
                                  5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}))
    fonts = {c.fontname for c in process_page(other, page)}
    assert fonts == {"Courier"}
    assert {c.fontname for c in process_page(doc, page)} == {"Helvetica"}


def test_process_page_reads_the_page_drawn_in_a_form():
    pdf = pages_pdf(
        [b"/Contents 4 0 R /Resources << /XObject << /Fm 5 0 R >> /Font << /F1 6 0 R >> >>"],
        extra={4: stream(b"q 1 0 0 1 100 100 cm /Fm Do Q"),
               5: stream(b"BT /F1 10 Tf (in form) Tj ET",
                         b"/Type /XObject /Subtype /Form /BBox [0 0 200 50]"),
               6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})
    doc = PDFDocument(pdf)
    page = process_page(doc, doc.get_pages()[0], LAParams())
    assert kinds(page) == ["LTFigure"]
    figure = list(page)[0]
    assert "".join(c.get_text() for c in figure) == "in form"


def test_process_pages_numbers_pages_by_position():
    doc = PDFDocument(PDF)
    pages = process_pages(doc)
    assert [p.pageid for p in pages] == [1, 2]
    # The core's default parameters apply when none are given: boxes, as extract_pages has.
    assert [texts(p) for p in pages] == [texts(p) for p in extract_pages(PDF)]
    assert [texts(p) for p in process_pages(doc, LAParams(boxes_flow=None))] == \
        [texts(p) for p in pages]


@pytest.mark.parametrize("name, password", encrypted_fixtures()[:4] + encrypted_fixtures()[-4:])
def test_process_pages_uses_the_password_that_opened_the_document(name, password):
    doc = PDFDocument((ENCRYPTED / name).read_bytes(), password)
    pages = process_pages(doc)
    assert [texts(p) for p in pages] == [["Secret text\n"]]
    page = process_page(doc, doc.get_pages()[0], LAParams())
    assert texts(page) == ["Secret text\n"]


def test_process_pages_failures():
    # The core opens the bytes a second time and checks their header there.
    doc = PDFDocument(b"JUNK" + PDF)
    assert len(doc.get_pages()) == 2
    with pytest.raises(ValueError,
                       match=r"^Failed to process pages: PDF syntax error: Invalid PDF header$"):
        process_pages(doc)
    # process_page works on the same document.
    assert texts(process_page(doc, doc.get_pages()[1], LAParams())) == ["one\n"]


def test_argument_errors():
    doc = PDFDocument(PDF)
    page = doc.get_pages()[0]
    bad_flow = LAParams(boxes_flow=-1.5)
    cases = [
        (lambda: process_page(PDF, page), TypeError,
         r"^argument 'doc': expected a _kordune.PDFDocument object, got 'bytes'$"),
        (lambda: process_page(doc, doc), TypeError,
         r"^argument 'page': expected a _kordune.PDFPage object, got '_kordune.PDFDocument'$"),
        (lambda: process_page(doc, page, {}), TypeError,
         r"^argument 'laparams': expected LAParams or None, got 'dict'$"),
        (lambda: process_page(doc, page, bad_flow), ValueError,
         r"^boxes_flow should be None, or a number between -1 and \+1$"),
        (lambda: process_page(PDFDocument.__new__(PDFDocument), page), TypeError,
         r"^argument 'doc': _kordune.PDFDocument object is not initialised$"),
        (lambda: process_page(doc), TypeError,
         r"^process_page\(\) missing 1 required positional argument: 'page'$"),
        (lambda: process_pages(page), TypeError, r"^argument 'doc': "),
        (lambda: process_pages(doc, LAParams.__new__(LAParams)), TypeError,
         r"^argument 'laparams': _kordune.LAParams object is not initialised$"),
        (lambda: process_pages(doc, laparams=bad_flow), ValueError, r"^boxes_flow should be"),
        (lambda: process_pages(doc, LAParams(), 1), TypeError,
         r"^process_pages\(\) takes from 1 to 2 positional arguments but 3 were given$"),
    ]
    for call, error, pattern in cases:
        with pytest.raises(error, match=pattern):
            call()
