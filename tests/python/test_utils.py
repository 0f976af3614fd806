import array
import inspect
from fractions import Fraction

import pytest

import _kordune
from _kordune import (
    apply_matrix_pt,
    apply_matrix_rect,
    format_int_alpha,
    format_int_roman,
    mult_matrix,
    reorder_text_for_output,
    shorten_str,
    translate_matrix,
    unpad_aes,
)

IDENTITY = (1, 0, 0, 1, 0, 0)


def test_matrix_products():
    m0 = (2, 3, 5, 7, 11, 13)
    assert mult_matrix(IDENTITY, m0) == (2.0, 3.0, 5.0, 7.0, 11.0, 13.0)
    assert all(type(v) is float for v in mult_matrix(IDENTITY, m0))
    # m1 applies first: scale by 2, then move by (5, 6).
    assert mult_matrix((2, 0, 0, 2, 0, 0), (1, 0, 0, 1, 5, 6)) == (2.0, 0.0, 0.0, 2.0, 5.0, 6.0)
    assert mult_matrix((1, 0, 0, 1, 5, 6), (2, 0, 0, 2, 0, 0)) == (2.0, 0.0, 0.0, 2.0, 10.0, 12.0)
    # a = a1·a0 + b1·c0 with b1·c0 rounded first and one rounding for the fused sum, which
    # here differs from two separately rounded steps.
    a1, b1, a0, c0 = -1.5576684883456533, -5.566166674539299, -5.668012057387733, -9.419184248502642
    fused = float(Fraction(a0) * Fraction(a1) + Fraction(b1 * c0))
    assert fused != a0 * a1 + b1 * c0
    assert mult_matrix((a1, b1, 0, 0, 0, 0), (a0, 0, c0, 0, 0, 0))[0] == fused


def test_points_and_translation():
    assert apply_matrix_pt((2, 0, 0, 2, 5, 5), (1, 1)) == (7.0, 7.0)
    assert translate_matrix(IDENTITY, (3, 4)) == (1.0, 0.0, 0.0, 1.0, 3.0, 4.0)
    m = (0.3, 1.7, -2.1, 0.9, 10.5, -4.25)
    v = (1.1, -7.3)
    assert translate_matrix(m, v)[4:] == apply_matrix_pt(m, v)
    assert translate_matrix(m, v)[:4] == m[:4]


def test_apply_matrix_rect():
    assert apply_matrix_rect((0, 1, -1, 0, 0, 0), (0, 0, 2, 1)) == (-1.0, 0.0, 0.0, 2.0)
    nan = float("nan")
    # A NaN corner coordinate loses to the numbers of the other corners.
    assert apply_matrix_rect(IDENTITY, (nan, 0, 2, 1)) == (2.0, 0.0, 2.0, 1.0)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: apply_matrix_pt([1, 0, 0, 1, 0, 0], (1, 1)), TypeError, "argument 'm': "),
        (lambda: apply_matrix_pt(IDENTITY, [1, 1]), TypeError, "argument 'v': "),
        (lambda: mult_matrix(IDENTITY, (1, 0, 0, 1, 0, "x")), TypeError, "argument 'm0': "),
        (lambda: apply_matrix_rect(IDENTITY, (0, 0, 1)), ValueError,
         "expected tuple of length 4, but got tuple of length 3"),
        (lambda: mult_matrix((1, 0, 0, 1), IDENTITY), ValueError,
         "expected tuple of length 6, but got tuple of length 4"),
        (lambda: format_int_alpha(0), ValueError, "value must be positive"),
        (lambda: format_int_roman(0), ValueError, "value must be in range 1..4000"),
        (lambda: format_int_roman(4000), ValueError, "value must be in range 1..4000"),
        (lambda: format_int_roman(1.5), TypeError, "argument 'value': "),
        (lambda: shorten_str(b"abc", 3), TypeError, "argument 's': "),
        (lambda: shorten_str("abc", "3"), TypeError, "argument 'size': "),
        (lambda: reorder_text_for_output(None), TypeError, "argument 'text': "),
        (lambda: unpad_aes("text"), TypeError, "expected bytes-like object"),
        (lambda: unpad_aes(array.array("h", [1, 2])), TypeError, "expected bytes-like object"),
    ],
)
def test_argument_errors(call, error, text):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    if error is TypeError and text.startswith("argument"):
        assert str(info.value).startswith(text)
    else:
        assert str(info.value) == text


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: format_int_roman(-1),
         "argument 'value': expected an int from 0 to 4294967295, got -1"),
        (lambda: format_int_alpha(2**32),
         "argument 'value': expected an int from 0 to 4294967295, got 4294967296"),
        (lambda: shorten_str("abc", -1),
         "argument 'size': expected an int from 0 to 4294967295, got -1"),
    ],
)
def test_out_of_range_integers_overflow_naming_the_argument(call, text):
    with pytest.raises(OverflowError) as info:
        call()
    assert str(info.value) == text


@pytest.mark.parametrize(
    "value, text", [(1, "a"), (26, "z"), (27, "aa"), (28, "ab"), (702, "zz"), (703, "aaa")]
)
def test_format_int_alpha(value, text):
    assert format_int_alpha(value) == text


def test_format_int_alpha_largest():
    assert format_int_alpha(2**32 - 1) == "mwlqkwu"


@pytest.mark.parametrize(
    "value, text",
    [(4, "iv"), (9, "ix"), (14, "xiv"), (40, "xl"), (90, "xc"), (400, "cd"), (900, "cm"),
     (1994, "mcmxciv"), (3999, "mmmcmxcix")],
)
def test_format_int_roman(value, text):
    assert format_int_roman(value) == text


def test_shorten_str():
    text = "abcdefghijklmnopqrst"
    assert shorten_str(text, 10) == "ab ... st"
    assert shorten_str(text, 6) == "abcdef"
    assert shorten_str(text, 20) == text
    assert shorten_str(text, 99) == text
    assert shorten_str(text, 0) == ""
    assert shorten_str("héllo wörld ünïcode", 7) == "h ... e"
    assert shorten_str("äöüäöüäö", 8) == "äöüäöüäö"


def test_reorder_text_for_output():
    hebrew = "\u05d0\u05d1\u05d2"
    assert reorder_text_for_output(hebrew + " abc\n") == "abc \u05d2\u05d1\u05d0\n"
    assert reorder_text_for_output("(\u05d0)") == ")\u05d0("
    assert reorder_text_for_output("\ufb01") == "\ufb01"
    assert reorder_text_for_output("\ufb01\ufe8d") == "fi\u0627"
    assert reorder_text_for_output("") == ""


@pytest.mark.parametrize(
    "data, expected",
    [
        (bytes(12) + b"\x04" * 4, bytes(12)),
        (b"abc" + b"\x10" * 16, b"abc"),
        (b"\x10" * 16, b""),
        (b"abc\x00", b"abc\x00"),
        (b"abc\x11", b"abc\x11"),
        (b"ab\x01\x03\x03", b"ab\x01\x03\x03"),
        (b"\x05\x05", b"\x05\x05"),
        (b"", b""),
        (bytearray(b"xy\x02\x02"), b"xy"),
        (memoryview(b"0123456789\x02\x02")[::2], b"02468\x02"),
    ],
)
def test_unpad_aes(data, expected):
    got = unpad_aes(data)
    assert got == expected and type(got) is bytes


@pytest.mark.parametrize(
    "name, signature",
    [
        ("mult_matrix", "(m1, m0)"),
        ("translate_matrix", "(m, v)"),
        ("apply_matrix_pt", "(m, v)"),
        ("apply_matrix_rect", "(m, rect)"),
        ("format_int_alpha", "(value)"),
        ("format_int_roman", "(value)"),
        ("shorten_str", "(s, size)"),
        ("reorder_text_for_output", "(text)"),
        ("unpad_aes", "(data)"),
    ],
)
def test_signatures(name, signature):
    assert str(inspect.signature(getattr(_kordune, name))) == signature


def test_keywords_and_registration_order():
    assert apply_matrix_pt(m=IDENTITY, v=(1, 2)) == (1.0, 2.0)
    assert shorten_str(size=3, s="abcdef") == "abc"
    names = _kordune.__all__
    start = names.index("mult_matrix")
    assert names[start:] == [
        "mult_matrix", "translate_matrix", "apply_matrix_pt", "apply_matrix_rect",
        "format_int_alpha", "format_int_roman", "shorten_str", "reorder_text_for_output",
        "unpad_aes", "Plane",
    ]
