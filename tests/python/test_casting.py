import inspect
import math

import pytest

import _kordune
from _kordune import (
    safe_cmyk,
    safe_float,
    safe_int,
    safe_matrix,
    safe_rect,
    safe_rect_list,
    safe_rgb,
)
from sequences import Seq


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Floaty:
    def __float__(self):
        return 2.5


class Raising:
    def __index__(self):
        raise RuntimeError("no index")

    def __float__(self):
        raise RuntimeError("no float")


class BadLength(Seq):
    def __len__(self):
        raise RuntimeError("no length")


@pytest.mark.parametrize(
    "value, expected",
    [
        (5, 5),
        (-(2**63), -(2**63)),
        (Index(7), 7),
        (True, None),
        (5.0, None),
        ("5", None),
        (b"5", None),
        (2**63, None),
        (None, None),
        ([5], None),
        (Raising(), None),
    ],
)
def test_safe_int(value, expected):
    got = safe_int(value)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize(
    "value, expected",
    [
        (2, 2.0),
        (2.5, 2.5),
        ("1e3", 1000.0),
        (b"1e3", 1000.0),
        ("-.5", -0.5),
        ("1e-400", 0.0),
        (2**63, 9.223372036854776e18),
        (Index(3), 3.0),
        (Floaty(), 2.5),
        (float("-inf"), float("-inf")),
        (" 1", None),
        ("1,5", None),
        ("inf", None),
        ("-Infinity", None),
        ("1e400", None),
        (b"\xff", None),
        ("\u0661", None),  # a digit outside ASCII is not part of a literal
        (True, None),
        (None, None),
        (10**400, None),  # an int beyond the float range converts to nothing
        (Raising(), None),
        ({"a": 1}, None),
        ([1.0], None),
        (object(), None),
    ],
)
def test_safe_float(value, expected):
    got = safe_float(value)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("value", ["nan", "NaN", "-nan", b"NAN", float("nan")])
def test_safe_float_of_nan(value):
    assert math.isnan(safe_float(value))


def test_group_casts():
    assert safe_rgb(1, "0.5", 0) == (1.0, 0.5, 0.0)
    assert safe_rgb(1, None, 0) is None
    assert safe_cmyk(0, 0.25, b"1", Index(1)) == (0.0, 0.25, 1.0, 1.0)
    assert safe_cmyk(0, 0, 0, "inf") is None
    assert safe_rect(0, 0, 612, 792) == (0.0, 0.0, 612.0, 792.0)
    assert safe_rect(0, 0, 612, [792]) is None
    assert safe_matrix(1, 0, 0, 1, 0, 0) == (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    assert safe_matrix(1, 0, 0, 1, 0, [0]) is None
    assert all(type(v) is float for v in safe_matrix(1, 2, 3, 4, 5, 6))


@pytest.mark.parametrize(
    "value, expected",
    [
        ([0, 0, 612, 792], (0.0, 0.0, 612.0, 792.0)),
        ((0, 0, 612, 792, "x"), (0.0, 0.0, 612.0, 792.0)),
        (Seq(0, "1", 2.5, 3), (0.0, 1.0, 2.5, 3.0)),
        (range(4), (0.0, 1.0, 2.0, 3.0)),
        ([0, 0, 612, 792, [1, {"k": None}]], (0.0, 0.0, 612.0, 792.0)),
        ([0, 0, 612], None),
        ([0, 0, "612", None], None),
        # Later items are not cast but must still convert.
        ([0, 0, 612, 792, object()], None),
        ([0, 0, 612, 792, {1: 2}], None),
        ({"a": 1, "b": 2, "c": 3, "d": 4}, None),
        ("0 0 612 792", None),
        ("0612", None),  # a str is a String, never a sequence of characters
        (BadLength(0, 0, 1, 1), None),
    ],
)
def test_safe_rect_list(value, expected):
    assert safe_rect_list(value) == expected


def test_dict_with_non_str_key_converts_to_nothing():
    for f in (safe_int, safe_float, safe_rect_list):
        assert f({1: 2}) is None
    assert safe_rgb(1, 2, {"ok": 1, 2: "bad"}) is None


def test_unconvertible_values_give_none_without_raising():
    nested = [0, 0, 0, 0]
    nested.append(nested)  # contains itself
    assert safe_rect_list(nested) is None
    deep = [0, 0, 0, 0]
    for _ in range(100_000):
        deep = [deep]
    assert safe_rect_list([0, 0, 0, 0, deep]) is None
    # A lone surrogate has no UTF-8 form.
    assert safe_float("\ud800") is None
    assert safe_rect_list([0, 0, 0, 0, "\ud800"]) is None


def test_argument_binding():
    assert safe_rgb(r=1, g=2, b=3) == (1.0, 2.0, 3.0)
    assert safe_int(obj=4) == 4
    with pytest.raises(TypeError, match=r"^safe_rgb\(\) missing 1 required positional argument: 'b'$"):
        safe_rgb(1, 2)
    with pytest.raises(TypeError):
        safe_int(1, 2)
    with pytest.raises(TypeError, match=r"^safe_float\(\) got an unexpected keyword argument 'value'$"):
        safe_float(value=1)


@pytest.mark.parametrize(
    "name, signature",
    [
        ("safe_int", "(obj)"),
        ("safe_float", "(obj)"),
        ("safe_matrix", "(a, b, c, d, e, f)"),
        ("safe_rgb", "(r, g, b)"),
        ("safe_cmyk", "(c, m, y, k)"),
        ("safe_rect", "(a, b, c, d)"),
        ("safe_rect_list", "(obj)"),
    ],
)
def test_signatures_and_docstrings(name, signature):
    function = getattr(_kordune, name)
    assert str(inspect.signature(function)) == signature
    assert not function.__doc__


def test_registered_in_order_after_laparams():
    names = _kordune.__all__
    start = names.index("safe_int")
    assert names[start : start + 7] == [
        "safe_int",
        "safe_float",
        "safe_matrix",
        "safe_rgb",
        "safe_cmyk",
        "safe_rect",
        "safe_rect_list",
    ]
