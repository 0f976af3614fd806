"""A length that Python code reports is never trusted for memory. Room grows as items
arrive, the first failing item access propagates where items are read strictly, and the
casting functions give None for a sequence longer than 2**24 items without reading any."""
import collections.abc

import pytest

from _kordune import (
    PDFStream,
    Plane,
    PSLiteral,
    get_widths,
    safe_cmyk,
    safe_float,
    safe_int,
    safe_matrix,
    safe_rect,
    safe_rect_list,
    safe_rgb,
)


class Claimed(collections.abc.Sequence):
    """Claims `length` items; the first `real` exist, the next raises IndexError."""

    def __init__(self, length, real=4, item=1):
        self.length, self.real, self.item = length, real, item
        self.reads = 0

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        self.reads += 1
        if i >= self.real:
            raise IndexError(f"no item {i}")
        return self.item


CASTS = [
    lambda v: safe_int(v),
    lambda v: safe_float(v),
    lambda v: safe_rect_list(v),
    lambda v: safe_rgb(1, v, 0),
    lambda v: safe_cmyk(v, 0, 0, 0),
    lambda v: safe_rect(0, 0, 0, v),
    lambda v: safe_matrix(1, 0, 0, 1, 0, v),
]


@pytest.mark.parametrize("length", [2**32, 2**62])
@pytest.mark.parametrize("cast", CASTS)
def test_casts_give_none_for_claimed_lengths(cast, length):
    seq = Claimed(length)
    assert cast(seq) is None
    assert seq.reads == 0  # past the bound: not one item is read


def test_cast_bound_is_two_to_the_24_items():
    assert safe_rect_list(range(2**62)) is None
    assert safe_rect_list(range(4)) == (0.0, 1.0, 2.0, 3.0)
    beyond = Claimed(2**24 + 1)
    assert safe_rect_list(beyond) is None and beyond.reads == 0
    # Within the bound the items are read: the fifth fails, so the whole value gives nothing.
    within = Claimed(2**24)
    assert safe_rect_list(within) is None and within.reads == 5
    assert safe_rect_list(Claimed(4)) == (1.0, 1.0, 1.0, 1.0)


class Box:
    bbox = (0.0, 0.0, 1.0, 1.0)


@pytest.mark.parametrize("length", [2**32, 2**62])
def test_plane_extend_propagates_the_item_error(length):
    plane = Plane((0, 0, 10, 10))
    with pytest.raises(IndexError, match="^no item 3$"):
        plane.extend(Claimed(length, real=3, item=Box()))
    assert len(plane) == 0


@pytest.mark.parametrize("length", [2**32, 2**62])
def test_widths_propagate_the_item_error(length):
    with pytest.raises(IndexError, match="^no item 4$"):
        get_widths(Claimed(length))


@pytest.mark.parametrize("length", [2**32, 2**62])
def test_stream_attribute_propagates_the_item_error(length):
    with pytest.raises(IndexError, match="^no item 4$"):
        PDFStream({"a": Claimed(length)}, b"")


def test_literal_name_from_a_claimed_sequence():
    # Not a sequence of small integers after all, and not a str.
    with pytest.raises(TypeError):
        PSLiteral(Claimed(2**62))
    assert PSLiteral(Claimed(3, real=3, item=65)).name == b"AAA"
