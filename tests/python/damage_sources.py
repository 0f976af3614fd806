"""Every source of damaged copies the floor records: each original's own copies
(damage_copies.py), and each damage family's copies of the long originals (damage_families.py).
A source has a name (the copies' ids start with it), the original's bytes (`data`), and the
number of copies the floor records."""
from damage_copies import make_copy
from damage_families import FamilySource, family_sources, make_family_copy
from damage_originals import originals


def sources():
    plain = originals()
    return plain + family_sources(plain)


def make(source, index):
    """Copy `index` of the source."""
    return make_family_copy(source, index) if isinstance(source, FamilySource) else make_copy(source, index)


def made(source, indices=None):
    """The source's copies: those the floor records, or those of `indices`."""
    return [make(source, index) for index in (range(source.copies) if indices is None else indices)]
