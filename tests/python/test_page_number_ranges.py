"""A range given as `page_numbers` selects what its items would, read through its bounds: a
range of 10**18 or 10**40 items, which no list could hold, costs what the document's pages cost,
in every function that takes a page selection."""
import asyncio

import pytest

import _kordune as K
from table_fixtures import grid_content, letter_geometry, table_pdf

COUNT = 5
PDF = table_pdf([grid_content("p%d" % i) for i in range(COUNT)])
GEOMETRIES = [letter_geometry()] * COUNT


async def _drained(stream):
    return [page async for page in stream]


# Each function that takes page_numbers, reduced to the 0-based indices of the pages it gives.
def _from_path(call):
    def run(tmp_path, **kw):
        path = tmp_path / "doc.pdf"
        path.write_bytes(PDF)
        return call(str(path), tmp_path, **kw)
    return run


def _text_pages(text):
    # Each page's text starts with its grid's cells: "p<index> ...".
    return [int(page.split()[0][1:]) for page in text.split("\f")[:-1]]


def _page_ids(pages):
    return [page.pageid - 1 for page in pages]


FUNCTIONS = {
    "extract_text": lambda tmp_path, **kw: _text_pages(K.extract_text(PDF, **kw)),
    "extract_text_from_path": _from_path(
        lambda path, tmp_path, **kw: _text_pages(K.extract_text_from_path(path, **kw))),
    "extract_pages": lambda tmp_path, **kw: _page_ids(K.extract_pages(PDF, **kw)),
    "extract_pages_from_path": _from_path(
        lambda path, tmp_path, **kw: _page_ids(K.extract_pages_from_path(path, **kw))),
    "extract_pages_with_images": lambda tmp_path, **kw: _page_ids(
        K.extract_pages_with_images(PDF, str(tmp_path / "images"), **kw)),
    "extract_pages_with_images_from_path": _from_path(
        lambda path, tmp_path, **kw: _page_ids(K.extract_pages_with_images_from_path(
            path, str(tmp_path / "images"), **kw))),
    "extract_pages_async": lambda tmp_path, **kw: _page_ids(
        asyncio.run(_drained(K.extract_pages_async(PDF, **kw)))),
    "extract_pages_async_from_document": lambda tmp_path, **kw: _page_ids(
        asyncio.run(_drained(K.extract_pages_async_from_document(K.PDFDocument(PDF), **kw)))),
    "extract_tables_stream_from_document": lambda tmp_path, **kw: [
        index for index, _ in K.extract_tables_stream_from_document(
            K.PDFDocument(PDF), GEOMETRIES, **kw)],
}

# Ranges of every shape whose items a list can still hold.
SMALL_RANGES = [
    range(COUNT), range(1, 4), range(0, COUNT, 2), range(1, 100, 3), range(3, 3), range(4, 1),
    range(COUNT - 1, -1, -1), range(4, 0, -2), range(0, 5, -1), range(7, 40), range(2, 3),
]

# Ranges no list can hold, and ranges whose bounds pass 64 bits.
HUGE_RANGES = [
    range(10**18), range(10**40), range(1, 10**40, 2), range(10**40, 0, -1),
    range(3, 10**40, 10**39), range(0, 10**40, 2**64 + 1), range(2**64 - 2, 2**64 + 5),
    range(2**64 - 1, 0, -2**63), range(10**40 + 1, 0, -(10**40 - 3)),
]


def _selected(numbers):
    # What the document gives for a selection: its pages listed there, in document order.
    return [index for index in range(COUNT) if index in numbers]


@pytest.mark.parametrize("numbers", SMALL_RANGES, ids=repr)
def test_a_range_selects_what_its_list_selects(numbers):
    text = K.extract_text(PDF, page_numbers=numbers)
    assert text == K.extract_text(PDF, page_numbers=list(numbers))
    assert _text_pages(text) == _selected(numbers)
    for maxpages in (1, 2):
        assert (K.extract_text(PDF, page_numbers=numbers, maxpages=maxpages)
                == K.extract_text(PDF, page_numbers=list(numbers), maxpages=maxpages))


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("numbers", HUGE_RANGES, ids=repr)
def test_issue71_a_huge_range_is_read_through_its_bounds(name, numbers, tmp_path):
    assert FUNCTIONS[name](tmp_path, page_numbers=numbers) == _selected(numbers)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_issue71_a_huge_range_with_maxpages(name, tmp_path):
    assert FUNCTIONS[name](tmp_path, page_numbers=range(1, 10**40), maxpages=2) == [1, 2]


@pytest.mark.parametrize("numbers, first", [
    (range(-3, 2), -3), (range(-1, 10**40), -1), (range(3, -3, -1), -1),
    (range(10, -10, -3), -2), (range(-5, -1), -5), (range(-2, -9, -3), -2),
    (range(2, -10**40, -1 - 10**40), -10**40 + 1), (range(10**40, -10**40, -7), -3),
    (range(-10**40, 10**40), -10**40),
], ids=repr)
def test_a_range_with_negative_items_names_the_first(numbers, first):
    # The error of the list of its items: the first negative one it makes, in its order.
    position = numbers.index(first)
    assert position == 0 or numbers[position - 1] >= 0
    message = (r"^argument 'page_numbers': a page index cannot be negative \(the first page is "
               rf"0\), got {first}$")
    with pytest.raises(OverflowError, match=message):
        K.extract_text(PDF, page_numbers=numbers)
    with pytest.raises(OverflowError, match=message):
        K.extract_tables_stream_from_document(K.PDFDocument(PDF), GEOMETRIES,
                                              page_numbers=numbers)


def test_an_empty_range_selects_nothing():
    for numbers in (range(0), range(10**40, 0), range(0, 10**40, -1), range(-5, -5)):
        assert K.extract_text(PDF, page_numbers=numbers) == ""
        assert K.extract_pages(PDF, page_numbers=numbers) == []
