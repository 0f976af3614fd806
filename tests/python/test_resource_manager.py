"""The PDFResourceManager class: font ids per font object number."""
import inspect

import pytest

from _kordune import PDFResourceManager


class Spec:
    def __init__(self, objid):
        self.objid = objid


@pytest.mark.parametrize(
    "caching, calls, expected",
    [
        (True, [(None, None), (None, None)], [1, 2]),
        (True, [(7, None), (7, None)], [1, 1]),
        (False, [(7, None), (7, None)], [1, 2]),
        (True, [(12, None), (30, None), (12, None)], [1, 2, 1]),
        # objid 0 or None: the font spec's own objid counts when it is a nonzero int.
        (True, [(0, Spec(5)), (5, None), (None, Spec(5))], [1, 1, 1]),
        (True, [(None, Spec(0)), (None, Spec(0))], [1, 2]),
        (True, [(None, Spec("5")), (None, Spec(-5)), (None, Spec(2**64)), (None, Spec(5.0))],
         [1, 2, 3, 4]),
        (True, [(9, Spec(5)), (5, None)], [1, 2]),  # a given objid wins over the font spec's
    ],
)
def test_font_ids(caching, calls, expected):
    manager = PDFResourceManager(caching)
    assert manager.caching is caching
    assert [manager.get_font(objid, spec) for objid, spec in calls] == expected


def test_default_is_caching_and_managers_count_on_their_own():
    first, second = PDFResourceManager(), PDFResourceManager(caching=True)
    assert first.caching is True
    assert first.get_font(3, None) == 1 and first.get_font(4, None) == 2
    assert second.get_font(4, None) == 1


def test_errors_reading_the_spec_objid_are_dropped():
    class Raising:
        @property
        def objid(self):
            raise RuntimeError("no")

    manager = PDFResourceManager()
    assert [manager.get_font(None, Raising()), manager.get_font(None, Raising())] == [1, 2]


@pytest.mark.parametrize(
    "objid, error", [(-1, OverflowError), (2**64, OverflowError), ("7", TypeError)]
)
def test_bad_objid(objid, error):
    with pytest.raises(error):
        PDFResourceManager().get_font(objid, None)


def test_caching_must_be_a_bool():
    with pytest.raises(TypeError, match="^argument 'caching': "):
        PDFResourceManager(1)


def test_reentrant_call_is_refused():
    manager = PDFResourceManager()
    seen = []

    class Reentrant:
        @property
        def objid(self):
            with pytest.raises(RuntimeError, match="^Already borrowed$"):
                manager.get_font(1, None)
            seen.append(True)
            return 4

    assert manager.get_font(None, Reentrant()) == 1
    assert seen == [True]
    assert manager.get_font(4, None) == 1  # usable again, and 4 was recorded


def test_signatures():
    assert str(inspect.signature(PDFResourceManager)) == "(caching=True)"
    assert str(inspect.signature(PDFResourceManager.get_font)) == "(self, objid, spec)"
    doc = PDFResourceManager.__doc__
    assert "resource manager" in doc and "pdfminer" not in doc.lower()
