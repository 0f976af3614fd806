"""A file holding one PDF glued after another (as `cat a.pdf b.pdf` makes) reads as the last
one, whose offsets count from its own header."""
from _kordune import PDFDocument, extract_text
from extract_fixtures import FONT, expected_text, text_content, text_pdf
from pdf_fixtures import make_objstm_pdf, stream

BACK_PAGES = [["back one"], ["back two"]]


def back_file():
    """The last document: catalog, page tree and pages (1 to 4, numbers the front file uses for
    objects stored directly) in an object stream; the font and the contents stored directly."""
    page = b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>"
    members = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
        3: page % 6,
        4: page % 7,
    }
    direct = {5: FONT, 6: stream(text_content(BACK_PAGES[0])),
              7: stream(text_content(BACK_PAGES[1]))}
    return make_objstm_pdf(direct, members)


def test_the_last_document_gives_the_pages_and_text():
    glued = text_pdf([["front page"]]) + back_file()
    doc = PDFDocument(glued)
    assert doc.xref_fallbacks == [False]
    assert [page.pageid for page in doc.get_pages()] == [3, 4]
    assert extract_text(glued) == expected_text(BACK_PAGES)
    assert extract_text(back_file()) == expected_text(BACK_PAGES)
