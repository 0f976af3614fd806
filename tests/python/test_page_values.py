"""PDFPage.attrs and PDFPage.annots share one value per object of the document.

Every object reached through references is converted once per document object, whatever page
or entry reaches it first, and references back into an object keep the document's cycles.
"""
import gc
import json
import sys
import threading
import time
import weakref

import pytest

from _kordune import PDFDocument, PDFStream
from pdf_fixtures import flate_stream, make_pdf, pages_pdf, stream


def linked_pages_pdf(links_of, extra=None):
    """Pages 10, 11, ... under the root 2; links_of(i) lists the page indices page i links to,
    each link an indirect annotation object with /Dest [page /Fit]."""
    count = len(links_of)
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] >>"
           % (b" ".join(b"%d 0 R" % (10 + i) for i in range(count)), count),
    }
    next_link = 10 + count
    for i, targets in enumerate(links_of):
        refs = []
        for target in targets:
            objects[next_link] = b"<< /Type /Annot /Subtype /Link /Dest [%d 0 R /Fit] >>" % (
                10 + target)
            refs.append(b"%d 0 R" % next_link)
            next_link += 1
        objects[10 + i] = b"<< /Type /Page /Parent 2 0 R /Annots [%s] >>" % b" ".join(refs)
    objects.update(extra or {})
    return make_pdf(objects)


def toc_links(pages):
    """Page 0 links to every page; every other page back to page 0 and on to the next."""
    return [list(range(pages))] + [[0, (i + 1) % pages] for i in range(1, pages)]


def test_links_to_their_own_page_give_the_page_and_keep_the_cycle():
    doc = PDFDocument(linked_pages_pdf([[0, 0]]))
    first, second = doc.get_page(0).annots
    page = first["Dest"][0]
    assert page["Type"] == "Page"
    assert second["Dest"][0] is page
    # The page holds the very annotations that lead to it.
    assert page["Annots"][0] is first and page["Annots"][1] is second
    assert page["Parent"]["Kids"][0] is page


@pytest.mark.parametrize("order", ["forward", "backward"])
def test_every_link_gives_its_page_in_any_reading_order(order):
    count = 6
    pages = PDFDocument(linked_pages_pdf(toc_links(count))).get_pages()
    indices = range(count) if order == "forward" else range(count - 1, -1, -1)
    targets = {i: [link["Dest"][0] for link in pages[i].annots] for i in indices}
    kids = targets[0][0]["Parent"]["Kids"]
    assert len(kids) == count
    for i, links in targets.items():
        expected = list(range(count)) if i == 0 else [0, (i + 1) % count]
        # Each target is the one value of that page, shared by every page and the page tree.
        assert [[j for j, kid in enumerate(kids) if kid is t] for t in links] == [
            [k] for k in expected]


def two_level_tree_pdf(per_node):
    """The root 2 holds the /Pages nodes 3 and 4, each holding per_node pages."""
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count %d >>" % (2 * per_node),
               5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    for node in (3, 4):
        first = 10 + (node - 3) * per_node * 2
        objects[node] = b"<< /Type /Pages /Parent 2 0 R /Kids [%s] /Count %d >>" % (
            b" ".join(b"%d 0 R" % (first + 2 * i) for i in range(per_node)), per_node)
        for i in range(per_node):
            page = first + 2 * i
            objects[page] = (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792]"
                             b" /Resources << /Font << /F1 5 0 R >> >> /Contents %d 0 R >>"
                             % (node, page + 1))
            objects[page + 1] = stream(b"BT /F1 12 Tf (page) Tj ET")
    return make_pdf(objects)


def shape(value, path=()):
    """The value as plain data, a value met again on its own path shown as "<back>"."""
    if any(value is seen for seen in path):
        return "<back>"
    if isinstance(value, dict):
        return {k: shape(v, path + (value,)) for k, v in value.items()}
    if isinstance(value, list):
        return [shape(v, path + (value,)) for v in value]
    if isinstance(value, PDFStream):
        return ("stream", shape(value.attrs, path + (value,)), value.rawdata)
    return value


@pytest.mark.parametrize("first", [None, 0, 7])
def test_attrs_do_not_depend_on_what_was_read_before(first):
    data = two_level_tree_pdf(4)
    fresh = [shape(PDFDocument(data).get_pages()[k].attrs) for k in range(8)]
    pages = PDFDocument(data).get_pages()
    if first is not None:
        pages[first].attrs
    attrs = [page.attrs for page in pages]
    assert [shape(a) for a in attrs] == fresh
    root = attrs[0]["Parent"]["Parent"]
    assert root["Count"] == 8
    for k, a in enumerate(attrs):
        node = a["Parent"]
        assert node["Parent"] is root and root["Kids"][k // 4] is node
        assert node["Kids"][k % 4]["Parent"] is node
        assert a["Resources"]["Font"]["F1"] is attrs[0]["Resources"]["Font"]["F1"]


def test_objects_reached_through_cycles_keep_their_one_value():
    # An appearance stream that refers to itself and to its annotation; a chain of two
    # references that lead to each other (no value at all); an object that is a reference to a
    # dict referring back to it; a missing object.
    extra = {
        20: b"<< /Subtype /Widget /AP << /N 21 0 R >> /Loop 22 0 R /Chain 24 0 R"
            b" /Gone 99 0 R >>",
        21: flate_stream(b"appearance", b"/Self 21 0 R /Annot 20 0 R"),
        22: b"23 0 R",
        23: b"22 0 R",
        24: b"25 0 R",
        25: b"<< /Back 24 0 R /Again 25 0 R >>",
    }
    doc = PDFDocument(pages_pdf([b"/Annots [20 0 R] /Contents 21 0 R"], extra=extra))
    (widget,) = doc.get_page(0).annots
    appearance = widget["AP"]["N"]
    assert isinstance(appearance, PDFStream)
    assert appearance.attrs["Self"] is appearance and appearance.attrs["Annot"] is widget
    assert appearance.get_data() == appearance.rawdata  # annotation values have no document
    assert widget["Loop"] is None and widget["Gone"] is None
    chained = widget["Chain"]
    assert chained["Back"] is chained and chained["Again"] is chained
    # attrs converts on its own, with the document: the same objects, other values.
    contents = doc.get_page(0).attrs["Contents"]
    assert contents is not appearance and contents.attrs["Self"] is contents
    assert contents.attrs["Annot"]["AP"]["N"] is contents
    assert contents.get_data() == b"appearance"


def test_pages_share_the_values_of_what_their_links_reach():
    doc = PDFDocument(linked_pages_pdf([[2], [2], [0]]))
    first, second, third = (page.annots for page in doc.get_pages())
    target = first[0]["Dest"][0]
    assert second[0]["Dest"][0] is target
    assert target["Annots"][0] is third[0]
    assert third[0]["Dest"][0]["Annots"][0] is first[0]
    # Each page object of the document, however it was made, reads the same values.
    assert doc.get_page(1).annots[0] is second[0]


def test_shared_values_live_as_long_as_the_document():
    class Marker:
        pass

    doc = PDFDocument(linked_pages_pdf([[1], [0]], extra={}))
    pages = doc.get_pages()
    target = pages[0].annots[0]["Dest"][0]
    target["marker"] = marker = Marker()
    pages[0].attrs["Parent"]["marker"] = attrs_marker = Marker()
    assert pages[1].annots[0]["Dest"][0]["Annots"][0]["Dest"][0] is target
    assert pages[1].attrs["Parent"]["marker"] is attrs_marker
    gone = [weakref.ref(marker), weakref.ref(attrs_marker)]
    del doc, pages, target, marker, attrs_marker
    gc.collect()
    assert [ref() for ref in gone] == [None, None]


def tracked_objects_made_by_reading_annots(count):
    # Each page links to the next, so one page's annotations reach every page.
    pages = PDFDocument(linked_pages_pdf([[(i + 1) % count] for i in range(count)])).get_pages()
    gc.collect()
    before = len(gc.get_objects())
    kept = [page.annots for page in pages]
    made = len(gc.get_objects()) - before
    assert [len(k) for k in kept] == [1] * count
    return made


def test_annots_of_every_page_cost_linear_work():
    # Each page used to convert the whole document again: count**2 objects.
    small, large = (tracked_objects_made_by_reading_annots(n) for n in (100, 400))
    assert large <= 4.4 * small
    assert small <= 20 * 100


class SleepsWhenCollected:
    """Garbage whose finalizer lets other threads run: a collection inside a conversion then
    hands the interpreter to them in the middle of it."""

    def __init__(self):
        self.cycle = self

    def __del__(self):
        time.sleep(0.0005)


def test_threads_reading_pages_share_one_value_per_object():
    count = 24
    doc = PDFDocument(linked_pages_pdf(toc_links(count)))
    pages = doc.get_pages()
    thresholds = gc.get_threshold()
    gc.set_threshold(40)
    try:
        barrier = threading.Barrier(8)
        read = {}

        def reader(start):
            barrier.wait()
            for k in range(count):
                i = (start * 3 + k) % count
                SleepsWhenCollected()
                read[i] = (pages[i].annots, pages[i].attrs)

        threads = [threading.Thread(target=reader, args=(t,)) for t in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        gc.set_threshold(*thresholds)
    gc.collect()  # the sleeping garbage left over
    kids = read[0][0][0]["Dest"][0]["Parent"]["Kids"]
    attr_kids = read[0][1]["Parent"]["Kids"]
    for i in range(count):
        annots, attrs = read[i]
        expected = list(range(count)) if i == 0 else [0, (i + 1) % count]
        assert len(annots) == len(expected)
        assert all(link["Dest"][0] is kids[k] for link, k in zip(annots, expected))
        assert attrs["Parent"]["Kids"] is attr_kids
        assert attr_kids[i]["Annots"][0]["Dest"][0] is attr_kids[expected[0]]


def test_a_read_from_a_finalizer_during_a_conversion_keeps_one_value_per_object():
    # A collection inside a conversion runs a finalizer that reads another page of the same
    # document: both conversions then give the same values.
    count = 12
    doc = PDFDocument(linked_pages_pdf(toc_links(count)))
    pages = doc.get_pages()
    state = ["before"]
    inner = []

    class ReadsAPage:
        def __del__(self):
            inner.append((state[0], pages[5].annots))

    thresholds, enabled = gc.get_threshold(), gc.isenabled()
    gc.disable()
    try:
        gc.collect()  # from here the young objects are counted afresh
        garbage = ReadsAPage()
        garbage.cycle = garbage
        del garbage
        # The read's call makes a few objects, its conversion many more: the collection
        # that finds the garbage comes in the middle of the conversion.
        gc.set_threshold(40)
        gc.enable()
        state[0] = "reading"
        outer = pages[0].annots
        state[0] = "after"
    finally:
        gc.set_threshold(*thresholds)
        (gc.enable if enabled else gc.disable)()
    gc.collect()
    assert [when for when, _ in inner] == ["reading"]
    back, onward = inner[0][1]
    kids = outer[0]["Dest"][0]["Parent"]["Kids"]
    assert len(outer) == len(kids) == count
    assert all(link["Dest"][0] is kids[k] for k, link in enumerate(outer))
    assert back["Dest"][0] is kids[0] and onward["Dest"][0] is kids[6]
    assert kids[5]["Annots"][0] is back and kids[5]["Annots"][1] is onward


def same_values(a, b, seen=None):
    """Two documents' values compared entry by entry, each pair of containers once."""
    seen = {} if seen is None else seen
    if isinstance(a, (dict, list)) and type(a) is type(b):
        if id(a) in seen:
            return seen[id(a)] is b
        seen[id(a)] = b
        if isinstance(a, dict):
            return a.keys() == b.keys() and all(same_values(a[k], b[k], seen) for k in a)
        return len(a) == len(b) and all(same_values(x, y, seen) for x, y in zip(a, b))
    return a == b


def test_two_documents_values_compare_by_a_walk_not_by_equality():
    data = linked_pages_pdf(toc_links(3))
    one, other = (PDFDocument(data).get_page(1).annots for _ in range(2))
    with pytest.raises(RecursionError):
        one == other
    with pytest.raises(ValueError, match="^Circular reference detected$"):
        json.dumps(one)
    assert same_values(one, other)
    one[0]["Dest"][0]["Parent"]["Count"] = 4
    assert not same_values(one, other)


@pytest.mark.parametrize("reader", ["annots", "attrs"])
def test_references_that_differ_only_in_generation_give_one_value(reader):
    """Lookups ignore the generation number, so `7 0 R` and `7 1 R` are one object and give
    one value, within a page and across pages."""
    data = make_pdf({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Annots [5 0 R 6 1 R] /Target 7 0 R >>",
        4: b"<< /Type /Page /Parent 2 0 R /Annots [6 0 R] /Target 7 1 R >>",
        5: b"<< /Type /Annot /Subtype /Link /Dest [7 0 R /Fit] >>",
        6: b"<< /Type /Annot /Subtype /Link /Dest [7 1 R /Fit] >>",
        7: b"<< /Title (the one target) >>",
    })
    first, second = PDFDocument(data).get_pages()[:2]
    if reader == "annots":
        (link5, link6), (again6,) = first.annots, second.annots
        assert link5["Dest"][0] is link6["Dest"][0]
        assert link6 is again6
        assert link5["Dest"][0] == {"Title": b"the one target"}
    else:
        assert first.attrs["Target"] is second.attrs["Target"]
        assert first.attrs["Target"] == {"Title": b"the one target"}
