"""The graphics layout classes: LTLine, LTRect and LTCurve (also built from Python), LTImage and
LTFigure."""
import pytest

from _kordune import LTCurve, LTLine, LTRect
from layout_fixtures import char, make_page

PATH_CLASSES = [LTLine, LTRect, LTCurve]
LENGTH_ERROR = "^expected tuple of length 2, but got tuple of length {}$"


def test_line_keeps_its_first_two_points():
    ln = LTLine(1, [(0, 0), (10, 5), (20, 20)])
    assert (ln.p0, ln.p1, ln.bbox) == ((0.0, 0.0), (10.0, 5.0), (0.0, 0.0, 10.0, 5.0))
    assert ln.pts == [(0.0, 0.0), (10.0, 5.0)]
    assert ln.pts is not ln.pts
    assert repr(ln) == "LTLine(p0=(0.0, 0.0), p1=(10.0, 5.0))"


@pytest.mark.parametrize("pts, p0, p1, bbox", [
    ([(3, 4)], (3.0, 4.0), (3.0, 4.0), (3.0, 4.0, 3.0, 4.0)),
    ([], (0.0, 0.0), (0.0, 0.0), (0.0, 0.0, 0.0, 0.0)),
    ([(10, 5), (0, 0)], (10.0, 5.0), (0.0, 0.0), (0.0, 0.0, 10.0, 5.0)),
])
def test_line_point_cases(pts, p0, p1, bbox):
    ln = LTLine(1, pts)
    assert (ln.p0, ln.p1, ln.bbox, ln.pts) == (p0, p1, bbox, [p0, p1])
    assert (ln.width, ln.height) == (bbox[2] - bbox[0], bbox[3] - bbox[1])


def test_rect_and_curve_boxes():
    rect = LTRect(1, [(10, 10), (0, 0), (0, 10), (10, 0)])
    assert rect.bbox == (0.0, 0.0, 10.0, 10.0)
    assert not hasattr(rect, "pts") and not hasattr(rect, "evenodd")
    assert repr(rect) == "LTRect(bbox=(0.0, 0.0, 10.0, 10.0), linewidth=1)"
    assert LTRect(2.5, []).bbox == (0.0, 0.0, 0.0, 0.0)
    assert repr(LTRect(0.1, [(0, 0), (1e-5, 2)])) == "LTRect(bbox=(0.0, 0.0, 1e-5, 2.0), linewidth=0.1)"
    curve = LTCurve(1, [])
    assert (curve.bbox, curve.pts, repr(curve)) == ((0.0, 0.0, 0.0, 0.0), [], "LTCurve(pts=0)")
    curve = LTCurve(1, [(0, 0), (4, -2), (1, 7), (2, 2)], evenodd=True)
    assert (curve.bbox, repr(curve), curve.evenodd) == ((0.0, -2.0, 4.0, 7.0), "LTCurve(pts=4)", True)
    assert curve.pts == [(0.0, 0.0), (4.0, -2.0), (1.0, 7.0), (2.0, 2.0)]


@pytest.mark.parametrize("cls", PATH_CLASSES)
def test_built_from_python(cls):
    obj = cls(2, [(0, 0), (1, 1)], True, False, False, (1, 0, 0), 0.5, ([2], 1))
    assert (obj.linewidth, obj.stroke, obj.fill) == (2.0, True, False)
    assert (obj.stroking_color, obj.non_stroking_color) == ([1.0, 0.0, 0.0], [0.5])
    assert obj.dashing_style == ([2.0], 1.0)
    assert (obj.mcid, obj.tag, obj.original_path) == (None, None, None)
    assert vars(obj) == {}


@pytest.mark.parametrize("value, stored", [
    (None, None), (0.5, [0.5]), (1, [1.0]), (True, [1.0]), ((1, 0, 0), [1.0, 0.0, 0.0]),
    ([], []), ("red", None), ([1, "x"], None), ({"r": 1}, None), (b"\x00\xff", [0.0, 255.0]),
    (range(3), [0.0, 1.0, 2.0]), (object(), None),
])
def test_colour_arguments_are_lenient(value, stored):
    for cls in PATH_CLASSES:
        obj = cls(1, [], stroking_color=value, non_stroking_color=value)
        assert obj.stroking_color == stored and obj.non_stroking_color == stored


@pytest.mark.parametrize("value, stored", [
    (([3, 1], 0), ([3.0, 1.0], 0.0)), (((), 2), ([], 2.0)), ([[3, 1], 0], None),
    (([3, 1],), None), (("ab", 0), None), (([3, "x"], 0), None), (([1], "x"), None),
    (None, None),
])
def test_dashing_argument_is_lenient(value, stored):
    assert LTCurve(1, [], dashing=value).dashing_style == stored


@pytest.mark.parametrize("kwargs, error, message", [
    ({"linewidth": "1", "pts": []}, TypeError, "^argument 'linewidth': "),
    ({"linewidth": None, "pts": []}, TypeError, "^argument 'linewidth': "),
    ({"linewidth": 1, "pts": "ab"}, TypeError, "^argument 'pts': "),
    ({"linewidth": 1, "pts": 5}, TypeError, "^argument 'pts': "),
    ({"linewidth": 1, "pts": [[1, 2]]}, TypeError, "^argument 'pts': "),
    ({"linewidth": 1, "pts": [(1, "y")]}, TypeError, "^argument 'pts': "),
    ({"linewidth": 1, "pts": [(1, 2, 3)]}, ValueError, LENGTH_ERROR.format(3)),
    ({"linewidth": 1, "pts": [(1,)]}, ValueError, LENGTH_ERROR.format(1)),
    ({"linewidth": 1, "pts": [], "stroke": 1}, TypeError, "^argument 'stroke': "),
    ({"linewidth": 1, "pts": [], "fill": None}, TypeError, "^argument 'fill': "),
    ({"linewidth": 1, "pts": [], "evenodd": 0}, TypeError, "^argument 'evenodd': "),
    ({"linewidth": "x", "pts": "ab", "stroke": 1}, TypeError, "^argument 'linewidth': "),
])
def test_constructor_errors(kwargs, error, message):
    for cls in PATH_CLASSES:
        with pytest.raises(error, match=message):
            cls(**kwargs)


@pytest.mark.parametrize("call", [
    lambda cls: cls(1), lambda cls: cls(pts=[]), lambda cls: cls(1, [], False, False, False, None,
                                                                 None, None, "extra"),
    lambda cls: cls(1, [], colour=None),
])
def test_argument_parsing_errors(call):
    for cls in PATH_CLASSES:
        with pytest.raises(TypeError):
            call(cls)


def test_evenodd_given_to_a_line_is_accepted_and_not_shown():
    ln = LTLine(1, [(0, 0), (1, 1)], evenodd=True)
    assert not hasattr(ln, "evenodd")


@pytest.mark.parametrize("cls", PATH_CLASSES)
def test_original_path_property(cls):
    obj = cls(1, [(0, 0), (1, 1)])
    obj.original_path = [("m", (0, 0)), ("c", [(1, 2), (3, 4), (5, 6)]), ("h",)]
    expected = [("m", (0.0, 0.0)), ("c", (1.0, 2.0), (3.0, 4.0), (5.0, 6.0)), ("h",)]
    assert obj.original_path == expected
    assert obj.original_path is not obj.original_path
    obj.original_path = obj.original_path  # the read form parses back to the same path
    assert obj.original_path == expected
    with pytest.raises(TypeError, match="^original_path command must be a single character$"):
        obj.original_path = [("mm", (0, 0))]
    with pytest.raises(ValueError, match=LENGTH_ERROR.format(3)):
        obj.original_path = [("m", (0, 0, 0))]
    assert obj.original_path == expected  # unchanged by the failures
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del obj.original_path
    obj.original_path = None
    assert obj.original_path is None


def test_original_path_value_may_read_the_object_being_set():
    curve = LTCurve(1, [])
    seen = []

    class Segments:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i > 0:
                raise IndexError(i)
            seen.append(curve.original_path)
            return ("m", (1, 2))

    curve.original_path = Segments()
    assert seen == [None] and curve.original_path == [("m", (1.0, 2.0))]


@pytest.mark.parametrize("cls", PATH_CLASSES)
def test_dashing_style_property_is_strict(cls):
    obj = cls(1, [], dashing=([3, 1], 0))
    assert obj.dashing_style == ([3.0, 1.0], 0.0)
    for bad in ([[3, 1], 0], ("ab", 0), ([3, "x"], 0), ([1], "x"), 5):
        with pytest.raises(TypeError, match="^argument 'dashing_style': "):
            obj.dashing_style = bad
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 1$"):
        obj.dashing_style = ([1],)
    assert obj.dashing_style == ([3.0, 1.0], 0.0)
    obj.dashing_style = ((2.5,), 1)
    assert obj.dashing_style == ([2.5], 1.0)
    obj.dashing_style = None
    assert obj.dashing_style is None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del obj.dashing_style


@pytest.mark.parametrize("cls", PATH_CLASSES)
def test_other_properties_are_read_only(cls):
    obj = cls(1, [(0, 0)])
    for name in ("linewidth", "stroke", "fill", "mcid", "tag", "stroking_color", "x0", "bbox"):
        with pytest.raises(AttributeError):
            setattr(obj, name, 1)


def test_image_and_figure_from_a_page():
    page = make_page(
        {"kind": "image", "name": "X", "bbox": (0, 0, 4, 3), "srcsize": (None, 7), "bits": 8,
         "colorspace": ["ICCBased", "DeviceRGB"]},
        {"kind": "image", "srcsize": (5, None)},
        {"kind": "figure", "name": "F", "rect": (1, 2, 3, 4),
         "items": [char("a", (1, 2, 3, 4)), {"kind": "rect", "bbox": (1, 2, 3, 4)}]})
    image, other, figure = list(page)
    assert (image.name, image.srcsize, image.imagemask, image.bits) == ("X", (None, 7), False, 8)
    assert image.colorspace == ["ICCBased", "DeviceRGB"] and other.srcsize == (5, None)
    assert image.colorspace is not image.colorspace
    assert (figure.name, figure.matrix, figure.bbox) == (
        "F", (1.0, 0.0, 0.0, 1.0, 0.0, 0.0), (1.0, 2.0, 4.0, 6.0))
    assert len(figure) == 2
    first, second = list(figure), list(figure)
    assert [type(o).__name__ for o in first] == ["LTChar", "LTRect"]
    assert all(a is not b and vars(a) == vars(b) for a, b in zip(first, second))


def test_docstrings():
    signature = ("(linewidth, pts, stroke=False, fill=False, evenodd=False, stroking_color=None, "
                 "non_stroking_color=None, dashing=None)")
    for cls, doc in ((LTLine, "Layout line - a straight line in the PDF."),
                     (LTRect, "Layout rectangle - a rectangle in the PDF."),
                     (LTCurve, "Python wrapper for LTCurve")):
        assert cls.__text_signature__ == signature and cls.__doc__ == doc
        assert cls.linewidth.__doc__ == "Line width"
        assert cls.dashing_style.__doc__ == "Dashing style: (pattern, phase)"
        assert cls.mcid.__doc__ == "Marked Content ID"
    assert LTLine.p0.__doc__ == "Start point" and LTLine.p1.__doc__ == "End point"
    assert "list" in LTLine.pts.__doc__
    assert LTCurve.pts.__doc__ == (
        "Points of the path: the end point of each segment (a curve's control points are not kept)")
    assert LTCurve.evenodd.__doc__ == "Even-odd fill rule"
    import _kordune
    assert _kordune.LTImage.__doc__ == "Layout image."
    assert _kordune.LTFigure.__doc__ == "Layout figure (Form XObject)."
