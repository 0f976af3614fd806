"""PDF objects to and from Python values."""
import collections.abc
import sys

import pytest

import _kordune
from _kordune import _testing


def N(text):
    return ("name", text)


def S(data):
    return ("string", data)


def I(value):
    return ("int", value)


def R(objid, genno=0):
    return ("ref", objid, genno)


def A(*items):
    return ("array", list(items))


def D(**entries):
    return ("dict", entries)


def to_py(desc, objects=None, **options):
    return _testing.object_to_py(desc, objects, **options)[0]


# Document-level conversion


@pytest.mark.parametrize(
    "desc, expected",
    [
        (("null",), None),
        (("bool", True), True),
        (I(-7), -7),
        (("real", 2.5), 2.5),
        (N("Type"), "Type"),
        (S(b"\x00\xff"), b"\x00\xff"),
        (A(I(1), A(N("x"))), [1, ["x"]]),
        (D(Type=N("Page"), Count=I(3)), {"Type": "Page", "Count": 3}),
    ],
    ids=["null", "bool", "int", "real", "name", "string", "array", "dict"],
)
def test_document_values_map_to_python(desc, expected):
    value = to_py(desc)
    assert value == expected
    assert type(value) is type(expected)


def test_names_become_pdfminer_literals_when_asked():
    from pdfminer.psparser import PSLiteral

    value = to_py(D(Filter=A(N("FlateDecode"))), names_as_literals=True)
    (literal,) = value["Filter"]
    assert isinstance(literal, PSLiteral)
    assert literal.name == b"FlateDecode"
    assert list(value) == ["Filter"]  # keys stay str


def test_unresolved_reference_carries_document_and_number_only():
    from pdfminer.pdftypes import PDFObjRef

    doc = object()
    ref = to_py(R(12, 3), resolve_refs=False, doc=doc)
    assert isinstance(ref, PDFObjRef)
    assert ref.doc is doc and ref.objid == 12
    assert ref.genno == 0  # the generation number is not passed


def test_unresolved_reference_without_document_gets_none():
    assert to_py(R(4), resolve_refs=False).doc is None


def test_resolved_references_follow_the_document():
    objects = {1: D(Kids=A(R(2))), 2: N("Leaf")}
    value, lookups = _testing.object_to_py(R(1), objects)
    assert value == {"Kids": ["Leaf"]}
    assert lookups == [1, 2]


def test_missing_reference_resolves_to_none():
    assert to_py(A(R(99), I(1))) == [None, 1]


def test_reference_met_twice_gives_the_same_value_once_converted():
    objects = {5: D(Font=N("F1"))}
    value, lookups = _testing.object_to_py(A(R(5), R(5)), objects)
    assert value[0] == {"Font": "F1"}
    assert value[1] is value[0]
    assert lookups == [5]


def test_shared_object_from_two_places_is_not_lost():
    objects = {7: D(BaseFont=N("Helvetica"))}
    desc = D(F1=R(7), Nested=D(Again=R(7)))
    value = to_py(desc, objects)
    assert value["Nested"]["Again"] is value["F1"]
    assert value["F1"] == {"BaseFont": "Helvetica"}


def test_reference_back_into_an_object_being_converted_is_none():
    objects = {1: D(Self=R(1), Child=R(2)), 2: D(Parent=R(1))}
    value = to_py(R(1), objects)
    assert value == {"Self": None, "Child": {"Parent": None}}


def test_shared_values_keep_cycles_and_a_failed_conversion_stores_nothing():
    objects = {1: D(Kids=A(R(2), R(3))), 2: D(Parent=R(1), N=I(2)), 3: D(Parent=R(1), N=I(3)),
               4: R(5), 5: D(Back=R(4))}
    (failed, tree, kid, chained), lookups = _testing.shared_object_values(
        [R(1), R(1), R(2), R(4)], objects, fail_on=3)
    assert failed == "lookup failed"
    # Nothing of the failed conversion was kept: the next one looks every object up again,
    # and the one after it finds them all stored.
    assert lookups == [1, 2, 3, 1, 2, 3, 4, 5]
    assert [k["N"] for k in tree["Kids"]] == [2, 3]
    assert all(k["Parent"] is tree for k in tree["Kids"])
    assert kid is tree["Kids"][0]
    assert chained["Back"] is chained


def test_generation_number_is_part_of_the_memo_key():
    objects = {3: A(I(1))}
    value, lookups = _testing.object_to_py(A(R(3, 0), R(3, 1)), objects)
    assert value == [[1], [1]] and value[0] is not value[1]
    assert lookups == [3, 3]


def test_each_distinct_object_is_resolved_once():
    # Every object refers to all later ones: the value has exponentially many paths.
    count = 40
    objects = {i: A(*[R(j) for j in range(i + 1, count)]) for i in range(count)}
    value, lookups = _testing.object_to_py(R(0), objects)
    assert sorted(lookups) == list(range(count))
    assert value[0][0] is value[1]


def test_long_reference_chain_converts_without_exhausting_the_stack():
    length = 200_000
    objects = {i: D(Next=R(i + 1), N=I(i)) for i in range(length)}
    value = to_py(R(0), objects)
    seen = 0
    while value is not None:
        assert value["N"] == seen
        value, seen = value["Next"], seen + 1
    assert seen == length


def test_reference_to_an_object_that_is_a_reference_is_followed():
    assert to_py(R(1), {1: R(2), 2: I(9)}) == 9


def test_stream_becomes_pdfstream_with_converted_attributes():
    value = to_py(("stream", {"Length": I(1), "Filter": N("FlateDecode")}, b"x"))
    assert isinstance(value, _kordune.PDFStream)
    assert value.attrs == {"Length": 1, "Filter": "FlateDecode"}
    assert value.get_rawdata() == b"x"


def test_without_pdfminer_names_and_unresolved_references_fail(without_pdfminer):
    with pytest.raises(ImportError):
        to_py(D(Type=N("Page")), names_as_literals=True)
    with pytest.raises(ImportError):
        to_py(A(I(1), R(2)), resolve_refs=False)


def test_without_pdfminer_numbers_and_strings_convert(without_pdfminer):
    desc = D(Size=A(I(1), ("real", 0.5)), Title=S(b"t"))
    value = to_py(desc, names_as_literals=True, resolve_refs=False)
    assert value == {"Size": [1, 0.5], "Title": b"t"}
    assert to_py(D(Type=N("Page"))) == {"Type": "Page"}  # names as str need no package


# Document-free and token conversions


def test_simple_mapping_interns_names_and_keys():
    value = _testing.object_to_py_simple(D(Type=N("Font"), Size=A(I(1), ("null",))))
    assert value == {_kordune.LIT("Type"): _kordune.LIT("Font"), _kordune.LIT("Size"): [1, None]}
    assert value[_kordune.LIT("Type")] is _kordune.LIT("Font")


def test_simple_mapping_of_streams_and_references():
    from pdfminer.pdftypes import PDFObjRef

    stream, ref = _testing.object_to_py_simple(A(("stream", {}, b"x"), R(4, 2)))
    assert stream is None
    assert isinstance(ref, PDFObjRef)
    assert (ref.doc, ref.objid, ref.genno) == (None, 4, 2)


@pytest.mark.parametrize(
    "desc, expected",
    [
        (I(3), 3),
        (("real", -1.5), -1.5),
        (("bool", False), False),
        (S(b"(x)"), b"(x)"),
        (("array", [I(1), ("array", [])]), [1, []]),
        (("dict", {"W": I(2)}), {"W": 2}),
    ],
    ids=["int", "real", "bool", "string", "array", "dict"],
)
def test_tokens_map_to_python(desc, expected):
    value = _testing.token_to_py(desc)
    assert value == expected and type(value) is type(expected)


@pytest.mark.parametrize(
    "desc, same_as",
    [
        (("literal", "Name"), lambda: _kordune.LIT("Name")),
        (("keyword", b"BT"), lambda: _kordune.KWD("BT")),
        (("keyword", b"<<"), lambda: _kordune.KEYWORD_DICT_BEGIN),
        (("keyword", b"\xfe\xfe"), lambda: _kordune.KWD(b"\xfe\xfe")),
    ],
    ids=["literal", "keyword", "bracket", "unknown-keyword"],
)
def test_token_names_are_the_interned_objects(desc, same_as):
    assert _testing.token_to_py(desc) is same_as()


# Python to PDF objects


class Indexable:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Floating:
    def __float__(self):
        return 0.25


class Named:
    def __init__(self, name):
        self.name = name


class Seq(collections.abc.Sequence):
    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        return i * 10


@pytest.mark.parametrize(
    "value, expected",
    [
        (None, ("null",)),
        (True, ("bool", True)),
        (1, ("int", 1)),
        (Indexable(-4), ("int", -4)),
        (2**70, ("real", float(2**70))),
        (Floating(), ("real", 0.25)),
        (b"x", ("string", b"x")),
        (bytearray(b"x"), ("array", [("int", 120)])),
        ("Type", ("name", "Type")),
        (_kordune.LIT("Pg"), ("name", "Pg")),
        (_kordune.KWD("obj"), ("name", "obj")),
        (_kordune.PSLiteral(b"\xff"), ("name", "\ufffd")),
        (Named(b"A\xffB"), ("name", "A\ufffdB")),
        (Named("Font"), ("name", "Font")),
        ({"W": [1, 2.5]}, ("dict", {"W": ("array", [("int", 1), ("real", 2.5)])})),
        ((1, "a"), ("array", [("int", 1), ("name", "a")])),
        (range(2), ("array", [("int", 0), ("int", 1)])),
        (memoryview(b"\x07"), ("array", [("int", 7)])),
        (Seq(), ("array", [("int", 0), ("int", 10)])),
    ],
    ids=[
        "none", "bool", "int", "index", "big-int", "float-like", "bytes", "bytearray", "str",
        "literal", "keyword", "literal-bad-utf8", "name-bytes", "name-str", "dict", "tuple",
        "range", "memoryview", "abc-sequence",
    ],
)
def test_python_values_map_to_pdf_objects(value, expected):
    assert _testing.pdf_object(value) == expected


def test_open_file_becomes_a_name(tmp_path):
    path = tmp_path / "f"
    path.write_bytes(b"")
    with open(path, "rb") as f:
        assert _testing.pdf_object(f) == ("name", str(path))


@pytest.mark.parametrize(
    "value", [{1, 2}, 10**400, object(), Named(3)], ids=["set", "huge-int", "object", "name-int"]
)
def test_unsupported_values_are_refused(value):
    with pytest.raises(TypeError, match="^unsupported PDF object type$"):
        _testing.pdf_object(value)


def test_dict_key_must_be_a_str():
    with pytest.raises(TypeError):
        _testing.pdf_object({1: 2})


def test_sequence_item_error_propagates():
    class Broken(collections.abc.Sequence):
        def __len__(self):
            return 1

        def __getitem__(self, i):
            raise RuntimeError("no items")

    with pytest.raises(RuntimeError, match="no items"):
        _testing.pdf_object([Broken()])


def self_list():
    value = [1]
    value.append([value])
    return value


def self_dict():
    value = {}
    value["Kids"] = [value]
    return value


def nested(depth):
    value = []
    for _ in range(depth):
        value = [value]
    return value


@pytest.mark.parametrize(
    "value, message",
    [
        (self_list(), "contains itself"),
        (self_dict(), "contains itself"),
        (nested(512), "nested deeper than 512 levels"),
        (nested(100_000), "nested deeper than 512 levels"),
    ],
    ids=["list", "dict", "one-too-deep", "very-deep"],
)
def test_self_containing_or_too_deep_values_raise_a_clear_error(value, message):
    with pytest.raises(ValueError, match=message):
        _testing.pdf_object(value)


def test_shared_and_deep_values_without_a_cycle_convert():
    shared = [1]
    converted = _testing.pdf_object([shared, shared])
    assert converted == ("array", [("array", [("int", 1)])] * 2)
    deep = _testing.pdf_object(nested(511))
    for _ in range(511):
        (deep,) = deep[1]
    assert deep == ("array", [])


class Resolvable:
    def __init__(self, result=None, error=None, name=None):
        self.result, self.error = result, error
        if name is not None:
            self.name = name

    def resolve(self):
        if self.error:
            raise self.error
        return self.result


@pytest.mark.parametrize(
    "value, expected",
    [
        (Resolvable(result={"A": 1}), ("dict", {"A": ("int", 1)})),
        (Resolvable(error=KeyError("gone"), name="Fallback"), ("name", "Fallback")),
        (5, ("int", 5)),
        ([Resolvable(result=1, name="Inner")], ("array", [("name", "Inner")])),
    ],
    ids=["resolved", "resolve-raises", "plain", "nested-not-resolved"],
)
def test_resolving_conversion_resolves_only_the_top_level(value, expected):
    assert _testing.pdf_object(value, resolving_refs=True) == expected


def test_resolving_conversion_propagates_lookup_errors():
    class Odd:
        @property
        def resolve(self):
            raise ValueError("lookup failed")

    with pytest.raises(ValueError, match="lookup failed"):
        _testing.pdf_object(Odd(), resolving_refs=True)


# Small readers


def test_psliteral_name_drops_errors():
    class Raising:
        @property
        def name(self):
            raise RuntimeError("no")

    assert _testing.psliteral_name(Raising()) is None
    assert _testing.psliteral_name(Named(1)) is None
    assert _testing.psliteral_name(_kordune.KWD(b"a\xffb")) == "a\ufffdb"


def test_string_map_takes_only_str_pairs():
    assert _testing.string_map({"a": "b"}) == {"a": "b"}
    for value in ([("a", "b")], {"a": 1}, {1: "a"}):
        with pytest.raises(TypeError):
            _testing.string_map(value)


@pytest.mark.parametrize("name", ["PSEOF", "PSSyntaxError"])
def test_ps_exception_uses_pdfminer_classes(name):
    import pdfminer.psexceptions

    error = _testing.ps_exception(name, "unexpected end")
    assert type(error) is getattr(pdfminer.psexceptions, name)
    assert error.args == ("unexpected end",)


def test_ps_exception_falls_back_to_value_error(without_pdfminer):
    error = _testing.ps_exception("PSEOF", "unexpected end")
    assert type(error) is ValueError and error.args == ("unexpected end",)


def test_ps_exception_with_unknown_class_is_value_error():
    assert type(_testing.ps_exception("NoSuchError", "m")) is ValueError


def test_name_to_psliteral_makes_a_new_object_each_time():
    first = _testing.name_to_psliteral(b"Font")
    second = _testing.name_to_psliteral(b"Font")
    assert first == second and first is not second
    assert type(first).__module__ == "pdfminer.psparser"
