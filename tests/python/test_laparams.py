"""LAParams: a plain record checked only when a call converts it into engine parameters."""
import inspect
import re

import pytest

from _kordune import LAParams, _testing

DEFAULT_REPR = ("LAParams(line_overlap=0.5, char_margin=2, line_margin=0.5, word_margin=0.1, "
                "boxes_flow=Some(0.5), detect_vertical=false, all_texts=false)")
FLOW_ERROR = "^" + re.escape("boxes_flow should be None, or a number between -1 and +1") + "$"


def test_defaults_and_repr():
    p = LAParams()
    assert (p.line_overlap, p.char_margin, p.line_margin, p.word_margin) == (0.5, 2.0, 0.5, 0.1)
    assert p.boxes_flow == 0.5
    assert p.detect_vertical is False and p.all_texts is False
    assert repr(p) == DEFAULT_REPR


def test_signature_and_docstring():
    assert str(inspect.signature(LAParams)) == (
        "(line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
        "boxes_flow=0.5, detect_vertical=False, all_texts=False)")
    assert LAParams.__doc__ == ("Layout analysis parameters.\n\n"
                                "Controls how characters are grouped into lines, words, and text "
                                "boxes.")
    assert LAParams.__text_signature__ == (
        "(line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, boxes_flow=0.5, "
        "detect_vertical=False, all_texts=False)")


def test_positional_arguments_in_field_order():
    p = LAParams(0.1, 0.2, 0.3, 0.4, -1.0, True, True)
    assert (p.line_overlap, p.char_margin, p.line_margin, p.word_margin, p.boxes_flow,
            p.detect_vertical, p.all_texts) == (0.1, 0.2, 0.3, 0.4, -1.0, True, True)


def test_boxes_flow_none_omitted_and_set():
    assert LAParams(boxes_flow=None).boxes_flow is None
    assert "boxes_flow=None," in repr(LAParams(boxes_flow=None))
    p = LAParams()
    p.boxes_flow = None
    assert p.boxes_flow is None
    p.boxes_flow = -0.25
    assert p.boxes_flow == -0.25


@pytest.mark.parametrize("value, plain, debug", [
    (0.5, "0.5", "0.5"),
    (2.0, "2", "2.0"),
    (0.1, "0.1", "0.1"),
    (-0.0, "-0", "-0.0"),
    (1e20, "100000000000000000000", "1e20"),
    (1e-5, "0.00001", "1e-5"),
    (1.5e-5, "0.000015", "1.5e-5"),
    (float("nan"), "NaN", "NaN"),
    (float("inf"), "inf", "inf"),
    (float("-inf"), "-inf", "-inf"),
])
def test_repr_number_forms(value, plain, debug):
    p = LAParams(line_overlap=value, char_margin=value, line_margin=value, word_margin=value,
                 boxes_flow=value)
    assert repr(p) == (f"LAParams(line_overlap={plain}, char_margin={plain}, "
                       f"line_margin={plain}, word_margin={plain}, boxes_flow=Some({debug}), "
                       "detect_vertical=false, all_texts=false)")


def test_nothing_is_checked_when_built_or_changed():
    p = LAParams(char_margin=3, line_margin=float("nan"), word_margin=-4, boxes_flow=7)
    assert "char_margin=3," in repr(p) and "line_margin=NaN," in repr(p)
    assert p.boxes_flow == 7.0
    p.boxes_flow = 2.0
    assert "boxes_flow=Some(2.0)" in repr(p)


@pytest.mark.parametrize("flow, ok", [
    (None, True), (-1.0, True), (1.0, True), (0.0, True),
    (2.0, False), (-1.0000001, False), (float("nan"), False), (float("inf"), False),
])
def test_conversion_checks_boxes_flow(flow, ok):
    p = LAParams(boxes_flow=flow, detect_vertical=True)
    if ok:
        got = _testing.core_laparams(p)
        assert got[4] == flow and got[5] is True
    else:
        with pytest.raises(ValueError, match=FLOW_ERROR):
            _testing.core_laparams(p)


def test_conversion_copies_the_values_of_the_moment():
    p = LAParams(char_margin=1.5)
    first = _testing.core_laparams(p)
    p.char_margin = 9
    assert first[1] == 1.5 and _testing.core_laparams(p)[1] == 9.0
    assert _testing.core_laparams(None) is None
    with pytest.raises(TypeError, match="^argument 'laparams': "):
        _testing.core_laparams({"char_margin": 1})


@pytest.mark.parametrize("name, value", [
    ("line_overlap", "x"), ("char_margin", None), ("line_margin", []), ("word_margin", "0.1"),
    ("boxes_flow", "0.5"), ("detect_vertical", 1), ("all_texts", 0),
])
def test_wrong_kinds_name_the_argument_and_the_property(name, value):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        LAParams(**{name: value})
    p = LAParams()
    before = getattr(p, name)
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        setattr(p, name, value)
    assert getattr(p, name) == before


def test_numbers_take_the_float_protocol():
    class Half:
        def __float__(self):
            return 0.5

    class Three:
        def __index__(self):
            return 3

    p = LAParams(line_overlap=Half(), char_margin=Three(), boxes_flow=True)
    assert (p.line_overlap, p.char_margin, p.boxes_flow) == (0.5, 3.0, 1.0)


@pytest.mark.parametrize("name", ["line_overlap", "char_margin", "line_margin", "word_margin",
                                  "boxes_flow", "detect_vertical", "all_texts"])
def test_properties_cannot_be_deleted(name):
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        delattr(LAParams(), name)


def test_ellipsis_is_not_a_value():
    with pytest.raises(TypeError, match="^argument 'boxes_flow': "):
        LAParams(boxes_flow=...)

