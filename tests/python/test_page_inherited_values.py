"""What the pages under one /Pages node inherit from it is one value: every page's attrs give the
same Python value for it, made once, and pages that share one resources dictionary (inherited or
named by reference) give one value for their resources. A node whose direct /Resources was large
cost every page that size again, in the engine and in Python (pages x value from a small file;
issue 70)."""
import pytest

import _kordune
from _kordune import PDFDocument
from pdf_fixtures import make_pdf, stream

PAGES = 5


RESOURCES = b"<< /Font << /F1 5 0 R >> /ProcSet [/PDF /Text] >>"


def inheriting_pdf(resources=RESOURCES):
    """Pages 10.. under node 2, whose /MediaBox is direct and whose /Resources is `resources`;
    each page shows its number with the inherited font. Page 10 has a /Rotate of its own."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /Rotate 180 /MediaBox [0 0 300 400]"
           b" /Resources %s >>"
           % (b" ".join(b"%d 0 R" % (10 + k) for k in range(PAGES)), PAGES, resources),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        6: RESOURCES,
    }
    for k in range(PAGES):
        rotate = b"/Rotate 90" if k == 0 else b""
        objects[10 + k] = b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R %s >>" % (30 + k, rotate)
        objects[30 + k] = stream(b"BT /F1 12 Tf 20 300 Td (page%d) Tj ET" % k)
    return make_pdf(objects)


def test_pages_give_one_value_for_what_they_inherit():
    pages = PDFDocument(inheriting_pdf()).get_pages()
    assert len(pages) == PAGES
    resources = pages[0].attrs["Resources"]
    assert resources == {"Font": {"F1": {"Type": "Font", "Subtype": "Type1",
                                         "BaseFont": "Helvetica"}},
                         "ProcSet": ["PDF", "Text"]}
    assert pages[0].attrs["MediaBox"] == [0, 0, 300, 400]
    for page in pages:
        assert page.attrs["Resources"] is resources
        assert page.attrs["MediaBox"] is pages[0].attrs["MediaBox"]


def test_entries_are_the_own_then_the_inherited():
    first, second = PDFDocument(inheriting_pdf()).get_pages()[:2]
    assert list(first.attrs) == ["Type", "Parent", "Contents", "Rotate", "Resources", "MediaBox"]
    assert list(second.attrs) == ["Type", "Parent", "Contents", "Resources", "MediaBox", "Rotate"]
    assert (first.attrs["Rotate"], second.attrs["Rotate"]) == (90, 180)
    assert (first.rotate, second.rotate) == (90, 180)


def test_pages_read_with_what_they_inherit():
    text = _kordune.extract_text(inheriting_pdf())
    # Page 10's own rotation stands its text on end, one letter a line.
    assert "".join(text.split()) == "".join("page%d" % k for k in range(PAGES))
    pages = PDFDocument(inheriting_pdf()).get_pages()
    assert [page.mediabox for page in pages] == [(0, 0, 300, 400)] * PAGES


@pytest.mark.parametrize("resources", [RESOURCES, b"6 0 R"], ids=["inherited", "referenced"])
def test_pages_that_share_resources_give_one_value_for_them(resources):
    pages = PDFDocument(inheriting_pdf(resources)).get_pages()
    first = pages[0].resources
    assert first["ProcSet"] == ["PDF", "Text"]
    assert first["Font"]["F1"].objid == 5  # references stay references here
    assert all(page.resources is first for page in pages)
