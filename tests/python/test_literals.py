"""PSLiteral, PSKeyword, LIT, KWD, NumberTree, decode_text and isnumber."""
import array
import gc
import inspect
import threading
import weakref

import pytest

import _kordune
from _kordune import KWD, LIT, NumberTree, PSKeyword, PSLiteral, decode_text, isnumber


# Literals and keywords


def test_lit_hands_out_one_object_per_name():
    shared = LIT("x")
    assert LIT("x") is shared
    assert LIT(b"x") is shared
    assert LIT(bytearray(b"x")) is shared
    assert LIT([120]) is shared
    assert type(shared) is PSLiteral


def test_literals_and_keywords_are_interned_separately():
    keyword = KWD("x")
    assert type(keyword) is PSKeyword
    assert keyword is KWD(b"x")
    assert keyword is not LIT("x")


@pytest.mark.parametrize("cls, shared", [(PSLiteral, LIT), (PSKeyword, KWD)])
def test_constructor_makes_a_new_object_equal_to_no_other(cls, shared):
    made = cls("x")
    assert made is not shared("x")
    assert made != shared("x")
    assert made != cls("x")
    assert made == made
    assert {made: 1}[made] == 1  # hashable, by identity


@pytest.mark.parametrize(
    "name, expected",
    [
        ("Type", b"Type"),
        ("\u00e9", b"\xc3\xa9"),
        (b"\xff", b"\xff"),
        (bytearray(b"ab"), b"ab"),
        ([0, 255], b"\x00\xff"),
        (memoryview(b"mv"), b"mv"),
        ("", b""),
    ],
    ids=["str", "str-utf8", "bytes", "bytearray", "int-list", "memoryview", "empty"],
)
def test_name_argument_forms(name, expected):
    for cls in (PSLiteral, PSKeyword):
        value = cls(name).name
        assert type(value) is bytes and value == expected
    assert LIT(name).name == expected


@pytest.mark.parametrize("name", [5, None, [256], [-1], ["a"], 1.5], ids=str)
def test_name_argument_that_is_neither_bytes_nor_str_is_refused(name):
    for make in (PSLiteral, PSKeyword, LIT, KWD):
        with pytest.raises(TypeError, match="^argument 'name': "):
            make(name)


@pytest.mark.parametrize(
    "name, expected", [("Type", "/Type"), (b"\xff", "/\ufffd"), (b"a b", "/a b")]
)
def test_representation(name, expected):
    for cls in (PSLiteral, PSKeyword):
        assert repr(cls(name)) == expected


def test_literals_are_immutable():
    literal = LIT("Fixed")
    with pytest.raises(AttributeError):
        literal.name = b"Other"
    with pytest.raises(AttributeError):
        literal.extra = 1
    assert literal.name == b"Fixed"


def test_interning_from_many_threads_gives_one_object_per_name():
    names = [f"threaded-{i}" for i in range(200)]
    results = [None] * 8
    start = threading.Barrier(len(results))

    def work(slot):
        start.wait()
        results[slot] = [(LIT(n), KWD(n)) for n in names]

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for other in results[1:]:
        assert all(a is b and c is d for (a, c), (b, d) in zip(results[0], other))


def test_signatures_and_docstrings():
    assert str(inspect.signature(LIT)) == "(name)"
    assert str(inspect.signature(NumberTree)) == "(obj)"
    assert LIT.__doc__.endswith("LIT function - create an interned PSLiteral.")
    assert KWD.__doc__.endswith("KWD function - create an interned PSKeyword.")
    assert PSLiteral.__doc__.endswith("PostScript literal name.")
    assert PSKeyword.__doc__.endswith("PostScript keyword.")
    assert NumberTree.__doc__.endswith("Number tree for PDF name/number trees.")


# Number trees


class Ref:
    """A reference object as documents hand them out."""

    def __init__(self, objid, target=None, error=None):
        self.objid, self.target, self.error = objid, target, error
        self.calls = 0

    def resolve(self):
        self.calls += 1
        if self.error:
            raise self.error
        return self.target() if callable(self.target) else self.target


@pytest.mark.parametrize(
    "obj, expected",
    [
        ({"Nums": [3, "c", 1, "a", 2, "b"]}, [(3, "c"), (1, "a"), (2, "b")]),
        ({"Kids": [{"Nums": [0, "x"]}, {"Nums": [5, "y"]}]}, [(0, "x"), (5, "y")]),
        ({"Nums": ["a", 1, 2, "b", 9]}, [(2, "b")]),
        ({"Kids": [{"Nums": [9, "k"]}], "Nums": [1, "n"]}, [(1, "n"), (9, "k")]),
        ({"Nums": [True, "t", 2.5, "f"]}, [(1, "t")]),
        ({"Nums": "abcd", "Kids": 5}, []),
        ({"Nums": [1]}, []),
        (None, []),
        ([{"Nums": [1, "a"]}], []),
        (7, []),
    ],
    ids=[
        "walk-order", "kids", "bad-key-and-trailing", "nums-before-kids", "int-conversion",
        "not-sequences", "short-nums", "none", "list", "int",
    ],
)
def test_number_tree_values(obj, expected):
    tree = NumberTree(obj)
    assert tree.values == expected
    assert list(tree) == expected


def test_lookup_relies_on_ascending_keys():
    tree = NumberTree({"Nums": [3, "c", 1, "a", 2, "b"]})
    assert tree.lookup(3) == "c"
    assert tree.lookup(1) is None  # the first key, 3, is already greater
    ordered = NumberTree({"Kids": [{"Nums": [0, "x"]}, {"Nums": [5, "y"]}]})
    assert [ordered.lookup(k) for k in (0, 5, 3, 6)] == ["x", "y", None, None]


def test_lookup_key_must_be_a_64_bit_int():
    tree = NumberTree({"Nums": [1, "a"]})
    with pytest.raises(TypeError, match="^argument 'key': "):
        tree.lookup("1")
    with pytest.raises(OverflowError):
        tree.lookup(2**64)


def test_references_are_resolved_and_walked_once_per_objid():
    leaf = {"Nums": [1, "one"]}
    tree = NumberTree({"Kids": [Ref(10, leaf), Ref(10, leaf), Ref(11, {"Nums": [2, "two"]})]})
    assert tree.values == [(1, "one"), (2, "two")]


def test_failing_or_chained_references():
    chained = Ref(1, Ref(2, {"Nums": [Ref(3, 4), "four"]}))
    failing = Ref(5, error=RuntimeError("broken"))
    nums_ref = {"Nums": Ref(6, [7, "seven"])}
    tree = NumberTree({"Kids": [failing, chained, nums_ref]})
    assert tree.values == [(4, "four"), (7, "seven")]


def test_value_is_taken_as_it_stands():
    value = Ref(8, "unresolved")
    assert NumberTree({"Nums": [1, value]}).values == [(1, value)]
    assert value.calls == 0


def test_reference_resolving_to_itself_ends():
    loop = Ref(1)
    loop.target = Ref(2)
    loop.target.target = loop.target  # resolves to itself for ever
    assert NumberTree({"Kids": [loop, {"Nums": [1, "a"]}]}).values == [(1, "a")]


def test_tree_that_contains_itself_without_references_ends():
    node = {"Nums": [1, "a"]}
    node["Kids"] = [node, node]
    assert NumberTree(node).values == [(1, "a")]


class CountingKids:
    """A "Kids" sequence that counts how often its items are fetched."""

    fetched = 0

    def __init__(self, items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        CountingKids.fetched += 1
        return self.items[i]


def test_shared_nodes_are_walked_once():
    node = {"Nums": [0, "leaf"]}
    for _ in range(30):
        node = {"Kids": CountingKids([node, node])}
    CountingKids.fetched = 0
    assert NumberTree(node).values == [(0, "leaf")]
    assert CountingKids.fetched == 60  # each node's two items, not 2**30 walks


def test_very_deep_kids_end_without_exhausting_the_stack():
    node = {"Nums": [0, "deepest"]}
    for depth in range(1, 100_000):
        node = {"Nums": [depth, "x"], "Kids": [node]}
    values = NumberTree(node).values
    assert 0 < len(values) < 100_000
    assert [k for k, _ in values] == list(range(99_999, 99_999 - len(values), -1))


def test_errors_of_the_walk_propagate():
    class BadObjid:
        resolve = None

        @property
        def objid(self):
            raise RuntimeError("objid failed")

    class BadKids(CountingKids):
        def __getitem__(self, i):
            raise KeyError(i)

    for obj, error in [({"Kids": [BadObjid()]}, RuntimeError), ({"Kids": BadKids([1])}, KeyError)]:
        tree = NumberTree(obj)
        with pytest.raises(error):
            tree.values
        with pytest.raises(error):
            tree.lookup(0)
        with pytest.raises(error):
            iter(tree)


def test_tree_reads_its_object_again_every_time():
    nums = [1, "a"]
    tree = NumberTree({"Nums": nums})
    assert tree.values == [(1, "a")]
    nums += [2, "b"]
    assert tree.values == [(1, "a"), (2, "b")]
    assert tree.values is not tree.values


def test_tree_holding_itself_is_collected():
    class Node(dict):
        pass

    obj = Node(Nums=[1, "a"])
    obj["Tree"] = NumberTree(obj)
    assert obj["Tree"].values == [(1, "a")]
    alive = weakref.ref(obj)
    del obj
    gc.collect()
    assert alive() is None


# Text helpers


@pytest.mark.parametrize(
    "data, expected",
    [
        (b"\xfe\xff\x00A", "A"),
        (b"abc", "abc"),
        (bytearray(b"abc"), "abc"),
        (memoryview(b"xabc")[1:], "abc"),
        (b"\xfe\xff\xd8\x3d\xde\x00", "\U0001f600"),
        (b"\xfe\xff\xd8\x00", "\ufffd"),
        (b"\xfe\xff\x00A\x42", "A"),
        (b"\xfe", "\u00fe"),
        (b"\x80\x18\xa0", "\u2022\u02d8\u20ac"),
        (b"", ""),
    ],
    ids=[
        "utf16-mark", "ascii", "bytearray", "memoryview", "surrogate-pair", "lone-surrogate",
        "odd-byte", "single-fe", "pdfdoc", "empty",
    ],
)
def test_decode_text(data, expected):
    assert decode_text(data) == expected


@pytest.mark.parametrize("data", ["abc", array.array("i", [1]), 5], ids=["str", "int-array", "int"])
def test_decode_text_refuses_non_bytes(data):
    with pytest.raises(TypeError, match="^decode_text expects bytes-like object$"):
        decode_text(data)


class WithIndex:
    def __index__(self):
        return 3


class WithFloat:
    def __float__(self):
        return 1.0


class RaisingIndex:
    def __index__(self):
        raise RuntimeError("no")


@pytest.mark.parametrize(
    "obj, expected",
    [
        (True, True), (1.5, True), (2**70, True), (-3, True), (WithIndex(), True),
        (WithFloat(), True), ("1", False), (None, False), (10**400, False), ([1], False),
        (RaisingIndex(), False),
    ],
    ids=str,
)
def test_isnumber(obj, expected):
    assert isnumber(obj) is expected
