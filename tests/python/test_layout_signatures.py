"""Every constructor and method of the layout classes, LAParams and the page iterator shows its
signature to inspect, through the class and through an instance."""
import inspect

import pytest

import _kordune as k
from layout_fixtures import sample_page

PATH = ("(linewidth, pts, stroke=False, fill=False, evenodd=False, stroking_color=None, "
        "non_stroking_color=None, dashing=None)")
ITER_TYPE = type(iter(sample_page()))

CASES = [
    (k.LAParams, "(line_overlap=0.5, char_margin=2.0, line_margin=0.5, word_margin=0.1, "
                 "boxes_flow=0.5, detect_vertical=False, all_texts=False)"),
    (k.LAParams.__repr__, "(self)"),
    (k.LTAnno, "(text)"),
    (k.LTLine, PATH),
    (k.LTRect, PATH),
    (k.LTCurve, PATH),
    (k.LTLine.__repr__, "(self)"),
    (k.LTRect.__repr__, "(self)"),
    (k.LTCurve.__repr__, "(self)"),
    (k.LTChar.__repr__, "(self)"),
    (k.LTAnno.__repr__, "(self)"),
    (k.LTPage.__repr__, "(self)"),
    (ITER_TYPE.__iter__, "(self, /)"),
    (ITER_TYPE.__next__, "(self, /)"),
] + [
    (getattr(getattr(k, name), method), "(self)")
    for name in ("LTPage", "LTFigure", "LTTextLineHorizontal", "LTTextLineVertical",
                 "LTTextBoxHorizontal", "LTTextBoxVertical")
    for method in ("__len__", "__iter__")
] + [
    (getattr(k, name).get_text, "(self, /)")
    for name in ("LTChar", "LTAnno", "LTTextLineHorizontal", "LTTextLineVertical",
                 "LTTextBoxHorizontal", "LTTextBoxVertical")
]


@pytest.mark.parametrize("member, signature", CASES, ids=lambda v: getattr(v, "__qualname__", v))
def test_signatures(member, signature):
    assert str(inspect.signature(member)) == signature


def test_bound_methods():
    anno = k.LTAnno(" ")
    assert str(inspect.signature(anno.get_text)) == "()"
    assert str(inspect.signature(anno.__repr__)) == "()"
    page = sample_page()
    assert str(inspect.signature(page.__iter__)) == "()"
    assert str(inspect.signature(k.LTLine(1, []).__repr__)) == "()"


@pytest.mark.parametrize("call, expected", [
    (lambda anno: k.LTChar.get_text(anno), "LTChar"),
    (lambda anno: k.LTLine.__repr__(anno), "LTLine"),
    (lambda anno: k.LTPage.__len__(anno), "LTPage"),
    (lambda anno: k.LTCurve.linewidth.__get__(anno), "LTCurve"),
    (lambda anno: k.LTRect.original_path.__set__(anno, None), "LTRect"),
    (lambda anno: ITER_TYPE.__next__(anno), "PyLTPageIter"),
])
def test_members_refuse_a_receiver_of_another_class(call, expected):
    with pytest.raises(TypeError, match=expected):
        call(k.LTAnno(" "))
