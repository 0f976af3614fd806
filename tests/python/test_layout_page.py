"""LTPage and its iteration: the engine page is wrapped without converting anything, and every
iteration step makes a fresh Python object (with its instance-dictionary entries) of the
page's, figure's or container's child."""
import gc

import pytest

import _kordune
from _kordune import LTPage, _testing
from layout_fixtures import (IDENTITY, SAMPLE, SAMPLE_KINDS, anno, box, char, describe, line,
                             make_page, sample_page)

BOX_KEYS = ["x0", "y0", "x1", "y1", "width", "height", "bbox"]


def kinds(container):
    return [type(item).__name__ for item in container]


def test_len_counts_direct_children_before_and_after_iteration():
    page = sample_page()
    assert len(page) == len(SAMPLE["items"]) == 9  # the text groups are not children
    assert kinds(page) == SAMPLE_KINDS
    assert len(page) == 9


def test_page_properties_and_repr():
    page = sample_page()
    assert (page.pageid, page.rotate, page.bbox) == (1, 0.0, (0.0, 0.0, 612.0, 792.0))
    assert (page.x0, page.y0, page.x1, page.y1) == (0.0, 0.0, 612.0, 792.0)
    assert (page.width, page.height) == (612.0, 792.0)
    assert repr(page) == "LTPage(pageid=1, bbox=(0.0, 0.0, 612.0, 792.0))"
    assert vars(page) == {}


@pytest.mark.parametrize("bbox, text", [
    ((0, 0, 612, 792), "(0.0, 0.0, 612.0, 792.0)"),
    ((0.00001, 0.5, 1e16, -0.0), "(1e-5, 0.5, 1e16, -0.0)"),
    ((float("nan"), float("inf"), float("-inf"), 123.25), "(NaN, inf, -inf, 123.25)"),
])
def test_page_repr_floats(bbox, text):
    assert repr(make_page(bbox=bbox, pageid=3)) == f"LTPage(pageid=3, bbox={text})"


def test_inverted_page_box_has_negative_size():
    page = make_page(bbox=(100, 50, 0, 0))
    assert (page.width, page.height) == (-100.0, -50.0)


def test_empty_page():
    page = make_page()
    assert len(page) == 0
    it = iter(page)
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)


def test_text_box_tree_with_character_fields():
    text_box = next(iter(sample_page()))
    assert type(text_box).__name__ == "LTTextBoxHorizontal"
    assert list(vars(text_box)) == BOX_KEYS
    assert text_box.bbox == (10.0, 680.0, 24.0, 712.0)  # the union of its lines
    first, second = list(text_box)
    assert kinds(first) == ["LTChar", "LTChar", "LTAnno"]
    h, i, end = list(first)
    assert list(vars(h)) == BOX_KEYS + ["adv", "size", "fontname", "matrix", "upright", "mcid",
                                        "tag", "text", "non_stroking_color", "stroking_color"]
    assert vars(h) == {
        "x0": 10.0, "y0": 700.0, "x1": 18.0, "y1": 712.0, "width": 8.0, "height": 12.0,
        "bbox": (10.0, 700.0, 18.0, 712.0), "adv": 8.0, "size": 12.0,
        "fontname": "Helvetica-Bold", "matrix": (12.0, 0.0, 0.0, 12.0, 10.0, 700.0),
        "upright": True, "mcid": 4, "tag": "P", "text": "H",
        "non_stroking_color": [1.0, 0.0, 0.0], "stroking_color": [0.5]}
    assert (h.fontname, h.size, h.adv, h.matrix, h.mcid, h.tag) == (
        "Helvetica-Bold", 12.0, 8.0, (12.0, 0.0, 0.0, 12.0, 10.0, 700.0), 4, "P")
    assert (h.non_stroking_color, h.stroking_color) == ([1.0, 0.0, 0.0], [0.5])
    assert h.text == h.get_text() == "H"
    state = h.graphicstate
    assert (state.scolor, state.ncolor) == ((0.5,), (1.0, 0.0, 0.0))
    assert (state.ncs.name, state.scs.name) == (b"DeviceRGB", b"DeviceGray")
    assert (h.ncs.name, h.scs.name) == (b"DeviceRGB", b"DeviceGray")
    assert (i.mcid, i.tag, i.ncs, i.stroking_color, i.matrix) == (None, None, None, None, IDENTITY)
    assert vars(end) == {"text": "\n"}
    assert first.get_text() == "Hi\n"
    assert second.get_text() == "\u05d1\u05d0\n"  # Hebrew in display order
    assert text_box.get_text() == "Hi\n\u05d1\u05d0\n"


def test_vertical_box_yields_vertical_lines():
    vertical = list(sample_page())[1]
    assert type(vertical).__name__ == "LTTextBoxVertical"
    (column,) = list(vertical)
    assert type(column).__name__ == "LTTextLineVertical"
    c, _ = list(column)
    assert c.upright is False and c.get_text() == "\u7e26"


def test_graphics_from_the_page():
    _, _, _, ln, rect, curve, image, figure, _ = list(sample_page())
    assert vars(ln) == {
        "x0": 0.0, "y0": 0.0, "x1": 100.0, "y1": 0.0, "width": 100.0, "height": 0.0,
        "bbox": (0.0, 0.0, 100.0, 0.0), "pts": [(0.0, 0.0), (100.0, 0.0)], "linewidth": 2.0,
        "stroke": True, "fill": False, "non_stroking_color": None,
        "stroking_color": [0.0, 0.0, 1.0]}
    assert (ln.p0, ln.p1, ln.mcid, ln.tag) == ((0.0, 0.0), (100.0, 0.0), 7, "Artifact")
    assert ln.original_path == [("m", (0.0, 0.0)), ("l", (100.0, 0.0))]
    assert ln.dashing_style == ([3.0, 1.0], 0.5)
    assert repr(ln) == "LTLine(p0=(0.0, 0.0), p1=(100.0, 0.0))"

    assert list(vars(rect)) == BOX_KEYS + ["linewidth", "stroke", "fill", "non_stroking_color",
                                           "stroking_color"]
    assert (rect.bbox, rect.linewidth, rect.fill, rect.non_stroking_color) == (
        (10.0, 20.0, 30.0, 40.0), 0.5, True, [])
    assert repr(rect) == "LTRect(bbox=(10.0, 20.0, 30.0, 40.0), linewidth=0.5)"

    assert list(vars(curve)) == BOX_KEYS + ["pts", "linewidth", "stroke", "fill", "evenodd",
                                            "non_stroking_color", "stroking_color"]
    assert curve.pts == [(0.0, 0.0), (5.0, 10.0), (10.0, 0.0)]
    assert curve.bbox == (0.0, 0.0, 10.0, 10.0) and curve.evenodd is True
    assert curve.original_path == [("m", (0.0, 0.0)), ("c", (1.0, 2.0), (3.0, 4.0), (10.0, 0.0)),
                                   ("h",)]
    assert repr(curve) == "LTCurve(pts=3)"

    assert vars(image) == {
        "x0": 100.0, "y0": 100.0, "x1": 200.0, "y1": 150.0, "width": 100.0, "height": 50.0,
        "bbox": (100.0, 100.0, 200.0, 150.0), "name": "Im0", "srcsize": (None, 20),
        "imagemask": True, "bits": 1, "colorspace": ["DeviceGray"]}

    # The figure's box is its rectangle through its matrix.
    assert vars(figure) == {
        "x0": 100.0, "y0": 200.0, "x1": 140.0, "y1": 220.0, "width": 40.0, "height": 20.0,
        "bbox": (100.0, 200.0, 140.0, 220.0), "name": "Fm1", "matrix": (2.0, 0.0, 0.0, 2.0, 100.0,
                                                                        200.0)}
    assert len(figure) == 2 and kinds(figure) == ["LTChar", "LTFigure"]
    inner = list(figure)[1]
    assert kinds(inner) == ["LTCurve"]


def test_nested_page_is_wrapped_and_converted_when_iterated():
    nested = list(sample_page())[-1]
    assert type(nested) is LTPage
    assert vars(nested) == {}
    assert repr(nested) == "LTPage(pageid=9, bbox=(0.0, 0.0, 100.0, 50.0))"
    assert (nested.rotate, len(nested), kinds(nested)) == (90.0, 1, ["LTRect"])


def test_iterating_twice_gives_distinct_objects_with_equal_attributes():
    page = sample_page()
    first, second = list(page), list(page)
    assert len(first) == len(second) == 9
    for a, b in zip(first, second):
        assert a is not b
        assert describe(a) == describe(b)
    # Down to the characters.
    chars_a = list(next(iter(first[0])))
    chars_b = list(next(iter(first[0])))
    assert all(a is not b for a, b in zip(chars_a, chars_b))
    assert describe(sample_page()) == describe(page)


def test_iterators_are_independent_and_their_own_iterators():
    page = sample_page()
    a, b = iter(page), iter(page)
    assert iter(a) is a
    assert type(next(a)).__name__ == "LTTextBoxHorizontal"
    assert type(next(a)).__name__ == "LTTextBoxVertical"
    assert type(next(b)).__name__ == "LTTextBoxHorizontal"
    it_type = type(a)
    assert it_type.__name__ == "PyLTPageIter" and it_type.__doc__ == "Iterator over LTPage items"
    assert not hasattr(a, "__dict__")
    assert not hasattr(_kordune, "PyLTPageIter")


def test_changes_to_objects_never_reach_the_page_or_later_objects():
    page = sample_page()
    text_box = next(iter(page))
    h = next(iter(next(iter(text_box))))
    vars(h)["text"] = "changed"
    h.note = "mine"
    _, _, _, ln, *_ = list(page)
    ln.original_path = [("m", (5, 5))]
    ln.dashing_style = None
    h_again = next(iter(next(iter(next(iter(page))))))
    assert h_again.text == "H" and not hasattr(h_again, "note")
    ln_again = list(page)[3]
    assert ln_again.original_path == [("m", (0.0, 0.0)), ("l", (100.0, 0.0))]
    assert ln_again.dashing_style == ([3.0, 1.0], 0.5)
    # A page copy renders the engine page as built, whatever was done to the objects.
    assert describe(_testing.layout_page_copy(page)) == describe(sample_page())


def test_own_attributes_on_a_page_survive_iteration():
    page = sample_page()
    page.source = "test"
    list(page)
    assert page.source == "test" and vars(page) == {"source": "test"}


def test_page_copy_keeps_children_and_text_groups():
    page = sample_page()
    copy = _testing.layout_page_copy(page)
    assert copy is not page and describe(copy) == describe(page)
    expected = [["H", ["v"]]]  # a group of a box and of a group of one box
    assert _testing.layout_text_groups(page) == expected
    assert _testing.layout_text_groups(copy) == expected
    assert _testing.layout_text_groups(make_page()) is None


def test_objects_outlive_their_page_and_iterator():
    it = iter(sample_page())
    text_box = next(it)
    line_it = iter(next(iter(text_box)))
    del it, text_box
    gc.collect()
    h = next(line_it)
    assert (h.get_text(), h.fontname, h.bbox) == ("H", "Helvetica-Bold", (10.0, 700.0, 18.0, 712.0))


def test_deep_figures_iterate_one_level_at_a_time():
    inner = {"kind": "figure", "name": "F0", "items": [char("z", (0, 0, 1, 1))]}
    for k in range(1, 300):
        inner = {"kind": "figure", "name": f"F{k}", "items": [inner]}
    obj = next(iter(make_page(inner)))
    depth = 0
    while type(obj).__name__ == "LTFigure":
        assert len(obj) == 1
        obj = next(iter(obj))
        depth += 1
    assert depth == 300 and obj.get_text() == "z"


def test_lines_left_at_top_level_and_annotations():
    page = make_page(line(char("a", (0, 0, 5, 10)), char("b", (5, 0, 10, 10)), anno("\n")),
                     box())
    top_line, empty_box = list(page)
    assert len(top_line) == 3 and kinds(top_line) == ["LTChar", "LTChar", "LTAnno"]
    assert top_line.get_text() == "ab\n"
    assert len(empty_box) == 0 and empty_box.get_text() == ""
