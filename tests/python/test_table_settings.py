"""Table settings, text settings, explicit lines and page geometries from Python values: the
fields each dict entry sets, the order rules, and every error the parsers raise."""
import collections.abc
import math

import pytest

import _kordune
from sequences import Seq

parse = _kordune._testing.parse_table_settings
geometries = _kordune._testing.parse_page_geometries

DEFAULT_TEXT = {
    "x_tolerance": 3.0, "y_tolerance": 3.0, "x_tolerance_ratio": None,
    "y_tolerance_ratio": None, "keep_blank_chars": False, "use_text_flow": False,
    "vertical_ttb": True, "horizontal_ltr": True, "line_dir": "ttb", "char_dir": "ltr",
    "line_dir_rotated": None, "char_dir_rotated": None, "split_at_punctuation": "",
    "expand_ligatures": True, "layout": False,
}
DEFAULT = {
    "probe_policy": "auto", "vertical_strategy": "lines", "horizontal_strategy": "lines",
    "explicit_vertical_lines": [], "explicit_horizontal_lines": [],
    "snap_x_tolerance": 3.0, "snap_y_tolerance": 3.0, "join_x_tolerance": 3.0,
    "join_y_tolerance": 3.0, "edge_min_length": 3.0, "edge_min_length_prefilter": 1.0,
    "min_words_vertical": 3, "min_words_horizontal": 1, "intersection_x_tolerance": 3.0,
    "intersection_y_tolerance": 3.0, "text_settings": DEFAULT_TEXT,
}


class FloatLike:
    def __float__(self):
        return 2.5


class IndexLike:
    def __index__(self):
        return 4


class NoLen(collections.abc.Sequence):
    def __len__(self):
        raise RuntimeError("no length")

    def __getitem__(self, i):
        raise IndexError(i)


class BadItem(collections.abc.Sequence):
    def __len__(self):
        return 1

    def __getitem__(self, i):
        raise KeyError("fetch failed")


def changed(**fields):
    out = dict(DEFAULT)
    text = fields.pop("text", None)
    out.update(fields)
    if text:
        out["text_settings"] = dict(DEFAULT_TEXT, **text)
    return out


# (table_settings, the parsed settings)
SETTINGS = [
    (None, DEFAULT),
    ({}, DEFAULT),
    ({"unknown": object(), "text_unknown": 1, "text_": 5}, DEFAULT),
    ({"vertical_strategy": "text", "horizontal_strategy": "Lines"},
     changed(vertical_strategy="text", horizontal_strategy="Lines")),
    ({"snap_tolerance": 5, "snap_x_tolerance": 2},
     changed(snap_x_tolerance=2.0, snap_y_tolerance=5.0)),
    ({"snap_x_tolerance": 2, "snap_tolerance": 5},
     changed(snap_x_tolerance=5.0, snap_y_tolerance=5.0)),
    ({"join_tolerance": 1.5, "join_y_tolerance": True},
     changed(join_x_tolerance=1.5, join_y_tolerance=1.0)),
    ({"intersection_tolerance": FloatLike(), "intersection_x_tolerance": IndexLike()},
     changed(intersection_x_tolerance=4.0, intersection_y_tolerance=2.5)),
    ({"edge_min_length": 0, "edge_min_length_prefilter": -1.0},
     changed(edge_min_length=0.0, edge_min_length_prefilter=-1.0)),
    ({"min_words_vertical": 0, "min_words_horizontal": 7},
     changed(min_words_vertical=0, min_words_horizontal=7)),
    ({"text_settings": {"x_tolerance": 1}}, changed(text={"x_tolerance": 1.0})),
    ({"text_settings": None}, DEFAULT),
    ({"text_layout": True}, changed(text={"layout": True})),
    ({"text_layout": None}, DEFAULT),
    ({"text_x_tolerance": 1, "text_tolerance": 4},
     changed(text={"x_tolerance": 4.0, "y_tolerance": 4.0})),
    ({"text_settings": {"x_tolerance": 1, "tolerance": 4}},
     changed(text={"x_tolerance": 1.0, "y_tolerance": 4.0})),
    ({"text_settings": {"tolerance": 4, "y_tolerance": 2}},
     changed(text={"x_tolerance": 4.0, "y_tolerance": 2.0})),
    ({"text_settings": {"x_tolerance_ratio": 0.5, "y_tolerance_ratio": 2}},
     changed(text={"x_tolerance_ratio": 0.5, "y_tolerance_ratio": 2.0})),
    ({"text_keep_blank_chars": True, "text_use_text_flow": True, "text_vertical_ttb": False,
      "text_horizontal_ltr": False, "text_expand_ligatures": False, "text_layout": True},
     changed(text={"keep_blank_chars": True, "use_text_flow": True, "vertical_ttb": False,
                   "horizontal_ltr": False, "expand_ligatures": False, "layout": True})),
    ({"text_split_at_punctuation": ".,;", "text_line_dir": "btt", "text_char_dir": "rtl",
      "text_line_dir_rotated": "ltr", "text_char_dir_rotated": "ttb"},
     changed(text={"split_at_punctuation": ".,;", "line_dir": "btt", "char_dir": "rtl",
                   "line_dir_rotated": "ltr", "char_dir_rotated": "ttb"})),
    # Later entries win, between the dict of text settings and prefixed keys too.
    ({"text_settings": {"layout": True}, "text_layout": False, "text_x_tolerance": 9,
      "text_settings ": 1},
     changed(text={"x_tolerance": 9.0})),
    # A lone surrogate has no UTF-8 form: it reads as U+FFFD, so such a text is another name.
    ({"\ud800": 1, "text_\udfff": 2, "vertical_strategy": "lines\ud800"},
     changed(vertical_strategy="lines\ufffd")),
    ({"explicit_vertical_lines": None}, DEFAULT),
    ({"explicit_vertical_lines": "abc"}, DEFAULT),
    ({"explicit_horizontal_lines": [1], "explicit_horizontal_lines ": 2,
      "explicit_vertical_lines": (5.5,)},
     changed(explicit_horizontal_lines=[("coord", 1.0)], explicit_vertical_lines=[("coord", 5.5)])),
]


@pytest.mark.parametrize("value,expected", SETTINGS)
def test_parse_table_settings(value, expected):
    assert parse(value) == expected


def test_dict_subclass_and_absent_value():
    class Sub(dict):
        pass

    assert parse() == DEFAULT
    assert parse(Sub(snap_tolerance=1)) == changed(snap_x_tolerance=1.0, snap_y_tolerance=1.0)


def test_values_are_only_read():
    lines = [1, {"x0": 1, "x1": 1, "top": 0, "bottom": 5}]
    settings = {"text_settings": {"tolerance": 1}, "explicit_vertical_lines": lines}
    before = repr(settings)
    parse(settings)
    assert repr(settings) == before


# (table_settings, exception class, message or None when the conversion's own)
SETTINGS_ERRORS = [
    ([], ValueError, "table_settings must be a dict when provided"),
    ("lines", ValueError, "table_settings must be a dict when provided"),
    ({"text_settings": 5}, ValueError, "text_settings must be a dict when provided"),
    ({"text_settings": [("x_tolerance", 1)]}, ValueError,
     "text_settings must be a dict when provided"),
    ({"text_line_dir": "RTL"}, ValueError, "Invalid text direction: RTL"),
    ({"text_settings": {"char_dir": "left"}}, ValueError, "Invalid text direction: left"),
    ({"text_settings": {"line_dir_rotated": ""}}, ValueError, "Invalid text direction: "),
    ({"text_char_dir": "r\ud800"}, ValueError, "Invalid text direction: r\ufffd"),
    ({"explicit_vertical_lines": {}}, ValueError, "explicit lines must be a list/tuple"),
    ({"explicit_horizontal_lines": 5}, ValueError, "explicit lines must be a list/tuple"),
    ({"explicit_horizontal_lines": {1, 2}}, ValueError, "explicit lines must be a list/tuple"),
    ({1: "x"}, TypeError, None),
    ({"text_settings": {2: 3}}, TypeError, None),
    ({"snap_tolerance": None}, TypeError, None),
    ({"snap_x_tolerance": "3"}, TypeError, None),
    ({"vertical_strategy": 1}, TypeError, None),
    ({"text_layout": 1}, TypeError, None),
    ({"text_keep_blank_chars": 0}, TypeError, None),
    ({"text_settings": {"tolerance": None, "x_tolerance": 1}}, TypeError, None),
    ({"text_x_tolerance": None}, TypeError, None),
    ({"text_split_at_punctuation": b"."}, TypeError, None),
    ({"text_line_dir": 3}, TypeError, None),
    ({"min_words_vertical": 2.0}, TypeError, None),
    ({"min_words_vertical": -1}, OverflowError, None),
    ({"min_words_horizontal": 2 ** 64}, OverflowError, None),
    ({"explicit_vertical_lines": [{"pts": [[0, 0], [1, 1]]}]}, TypeError, None),
    ({"explicit_vertical_lines": [{"pts": "abc"}]}, TypeError, None),
    ({"explicit_vertical_lines": [{"pts": [(0, 0, 1)]}]}, TypeError, None),
    ({"explicit_vertical_lines": [{"pts": [(0, "y")]}]}, TypeError, None),
    ({"explicit_vertical_lines": [{"pts": 5}]}, TypeError, None),
    ({"explicit_vertical_lines": BadItem()}, KeyError, None),
]


@pytest.mark.parametrize("value,error,message", SETTINGS_ERRORS)
def test_parse_table_settings_errors(value, error, message):
    with pytest.raises(error) as raised:
        parse(value)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message


def test_explicit_lines_of_every_form():
    lines = [
        100,
        {"pts": [(0, 0), (10, 0)]},
        {"x0": 1, "x1": 1, "top": 0, "bottom": 50},
        {"x0": 0, "x1": 9, "top": 0, "bottom": 9, "object_type": "rect"},
        "x",
        {"x0": 1},
        True,
        FloatLike(),
        None,
        [1, 2],
        {"x0": 0, "x1": 9, "top": 0, "bottom": "9"},
        {"x0": 0, "x1": 9, "top": 3, "bottom": 3, "object_type": "line", "width": "w",
         "height": 7, "orientation": "vertical"},
        {"x0": 0, "x1": 9, "top": 0, "bottom": 5, "orientation": "h", "width": 2},
        {"x0": 0, "x1": 9, "top": 0, "bottom": 5},
        {"x0": 4, "x1": 4, "top": 0, "bottom": 5, "orientation": "v"},
        {"x0": 0, "x1": 0.0000000001, "top": 0, "bottom": 5, "orientation": 1},
        {"x0": 0, "x1": 9, "top": 0, "bottom": 9, "object_type": b"rect"},
        {"pts": Seq((1, 2))},
    ]
    parsed = parse({"explicit_vertical_lines": Seq(*lines)})["explicit_vertical_lines"]

    def edge(x0, x1, top, bottom, width, height, orientation):
        return ("edge", {"x0": x0, "x1": x1, "top": top, "bottom": bottom, "width": width,
                         "height": height, "orientation": orientation,
                         "object_type": "explicit_edge"})

    assert parsed == [
        ("coord", 100.0),
        ("curve", [(0.0, 0.0), (10.0, 0.0)]),
        edge(1, 1, 0, 50, 0, 50, "v"),
        ("rect", (0.0, 0.0, 9.0, 9.0)),
        ("coord", 1.0),
        ("coord", 2.5),
        edge(0, 9, 3, 3, 9, 7, "h"),
        edge(0, 9, 0, 5, 2, 5, "h"),
        edge(0, 9, 0, 5, 9, 5, None),
        edge(4, 4, 0, 5, 0, 5, "v"),
        edge(0, 1e-10, 0, 5, 1e-10, 5, "v"),
        edge(0, 9, 0, 9, 9, 9, None),
        ("curve", [(1.0, 2.0)]),
    ]


def test_explicit_lines_of_other_sequences():
    assert parse({"explicit_vertical_lines": NoLen()})["explicit_vertical_lines"] == []
    assert parse({"explicit_vertical_lines": range(3)})["explicit_vertical_lines"] == [
        ("coord", 0.0), ("coord", 1.0), ("coord", 2.0)]
    assert parse({"explicit_vertical_lines": b"\x05"})["explicit_vertical_lines"] == [
        ("coord", 5.0)]


LETTER = (0, 0, 612, 792)

# (geometries, parsed)
GEOMETRIES = [
    ([], []),
    ((), []),
    (NoLen(), []),
    ([{"page_bbox": LETTER, "mediabox": [0, 0, 612, 792]}],
     [((0.0, 0.0, 612.0, 792.0), (0.0, 0.0, 612.0, 792.0), 0.0, False)]),
    ([{"page_bbox": Seq(1, 2, 3, 4), "mediabox": LETTER, "initial_doctop": 792, "force_crop": True,
       "other": object()}],
     [((1.0, 2.0, 3.0, 4.0), (0.0, 0.0, 612.0, 792.0), 792.0, True)]),
    (Seq((LETTER, LETTER, FloatLike(), False), [LETTER, (1, 1, 2, 2), 5, True]),
     [((0.0, 0.0, 612.0, 792.0), (0.0, 0.0, 612.0, 792.0), 2.5, False),
      ((0.0, 0.0, 612.0, 792.0), (1.0, 1.0, 2.0, 2.0), 5.0, True)]),
    ([{"page_bbox": b"\x00\x00\x01\x02", "mediabox": LETTER}],
     [((0.0, 0.0, 1.0, 2.0), (0.0, 0.0, 612.0, 792.0), 0.0, False)]),
]


@pytest.mark.parametrize("value,expected", GEOMETRIES)
def test_parse_page_geometries(value, expected):
    assert geometries(value) == expected


GEOMETRY_NOTE = ("geometries is a list of (page_bbox, mediabox, initial_doctop, force_crop) "
                 "tuples or of dicts with those keys")


class OwnFloat:
    """A number whose __float__ raises `error`."""

    def __init__(self, error):
        self.error = error

    def __float__(self):
        raise self.error


GEOMETRY_ERRORS = [
    (None, ValueError, "geometries must be a list/tuple"),
    ({"page_bbox": LETTER}, ValueError, "geometries must be a list/tuple"),
    (iter([]), ValueError, "geometries must be a list/tuple"),
    ([{"mediabox": LETTER}], ValueError, "geometry missing page_bbox"),
    ([{"page_bbox": [0, 0, 10, 10]}], ValueError, "geometry missing mediabox"),
    ([{"page_bbox": (0, 0, 10), "mediabox": LETTER}], ValueError,
     "page_bbox must be a 4-tuple/list of floats"),
    ([{"page_bbox": "1234", "mediabox": LETTER}], ValueError,
     "page_bbox must be a 4-tuple/list of floats"),
    ([{"page_bbox": LETTER, "mediabox": (0, 0, 1, "x")}], TypeError,
     "argument 'geometries': item 0: mediabox: item 3: must be real number, not str"
     f" ({GEOMETRY_NOTE})"),
    ([(("0", 0, 612, 792), LETTER, 0, False)], TypeError,
     f"argument 'geometries': item 0: page_bbox: item 0: must be real number, not str"
     f" ({GEOMETRY_NOTE})"),
    # A caller's own conversion method raises its own error, which reaches the caller as it is.
    ([((0, OwnFloat(TypeError("mine")), 612, 792), LETTER, 0, False)], TypeError, "mine"),
    ([{"page_bbox": LETTER, "mediabox": (0, 0, OwnFloat(KeyError("mine")), 9)}], KeyError,
     "'mine'"),
    ([{"page_bbox": LETTER, "mediabox": None}], ValueError,
     "mediabox must be a 4-tuple/list of floats"),
    ([{"page_bbox": LETTER, "mediabox": NoLen()}], ValueError,
     "mediabox must be a 4-tuple/list of floats"),
    ([5], ValueError, "geometry must be a dict or 4-item sequence"),
    ([None], ValueError, "geometry must be a dict or 4-item sequence"),
    ([(LETTER, LETTER)], ValueError, "geometry must be a 4-item sequence"),
    ([NoLen()], ValueError, "geometry must be a 4-item sequence"),
    ([(LETTER, LETTER, 0, False, 1)], ValueError, "geometry must be a 4-item sequence"),
    ([{"page_bbox": LETTER, "mediabox": LETTER, "initial_doctop": None}], TypeError, None),
    ([{"page_bbox": LETTER, "mediabox": LETTER, "force_crop": 1}], TypeError, None),
    ([(LETTER, LETTER, "0", False)], TypeError, None),
    ([(LETTER, LETTER, 0, None)], TypeError, None),
    # The number of item 2 is read before the boxes are parsed.
    ([((0, 0), LETTER, None, False)], TypeError, None),
    (BadItem(), KeyError, None),
]


@pytest.mark.parametrize("value,error,message", GEOMETRY_ERRORS)
def test_parse_page_geometries_errors(value, error, message):
    with pytest.raises(error) as raised:
        geometries(value)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message


def test_bbox_nan_and_labels():
    box = _kordune._testing.parse_bbox((math.nan, 0, 1, IndexLike()), "page_bbox")
    assert math.isnan(box[0]) and box[1:] == (0.0, 1.0, 4.0)
    with pytest.raises(ValueError, match="^mediabox must be a 4-tuple/list of floats$"):
        _kordune._testing.parse_bbox({"a": 1, "b": 2, "c": 3, "d": 4}, "mediabox")
