"""The text layout classes: LTChar, LTAnno, the text lines and the text boxes, and the
conventions every layout class shares."""
import weakref

import pytest

import _kordune
from _kordune import LTAnno
from layout_fixtures import anno, box, char, line, make_page, sample_page

LAYOUT_CLASSES = ["LTPage", "LTChar", "LTTextLineHorizontal", "LTTextLineVertical",
                  "LTTextBoxHorizontal", "LTTextBoxVertical", "LTImage", "LTFigure", "LTRect",
                  "LTLine", "LTCurve", "LTAnno"]
WITHOUT_CONSTRUCTOR = ["LTPage", "LTChar", "LTTextLineHorizontal", "LTTextLineVertical",
                       "LTTextBoxHorizontal", "LTTextBoxVertical", "LTImage", "LTFigure"]


def first_char(**fields):
    fields.setdefault("text", "A")
    fields.setdefault("bbox", (0.0, 0.0, 5.0, 10.0))
    page = make_page(line(char(**fields)))
    return next(iter(next(iter(page))))


def test_registration_order():
    start = _kordune.__all__.index("LTPage")
    assert _kordune.__all__[start:start + len(LAYOUT_CLASSES)] == LAYOUT_CLASSES


@pytest.mark.parametrize("name", LAYOUT_CLASSES)
def test_classes_are_final(name):
    with pytest.raises(TypeError):
        type("Sub", (getattr(_kordune, name),), {})


@pytest.mark.parametrize("name", WITHOUT_CONSTRUCTOR)
def test_classes_without_constructor_refuse_calls_and_new(name):
    cls = getattr(_kordune, name)
    refusal = f"^cannot create '_kordune.{name}' instances$"
    with pytest.raises(TypeError, match=refusal):
        cls()
    with pytest.raises(TypeError, match=refusal):
        cls.__new__(cls)


def every_kind_of_object():
    objects = {"LTAnno": LTAnno(" "), "LTPage": sample_page()}
    stack = [objects["LTPage"]]
    while stack:
        for obj in stack.pop():
            objects.setdefault(type(obj).__name__, obj)
            if hasattr(type(obj), "__iter__"):
                stack.append(obj)
    objects["PyLTPageIter"] = iter(objects["LTPage"])
    return objects


def test_no_weak_references():
    objects = every_kind_of_object()
    assert sorted(objects) == sorted(LAYOUT_CLASSES + ["PyLTPageIter"])
    for name, obj in objects.items():
        with pytest.raises(TypeError, match="cannot create weak reference"):
            weakref.ref(obj)


def test_properties_win_over_the_instance_dictionary():
    c = first_char()
    vars(c)["x0"] = 99.0
    vars(c)["fontname"] = "Other"
    assert (c.x0, c.fontname) == (0.0, "F1")
    assert vars(c)["x0"] == 99.0
    with pytest.raises(AttributeError):
        c.x0 = 1.0
    with pytest.raises(AttributeError):
        c.fontname = "X"
    c.note = "kept"
    assert vars(c)["note"] == "kept"
    a = LTAnno(" ")
    a.x0 = 5  # no such property on LTAnno: a dictionary entry
    a.note = 1
    assert vars(a) == {"x0": 5, "note": 1}


def test_anno_construction_and_text():
    a = LTAnno(" ")
    assert (a.text, a.get_text(), repr(a), vars(a)) == (" ", " ", 'LTAnno(" ")', {})
    assert LTAnno(text="\n").text == "\n"
    assert repr(LTAnno("\n")) == 'LTAnno("\\n")'
    with pytest.raises(TypeError, match="^argument 'text': "):
        LTAnno(b" ")
    for bad_call in (lambda: LTAnno(), lambda: LTAnno("a", "b"), lambda: LTAnno(txt="a")):
        with pytest.raises(TypeError):
            bad_call()
    assert not hasattr(a, "x0")


@pytest.mark.parametrize("text, shown", [
    ("A", '"A"'),
    ('"', '"\\""'),
    ("\\", '"\\\\"'),
    ("it's", '"it\'s"'),
    ("\t\r\n\0", '"\\t\\r\\n\\0"'),
    ("\x01\x7f", '"\\u{1}\\u{7f}"'),
    ("e\u0301", '"e\\u{301}"'),       # a combining mark extends the grapheme
    ("\u00a0", '"\\u{a0}"'),           # no-break space: a separator
    ("\u200b", '"\\u{200b}"'),         # format character
    ("\ue000", '"\\u{e000}"'),         # private use
    ("caf\u00e9 \u05d0", '"caf\u00e9 \u05d0"'),
    ("fi", '"fi"'),
])
def test_char_and_anno_reprs_use_the_debug_string_form(text, shown):
    assert repr(first_char(text=text, fontname=text)) == f"LTChar({shown}, fontname={shown})"
    assert repr(LTAnno(text)) == f"LTAnno({shown})"


def test_char_example_repr():
    assert repr(first_char(text="A", fontname="Helvetica")) == 'LTChar("A", fontname="Helvetica")'


def test_char_without_colours():
    c = first_char()
    assert (c.stroking_color, c.non_stroking_color, c.ncs, c.scs) == (None, None, None, None)
    state = c.graphicstate
    assert (state.scolor, state.ncolor) == (0, 0)
    assert type(state.scolor) is int
    assert not hasattr(state, "ncs") and not hasattr(state, "scs")
    assert type(state).__name__ == "SimpleNamespace"


def test_char_colours():
    c = first_char(stroking_color=[], non_stroking_color=[0.5])
    assert (c.stroking_color, c.non_stroking_color) == ([], [0.5])
    assert (c.graphicstate.scolor, c.graphicstate.ncolor) == ((), (0.5,))
    # Every access builds new values.
    assert c.non_stroking_color is not c.non_stroking_color
    assert c.graphicstate is not c.graphicstate


def test_colour_space_names_are_new_pdfminer_literals():
    from pdfminer.psparser import PSLiteral
    c = first_char(ncs="DeviceCMYK", scs="Pattern")
    assert isinstance(c.ncs, PSLiteral) and c.ncs.name == b"DeviceCMYK"
    assert c.ncs is not c.ncs
    assert (c.graphicstate.ncs.name, c.graphicstate.scs.name) == (b"DeviceCMYK", b"Pattern")


def test_colour_space_names_without_pdfminer(without_pdfminer):
    c = first_char(ncs="DeviceRGB")
    with pytest.raises(ImportError):
        c.ncs
    with pytest.raises(ImportError):
        c.graphicstate
    assert c.scs is None
    # Without a name, nothing is imported.
    plain = first_char()
    assert plain.graphicstate.ncolor == 0


def test_line_text_and_children():
    page = make_page(line(char("a", (0, 0, 5, 10)), char("b", (5, 0, 10, 10)), anno("\n")))
    ln = next(iter(page))
    assert len(ln) == 3
    first, second = list(ln), list(ln)
    assert [type(o).__name__ for o in first] == ["LTChar", "LTChar", "LTAnno"]
    assert all(a is not b for a, b in zip(first, second))
    assert ln.get_text() == "ab\n"
    assert [o.get_text() for o in first] == ["a", "b", "\n"]


@pytest.mark.parametrize("texts, shown", [
    (["\u05e9", "\u05dc", "\u05d5", "\u05dd"], "\u05dd\u05d5\u05dc\u05e9"),  # Hebrew reversed
    (["a", "\u05d0", "\u05d1", "c"], "a\u05d1\u05d0c"),
    (["\ufefb"], "\u0644\u0627"),  # an Arabic presentation form, NFKC-normalised
])
def test_line_text_in_display_order(texts, shown):
    chars = [char(t, (i, 0, i + 1, 1)) for i, t in enumerate(texts)]
    assert next(iter(make_page(line(*chars)))).get_text() == shown


def test_box_text_is_its_lines_back_to_back():
    page = make_page(box(line(char("a", (0, 10, 5, 20)), anno("\n")),
                         line(char("\u05d0", (0, 0, 5, 10)), char("\u05d1", (5, 0, 10, 10)),
                              anno("\n"))),
                     box())
    two_lines, empty = list(page)
    assert len(two_lines) == 2
    assert two_lines.get_text() == "a\n\u05d1\u05d0\n"
    assert two_lines.get_text() == "".join(ln.get_text() for ln in two_lines)
    assert empty.get_text() == "" and len(empty) == 0


def test_docstrings():
    k = _kordune
    assert k.LTChar.__doc__ == "Layout character - a single character with position and font info."
    assert k.LTAnno.__doc__ == "Python wrapper for LTAnno (virtual annotation like spaces/newlines)"
    assert k.LTAnno.__text_signature__ == "(text)"
    assert k.LTTextLineHorizontal.__doc__ == "Layout text line - horizontal."
    assert k.LTTextLineVertical.__doc__ == "Layout text line - vertical."
    assert k.LTTextBoxHorizontal.__doc__ == "Layout text box - horizontal."
    assert k.LTTextBoxVertical.__doc__ == "Layout text box - vertical."
    assert k.LTPage.__doc__ == "Layout page - result of processing a PDF page."
    assert k.LTChar.get_text.__doc__ == "Get the character text"
    assert k.LTChar.get_text.__text_signature__ == "($self)"
    for name in ("LTAnno", "LTTextLineHorizontal", "LTTextLineVertical", "LTTextBoxHorizontal",
                 "LTTextBoxVertical"):
        assert getattr(k, name).get_text.__text_signature__ == "($self)"
    bbox_doc = "Get bounding box as (x0, y0, x1, y1)"
    for name in ("LTChar", "LTLine", "LTRect", "LTCurve", "LTPage"):
        assert getattr(k, name).bbox.__doc__ == bbox_doc
    for name in ("LTTextLineHorizontal", "LTTextBoxVertical", "LTImage", "LTFigure"):
        assert not getattr(k, name).bbox.__doc__
    assert not k.LTChar.x0.__doc__ and not k.LTChar.ncs.__doc__
    assert k.LTAnno.text.__doc__ == "The text content (space, newline, etc.)"
    assert k.LTChar.tag.__doc__ == 'Marked Content tag (e.g., "P", "Span", "H1")'
    assert k.LTChar.non_stroking_color.__doc__ == "Non-stroking (fill) color as list of floats"
