import gc
import inspect
import random
import sys
import weakref

import pytest

import _kordune
from _kordune import Plane
from sequences import Seq


class Box:
    """An object carrying its box as a bbox tuple."""

    def __init__(self, x0, y0, x1, y1, name=""):
        self.bbox = (x0, y0, x1, y1)
        self.name = name

    def __repr__(self):
        return f"Box{self.bbox}{self.name}"


class Coords:
    """An object carrying its box as four coordinates only."""

    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1


def strictly_overlaps(a, q):
    return a[2] > q[0] and q[2] > a[0] and a[3] > q[1] and q[3] > a[1]


def test_iteration_and_len_use_the_index_box():
    plane = Plane((0, 0, 100, 100))
    inside = Box(10, 10, 20, 20)
    touching = Box(100, 0, 110, 10)
    plane.extend([inside, touching])
    assert len(plane) == 1
    assert list(plane) == [inside]
    assert next(iter(plane)) is inside
    found = plane.find((0, 0, 200, 200))
    assert len(found) == 2 and any(o is touching for o in found)


def test_iterator_is_a_snapshot_and_stays_exhausted():
    plane = Plane((0, 0, 10, 10))
    first = Box(1, 1, 2, 2)
    plane.add(first)
    it = iter(plane)
    assert type(it).__name__ == "PyPlaneIter"
    assert iter(it) is it
    plane.add(Box(3, 3, 4, 4))
    plane.remove(first)
    assert list(it) == [first]
    with pytest.raises(StopIteration):
        next(it)
    with pytest.raises(StopIteration):
        next(it)
    del plane
    gc.collect()
    assert it.__doc__ in (None, "")


def test_box_sources():
    plane = Plane((0, 0, 10, 10))
    coords = Coords(1, 1, 2, 2)
    plane.add(coords)
    assert plane.find((0, 0, 3, 3)) == [coords]

    class ListBox(Coords):
        bbox = [5, 5, 6, 6]  # not a tuple: the coordinates are read instead

    fallback = ListBox(7, 7, 8, 8)
    plane.add(fallback)
    assert plane.find((6.5, 6.5, 9, 9)) == [fallback]

    class ListOnly:
        bbox = [1, 1, 2, 2]

    with pytest.raises(AttributeError):
        plane.add(ListOnly())

    class RaisingBox(Coords):
        @property
        def bbox(self):
            raise RuntimeError("swallowed: the coordinates are read")

    plane.add(RaisingBox(0, 0, 1, 1))

    class BadCoordinate:
        bbox = (1, 2, 3)
        x0 = y0 = x1 = 1
        y1 = "2"

    with pytest.raises(TypeError):
        plane.add(BadCoordinate())

    class RaisingCoordinate:
        x0 = y0 = 1

        @property
        def x1(self):
            raise KeyError("from the property")

    with pytest.raises(KeyError):
        plane.add(RaisingCoordinate())
    assert len(plane.find((-100, -100, 100, 100))) == 3


def test_box_is_read_once():
    plane = Plane((0, 0, 100, 100))
    moving = Coords(1, 1, 2, 2)
    plane.add(moving)
    moving.x0, moving.x1 = 50, 60
    assert plane.find((0, 0, 3, 3)) == [moving]
    assert plane.find((49, 0, 70, 3)) == []


def test_same_object_twice_and_removal_by_identity():
    plane = Plane((0, 0, 10, 10))
    obj = Box(1, 1, 2, 2)
    twin = Box(1, 1, 2, 2)
    plane.add(obj)
    plane.extend((obj,))
    found = plane.find((0, 0, 3, 3))
    assert len(found) == 2 and all(o is obj for o in found)
    assert plane.remove(twin) is False
    assert plane.remove(obj) is True
    assert plane.remove(obj) is True
    assert plane.remove(obj) is False
    assert plane.find((0, 0, 3, 3)) == []


def test_removed_objects_are_let_go_by_the_index():
    plane = Plane((0, 0, 10, 10))
    obj = Box(1, 1, 2, 2)
    kept = Box(3, 3, 4, 4)
    ref = weakref.ref(obj)
    plane.add(obj)
    plane.add(kept)
    plane.remove(obj)
    del obj
    assert ref() is None  # while the index lives on
    assert plane.find((0, 0, 10, 10)) == [kept]


@pytest.mark.parametrize("put", [
    lambda plane, obj: plane.add(obj),
    lambda plane, obj: plane.extend([obj, obj]),
    lambda plane, obj: plane.extend(Seq(obj)),
], ids=["add", "extend", "extend-sequence"])
def test_add_and_remove_give_back_every_reference(put):
    plane = Plane((0, 0, 10, 10))
    obj = Box(1, 1, 2, 2)
    before = sys.getrefcount(obj)
    for _ in range(200):  # the first extend fills the packed part, later ones the dynamic part
        put(plane, obj)
        while plane.remove(obj):
            pass
    assert sys.getrefcount(obj) == before
    assert plane.find((0, 0, 10, 10)) == [] and list(plane) == []


def test_cycles_through_the_index_are_collected():
    plane = Plane((0, 0, 10, 10))
    obj = Box(1, 1, 2, 2)
    obj.plane = plane  # the stored object refers back to its index
    plane.add(obj)
    it = iter(plane)
    obj.iterator = it
    ref = weakref.ref(obj)
    del plane, obj, it
    gc.collect()
    assert ref() is None


def test_extend_is_all_or_nothing():
    plane = Plane((0, 0, 10, 10))
    good = [Box(1, 1, 2, 2), Box(2, 2, 3, 3)]
    with pytest.raises(AttributeError):
        plane.extend(good + [object()])
    assert len(plane) == 0
    plane.extend(good)  # still the first batch into an empty index
    assert len(plane) == 2


def test_extend_accepts_sequences_only():
    plane = Plane((0, 0, 10, 10))
    plane.extend(Seq(Box(1, 1, 2, 2)))
    assert len(plane) == 1
    with pytest.raises(TypeError, match="'generator' object cannot be converted to 'Sequence'"):
        plane.extend(Box(i, i, i + 1, i + 1) for i in range(3))
    with pytest.raises(TypeError, match="'set' object cannot be converted to 'Sequence'"):
        plane.extend({Box(1, 1, 2, 2)})
    assert len(plane) == 1


def test_failing_sequence_check_is_unraisable_and_refused(monkeypatch):
    class Weird:
        @property
        def __class__(self):  # makes isinstance(obj, Sequence) raise
            raise RuntimeError("boom")

    seen = []
    monkeypatch.setattr("sys.unraisablehook", lambda info: seen.append(info.exc_type))
    plane = Plane((0, 0, 1, 1))
    with pytest.raises(TypeError, match="'Weird' object cannot be converted to 'Sequence'"):
        plane.extend(Weird())
    assert seen == [RuntimeError]


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: Plane([0, 0, 1, 1]), TypeError),
        (lambda: Plane((0, 0, 1)), ValueError),
        (lambda: Plane((0, 0, 1, "1")), TypeError),
        (lambda: Plane((0, 0, 1, 1), "50"), TypeError),
        (lambda: Plane((0, 0, 1, 1), 2**31), OverflowError),
        (lambda: Plane((0, 0, 1, 1)).find([0, 0, 1, 1]), TypeError),
        (lambda: Plane((0, 0, 1, 1)).find((0, 0, 1, 1, 1)), ValueError),
    ],
)
def test_argument_errors(call, error):
    with pytest.raises(error) as info:
        call()
    text = str(info.value)
    if error is TypeError:
        assert text.startswith("argument '")
    if error is ValueError:
        assert text.startswith("expected tuple of length ")


def test_bbox_is_kept_as_given():
    plane = Plane((10, 10, 0, 0), -5)  # inverted: iteration finds nothing
    plane.add(Box(2, 2, 3, 3))
    assert len(plane) == 0
    assert len(plane.find((0, 0, 10, 10))) == 1


def test_reentrant_call_while_reading_a_box_is_refused():
    plane = Plane((0, 0, 10, 10))

    class Sneaky:
        y0 = x1 = y1 = 1

        @property
        def x0(self):
            return len(plane)  # uses the index while it is being changed

    with pytest.raises(RuntimeError):
        plane.add(Sneaky())
    plane.add(Box(0, 0, 1, 1))  # the index is usable again


def test_class_shape():
    plane = Plane((0, 0, 1, 1))
    with pytest.raises(AttributeError):
        plane.extra = 1
    with pytest.raises(TypeError):

        class Sub(Plane):
            pass

    assert "PyPlaneIter" not in dir(_kordune)
    assert str(inspect.signature(Plane)) == "(bbox, gridsize=50)"
    assert str(inspect.signature(plane.add)) == "(obj)"
    assert str(inspect.signature(plane.extend)) == "(objs)"
    assert str(inspect.signature(plane.remove)) == "(obj)"
    assert str(inspect.signature(plane.find)) == "(bbox)"
    assert _kordune.__all__[-1] == "Plane"


def test_agrees_with_a_linear_scan():
    rng = random.Random(12)
    plane = Plane((0, 0, 20, 20))
    stored = []

    def box():
        b = [rng.choice([rng.randint(0, 20), rng.uniform(-2, 22), float("nan")]) for _ in range(4)]
        return Box(*b)

    batch = [box() for _ in range(400)]
    plane.extend(batch)
    stored += batch
    for _ in range(200):
        obj = box()
        plane.add(obj)
        stored.append(obj)
    removed = rng.sample(stored, 150)
    for obj in removed:
        assert plane.remove(obj)
    alive = [o for o in stored if all(o is not r for r in removed)]
    for _ in range(300):
        q = box().bbox
        got = sorted(map(id, plane.find(q)))
        want = sorted(id(o) for o in alive if strictly_overlaps(o.bbox, q))
        assert got == want
    assert len(plane) == sum(1 for o in alive if strictly_overlaps(o.bbox, (0, 0, 20, 20)))
