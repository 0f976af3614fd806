"""The PDFPage class: boxes, rotation, label, and the attribute, annotation and resource values."""
import sys
import threading

import pytest

from _kordune import PDFDocument, PDFPage, PDFStream
from pdf_fixtures import flate_stream, make_pdf, pages_pdf


def page_of(entries, **kwargs):
    doc = PDFDocument(pages_pdf([entries], **kwargs))
    return doc, doc.get_page(0)


def test_boxes_rotation_and_label():
    doc, page = page_of(
        b"/CropBox [10 20 300 400] /BleedBox [1 2 3 4] /TrimBox [5 6 7 8] /ArtBox [0 0 9.5 9.5]"
        b" /Rotate -90",
        catalog=b"/PageLabels << /Nums [0 << /P (Cover) >>] >>",
    )
    assert page.pageid == 3
    assert page.mediabox == (0.0, 0.0, 612.0, 792.0)  # inherited from the page tree
    assert page.cropbox == (10.0, 20.0, 300.0, 400.0)
    assert (page.bleedbox, page.trimbox, page.artbox) == (
        (1.0, 2.0, 3.0, 4.0), (5.0, 6.0, 7.0, 8.0), (0.0, 0.0, 9.5, 9.5))
    assert page.rotate == 270
    assert page.label == "Cover"


def test_optional_boxes_and_label_absent():
    _, page = page_of(b"")
    assert (page.bleedbox, page.trimbox, page.artbox, page.label) == (None, None, None, None)
    assert page.cropbox == page.mediabox == (0.0, 0.0, 612.0, 792.0)


@pytest.mark.parametrize(
    "box, shown",
    [
        (b"[0 0 612 792]", "Some((0.0, 0.0, 612.0, 792.0))"),
        (b"[-0.5 0.00000015 612.25 10000000000000000]", "Some((-0.5, 1.5e-7, 612.25, 1e16))"),
        (b"[0.0001 0.001 123456789012345 0.1]", "Some((0.0001, 0.001, 123456789012345.0, 0.1))"),
    ],
)
def test_repr(box, shown):
    _, page = page_of(b"/MediaBox " + box + b" /Rotate 90")
    assert repr(page) == f"PDFPage(pageid=3, mediabox={shown}, rotate=90)"


def test_pages_have_no_constructor():
    with pytest.raises(TypeError):
        PDFPage()


def test_attrs_resolve_references_and_are_kept():
    doc, page = page_of(
        b"/Resources 10 0 R /Contents 11 0 R",
        extra={10: b"<< /Font << /F1 12 0 R >> >>", 11: flate_stream(b"q Q"),
               12: b"<< /Type /Font /BaseFont /Helvetica >>"},
    )
    attrs = page.attrs
    assert attrs["Type"] == "Page"
    assert attrs["Resources"] == {"Font": {"F1": {"Type": "Font", "BaseFont": "Helvetica"}}}
    assert attrs["Parent"]["Type"] == "Pages"
    contents = attrs["Contents"]
    assert isinstance(contents, PDFStream) and contents.get_data() == b"q Q"
    attrs["Extra"] = 1
    assert page.attrs is attrs and page.attrs["Extra"] == 1
    assert doc.get_page(0).attrs is not attrs  # each page object has its own cache


def test_resources_keep_references_bound_to_the_document():
    from pdfminer.pdftypes import PDFObjRef

    doc, page = page_of(b"", pages_entries=b"/MediaBox [0 0 1 1] /Resources << /Font << /F1 9 0 R >>"
                        b" /ProcSet [/PDF /Text] >>", extra={9: b"<< /Type /Font >>"})
    resources = page.resources
    assert resources["ProcSet"] == ["PDF", "Text"]
    ref = resources["Font"]["F1"]
    assert isinstance(ref, PDFObjRef) and ref.objid == 9 and ref.doc is doc
    assert page.resources is resources


def test_page_without_resources_has_an_empty_dict():
    _, page = page_of(b"")
    assert page.resources == {}


def test_conversion_errors_propagate_and_leave_nothing_cached(monkeypatch):
    # A missing pdfminer must not look like a page without resources.
    _, page = page_of(b"/Resources << /Font << /F1 9 0 R >> >>", extra={9: b"<< >>"})
    saved = sys.modules["pdfminer.pdftypes"]
    monkeypatch.setitem(sys.modules, "pdfminer.pdftypes", None)
    with pytest.raises(ImportError):
        page.resources
    monkeypatch.setitem(sys.modules, "pdfminer.pdftypes", saved)
    assert page.resources["Font"]["F1"].objid == 9


def test_attrs_need_no_pdfminer(without_pdfminer):
    _, page = page_of(b"/Resources << /Font << /F1 9 0 R >> >>", extra={9: b"<< /Type /Font >>"})
    assert page.attrs["Resources"] == {"Font": {"F1": {"Type": "Font"}}}


ANNOTS = {
    10: b"<< /Subtype /Link /Rect [0 0 1 1] >>",
    11: b"<< /Subtype /Text /AP << /N 12 0 R >> >>",
    12: flate_stream(b"appearance"),
}


@pytest.mark.parametrize(
    "annots, subtypes",
    [
        (b"[10 0 R 99 0 R 11 0 R]", ["Link", "Text"]),  # the missing object is left out
        (b"13 0 R", ["Link"]),  # an indirect array
        (b"98 0 R", []),  # a reference to nothing
        (b"(not an array)", []),
        (b"", []),
    ],
    ids=["array", "indirect", "missing", "other", "absent"],
)
def test_annots(annots, subtypes):
    entry = b"/Annots " + annots if annots else b""
    _, page = page_of(entry, extra={**ANNOTS, 13: b"[10 0 R]"})
    listed = page.annots
    assert [a["Subtype"] for a in listed] == subtypes
    assert page.annots is listed


def reachable_containers(value):
    seen, todo = set(), [value]
    while todo:
        item = todo.pop()
        if isinstance(item, (dict, list)) and id(item) not in seen:
            seen.add(id(item))
            todo.extend(item.values() if isinstance(item, dict) else item)
    return len(seen)


@pytest.mark.parametrize("links", [40, 160])
def test_links_share_what_they_reach(links):
    # Each link's /Dest leads to a page, its /Parent to the page tree and from there to every
    # page: converted afresh per link, the list would hold the document once per link.
    pages = 30
    first_link = 3 + pages
    own_annots = b"/Annots [%s]" % b" ".join(b"%d 0 R" % (first_link + k) for k in range(links))
    extra = {first_link + k: b"<< /Subtype /Link /Rect [0 0 1 1] /Dest [%d 0 R /Fit] >>"
             % (4 + k % (pages - 1)) for k in range(links)}
    doc = PDFDocument(pages_pdf([own_annots] + [b"/Rotate 0"] * (pages - 1), extra=extra))
    listed = doc.get_page(0).annots
    assert len(listed) == links
    # Links to one page give that page's one dictionary.
    by_page = {}
    for k, link in enumerate(listed):
        by_page.setdefault(k % (pages - 1), []).append(link["Dest"][0])
    for targets in by_page.values():
        assert None not in targets
        assert len({id(t) for t in targets}) == 1
    # Each link (dict, /Rect, /Dest), each page (dict, /MediaBox), the tree and its /Kids.
    assert reachable_containers(listed) <= 1 + 3 * links + 2 * pages + 2 + links


def test_a_reference_back_into_the_entry_being_converted_gives_that_entry():
    doc = PDFDocument(pages_pdf([b"/Annots [10 0 R 11 0 R]"], extra={
        10: b"<< /Subtype /Link /Dest [3 0 R /Fit] >>",
        11: b"<< /Subtype /Link /Dest [3 0 R /Fit] >>"}))
    first, second = doc.get_page(0).annots
    page = first["Dest"][0]
    # The first entry reaches the second through its page, while that page and the first
    # entry are still being converted: both come back as themselves.
    assert page["Annots"][0] is first
    assert page["Annots"][1] is second and second["Dest"][0] is page


def test_streams_in_annots_have_no_document_to_decode_through():
    _, page = page_of(b"/Annots [11 0 R]", extra=ANNOTS)
    appearance = page.annots[0]["AP"]["N"]
    assert isinstance(appearance, PDFStream)
    assert appearance.get_data() == appearance.rawdata != b"appearance"
    assert appearance.attrs["Filter"] == "FlateDecode"


@pytest.mark.parametrize(
    "name, doc",
    [
        ("pageid", "Page object ID"),
        ("mediabox", "Media box (physical page size) as (x0, y0, x1, y1)"),
        ("cropbox", "Crop box (the media box when the page sets none)"),
        ("label", "Page label (logical page number)"),
        ("attrs", "Get page attributes dict (resolved)"),
        ("annots", "Get page annotations as list of dicts"),
        ("resources",
         "Get page resources dict (inherited ones included; references left as PDFObjRef)"),
    ],
)
def test_property_docstrings(name, doc):
    assert getattr(PDFPage, name).__doc__ == doc


def test_class_docstring():
    assert PDFPage.__doc__ == "PDF Page - represents a single page in a PDF document."


@pytest.mark.parametrize("member", ["attrs", "resources", "annots"])
def test_threads_reading_one_page_get_one_stored_value(member):
    fonts = b" ".join(b"/F%d %d 0 R" % (i, 20 + i) for i in range(200))
    extra = {20 + i: b"<< /Type /Font /N %d >>" % i for i in range(200)}
    extra[10] = b"<< /Subtype /Link >>"
    doc = PDFDocument(pages_pdf([b"/Resources << /Font << %s >> >> /Annots [10 0 R 10 0 R]" % fonts],
                                extra=extra))
    expected = getattr(doc.get_page(0), member)  # one thread, a page object of its own
    page = doc.get_page(0)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # switch threads in the middle of conversions
    try:
        barrier = threading.Barrier(8)
        results = []

        def read():
            barrier.wait()
            results.append(getattr(page, member))

        threads = [threading.Thread(target=read) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(interval)
    assert len(results) == 8
    assert all(r is results[0] for r in results)
    assert results[0] == expected


def flat_tree_pdf(n):
    """n pages under one /Pages node, each referring back to it and to one shared stream."""
    kids = b" ".join(b"%d 0 R" % (10 + i) for i in range(n))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792]"
           b" /Resources << /Font << /F1 3 0 R >> >> >>" % (kids, n),
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        4: flate_stream(b"BT /F1 12 Tf 72 720 Td (marker) Tj ET"),
    }
    for i in range(n):
        objects[10 + i] = b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"
    return make_pdf(objects)


def test_attrs_share_the_objects_they_reach():
    doc = PDFDocument(flat_tree_pdf(3))
    first, second = doc.get_page(0).attrs, doc.get_pages()[1].attrs
    # One conversion of the page tree and of the content stream per document object.
    assert first is not second
    assert first["Parent"] is second["Parent"]
    assert first["Contents"] is second["Contents"]
    assert first["Resources"]["Font"]["F1"] is second["Resources"]["Font"]["F1"]
    tree = first["Parent"]
    assert tree["Count"] == 3 and len(tree["Kids"]) == 3
    # References back into the tree being converted give the tree.
    assert all(kid["Parent"] is tree for kid in tree["Kids"])
    assert tree["Kids"][0]["Contents"] is first["Contents"]
    # Another document object converts on its own.
    assert PDFDocument(flat_tree_pdf(3)).get_page(0).attrs["Parent"] is not tree


def tracked_objects_made_by_reading_attrs(n):
    import gc

    pages = PDFDocument(flat_tree_pdf(n)).get_pages()
    gc.collect()
    before = len(gc.get_objects())
    kept = [page.attrs for page in pages]
    made = len(gc.get_objects()) - before
    assert len(kept) == n
    return made


def test_attrs_of_every_page_cost_linear_work():
    # Each page used to convert the whole tree behind /Parent again: n**2 objects.
    small, large = (tracked_objects_made_by_reading_attrs(n) for n in (200, 400))
    assert large <= 2.2 * small
    assert small <= 20 * 200
