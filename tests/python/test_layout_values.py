"""Layout values from Python arguments: colours and dash patterns (lenient), original paths and
marked-content tags (strict)."""
import pytest

from _kordune import LIT, KWD, PSLiteral, _testing

LENGTH_ERROR = "^expected tuple of length 2, but got tuple of length {}$"


class Named:
    def __init__(self, name):
        self.name = name


class Half:
    def __float__(self):
        return 0.5


@pytest.mark.parametrize("value, color", [
    (None, None), ("red", None), (0.5, [0.5]), (Half(), [0.5]), ((1, 0, 0), [1.0, 0.0, 0.0]),
    ([], []), ([1, "x"], None), (b"\x01\x02", [1.0, 2.0]), ({1: 2}, None), ([Half()], [0.5]),
    ([[1]], None), (object(), None),
])
def test_parse_color(value, color):
    assert _testing.parse_color(value) == color


@pytest.mark.parametrize("value, dashing", [
    (None, None), (([3, 1], 0), ([3.0, 1.0], 0.0)), ([[3, 1], 0], None), (([3, 1],), None),
    (([3, 1], 0, 0), None), (("31", 0), None), (([3, "x"], 0), None), ((b"\x03", Half()), ([3.0], 0.5)),
])
def test_parse_dashing(value, dashing):
    assert _testing.parse_dashing(value) == dashing


@pytest.mark.parametrize("value, path", [
    (None, None),
    ([], []),
    ([("m", (0, 0)), ("l", (1, 1)), ("h",)], [("m", (0.0, 0.0)), ("l", (1.0, 1.0)), ("h",)]),
    ([("c", [(0, 0), (1, 1), (2, 2)])], [("c", (0.0, 0.0), (1.0, 1.0), (2.0, 2.0))]),
    ([("c", (0, 0), (1, 1), (2, 2))], [("c", (0.0, 0.0), (1.0, 1.0), (2.0, 2.0))]),
    ([["v", ((1, 2),)]], [("v", (1.0, 2.0))]),
    ([("m", ())], [("m",)]),
    ((("\u00e9", (True, Half())),), [("\u00e9", (1.0, 0.5))]),
])
def test_parse_original_path(value, path):
    assert _testing.parse_original_path(value) == path


PATH = "^argument 'original_path': "
SEGMENTS = (r"expected a sequence of segments, each a command and its points, such as "
            r"\('l', \(x, y\)\), ")
SEGMENT = r"expected a segment: a command and its points, such as \('l', \(x, y\)\), "


@pytest.mark.parametrize("value, error, message", [
    ("ml", TypeError, PATH + SEGMENTS + r"got 'str' \(a str is not taken as a sequence\)$"),
    (5, TypeError, PATH + SEGMENTS + "got 'int'$"),
    (["m"], TypeError, PATH + "segment 0: " + SEGMENT + r"got 'str' \(a str is not taken as a "
     r"sequence\)$"),
    ([5], TypeError, PATH + "segment 0: " + SEGMENT + "got 'int'$"),
    ([()], TypeError, "^original_path segment must contain at least a command$"),
    ([("", (0, 0))], TypeError, "^original_path command cannot be empty$"),
    ([("ml", (0, 0))], TypeError, "^original_path command must be a single character$"),
    ([(1, (0, 0))], TypeError, PATH + "segment 0: the command: expected str, got 'int'$"),
    ([("m", [0, 0])], TypeError,
     PATH + "segment 0: item 1: expected a tuple of 2 numbers, got 'list'$"),
    ([("m", (0, 0, 0))], ValueError, LENGTH_ERROR.format(3)),
    ([("c", (0, 0), (1, 1, 1))], ValueError, LENGTH_ERROR.format(3)),
    ([("c", (0, 0), [1, 1])], TypeError,
     PATH + "segment 0: item 2: expected a tuple of 2 numbers, got 'list'$"),
    ([("m", ("x", 0))], TypeError,
     PATH + "segment 0: item 1: item 0: must be real number, not str$"),
    ([("m", (0, 0)), ("l", 7)], TypeError,
     PATH + "segment 1: item 1: expected a tuple of 2 numbers, got 'int'$"),
])
def test_parse_original_path_errors(value, error, message):
    with pytest.raises(error, match=message):
        _testing.parse_original_path(value)


@pytest.mark.parametrize("value, name", [
    ("P", "P"), (LIT("P"), "P"), (PSLiteral(b"Span"), "Span"), (KWD(b"BDC"), "BDC"),
    (Named("H1"), "H1"), (Named(b"Fig\xffure"), "Fig\ufffdure"), (LIT(b"\xc3"), "\ufffd"),
])
def test_tag_from_py(value, name):
    assert _testing.tag_name(value) == name


@pytest.mark.parametrize("value", [b"P", Named(5), 5, None])
def test_tag_from_py_errors(value):
    with pytest.raises(TypeError, match=r"^expected str or PSLiteral, got '\w+'$"):
        _testing.tag_name(value)


class Raising:
    """A value whose every conversion fails with an unusual error."""

    def __float__(self):
        raise ZeroDivisionError("no float")

    def __index__(self):
        raise ZeroDivisionError("no index")


class LyingSequence:
    """Reports more items than it has."""

    def __len__(self):
        return 1 << 40

    def __getitem__(self, i):
        if i < 2:
            return (float(i), 0.0)
        raise IndexError(i)


def random_value(rng, depth=0):
    atoms = [None, 0, -1, 2.5, float("nan"), True, "", "m", "ml", b"", b"\x01", object(),
             Raising(), LyingSequence(), {}, range(2)]
    if depth > 3 or rng.random() < 0.4:
        return rng.choice(atoms)
    items = [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    return tuple(items) if rng.random() < 0.6 else items


def test_parsers_never_fail_otherwise_on_random_values():
    import random
    from _kordune import LTCurve
    rng = random.Random(23)
    for _ in range(1500):
        value = random_value(rng)
        color = _testing.parse_color(value)
        assert color is None or all(isinstance(c, float) for c in color)
        _testing.parse_dashing(value)
        try:
            _testing.parse_original_path(value)
        except (TypeError, ValueError, ZeroDivisionError):
            pass
        try:
            _testing.tag_name(value)
        except TypeError:
            pass
        try:
            LTCurve(1, value, stroking_color=value, dashing=value)
        except (TypeError, ValueError, ZeroDivisionError):
            pass
