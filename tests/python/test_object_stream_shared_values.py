"""Members of an object stream that give one position share one value: the engine parses it
once, and every conversion to Python (page attributes and annotations, info, getobj) makes one
Python value for it, however many numbers lead there. Each number converting the value again
made members x value objects from a small file (issue 70)."""
import pytest

from _kordune import PDFDocument
from pdf_fixtures import make_pdf, stream

FIRST = 100
COUNT = 40
MEMBERS = range(FIRST, FIRST + COUNT)


def refs(numbers):
    return b" ".join(b"%d 0 R" % n for n in numbers)


def shared_members_pdf(value):
    """Two pages and an info dictionary naming members 100..139 of object stream 10, which all
    give offset 0, where `value` stands. No section lists the members: they are found through
    the index of object streams."""
    header = b"".join(b"%d 0 " % n for n in MEMBERS)
    return make_pdf({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Annots [%s] /Shared [%s] >>"
           % (refs(MEMBERS), refs(MEMBERS)),
        4: b"<< /Type /Page /Parent 2 0 R /Annots [%d 0 R] /Shared [%d 0 R] >>"
           % (FIRST + 20, FIRST + 39),
        5: b"<< /Producer (x) /Shared [%s] >>" % refs(MEMBERS),
        10: stream(header + value, b"/Type /ObjStm /N %d /First %d" % (COUNT, len(header))),
    }, trailer=b"/Root 1 0 R /Info 5 0 R")


ANNOT = b"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Numbers [1 2 3] >>"
EXPECTED = {"Type": "Annot", "Subtype": "Text", "Rect": [0, 0, 1, 1], "Numbers": [1, 2, 3]}


def one_value(values):
    """The one value every item of `values` is."""
    assert len(values) > 0
    assert all(v is values[0] for v in values)
    return values[0]


def test_page_attributes_give_one_value_on_every_page():
    first, second = PDFDocument(shared_members_pdf(ANNOT)).get_pages()
    value = one_value(first.attrs["Shared"])
    assert value == EXPECTED
    assert second.attrs["Shared"][0] is value


def test_page_annotations_give_one_value_on_every_page():
    first, second = PDFDocument(shared_members_pdf(ANNOT)).get_pages()
    assert len(first.annots) == COUNT
    value = one_value(first.annots)
    assert value == EXPECTED
    assert second.annots[0] is value


def test_info_gives_one_value():
    (info,) = PDFDocument(shared_members_pdf(ANNOT)).info
    value = one_value(info["Shared"])  # names as pdfminer literals here
    assert value["Subtype"].name == b"Text"
    assert value["Numbers"] == [1, 2, 3]


def test_getobj_gives_one_value_for_every_number():
    doc = PDFDocument(shared_members_pdf(ANNOT))
    value = one_value([doc.getobj(n) for n in MEMBERS])
    assert value["Subtype"].name == b"Text"
    assert value["Numbers"] == [1, 2, 3]
    # Each number keeps the value it was given.
    assert doc.getobj(FIRST + 7) is value


@pytest.mark.parametrize("reader", ["attrs", "info"])
def test_a_shared_value_that_names_its_own_members_is_a_cycle(reader):
    """Each member's value names member 101, which is that same value: converting it meets the
    value it is converting, as a dictionary naming its own number does."""
    doc = PDFDocument(shared_members_pdf(b"<< /Next %d 0 R /N 5 >>" % (FIRST + 1)))
    if reader == "attrs":
        value = one_value(doc.get_pages()[0].attrs["Shared"])
        assert value["Next"] is value  # page attributes keep the document's cycles
    else:
        value = one_value(doc.info[0]["Shared"])
        assert value["Next"] is None
    assert value["N"] == 5
