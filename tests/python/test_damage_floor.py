"""Copies damaged the ordinary ways must read at least what the earlier builds read: as many
pages and as many words as the better of them, as recorded in tests/data/damage_floor/floor.tsv
(record_damage_floor.py). A copy listed in exempt.tsv, where an earlier build read words that
are not the original's (an attached file's, data shown as text), must still read as many of
the original's words."""
import functools

import pytest
from _kordune import extract_text

from damage_copies import copies
from damage_floor import load_exempt, load_floor, read_copies, shortfalls, unneeded_exemptions
from damage_originals import originals
from keyword_damages import KEYWORDS

ORIGINALS = {o.name: o for o in originals()}
BUILDS, ROWS = load_floor()
EXEMPT = load_exempt()


@functools.lru_cache(maxsize=None)
def examined(name):
    """(the copies of one original without their bytes, {copy id: Reading} of this build)."""
    made = copies(ORIGINALS[name])
    readings = read_copies(extract_text, ORIGINALS[name], made)
    return [c._replace(data=c.fingerprint()) for c in made], readings


def drift(made):
    """Copies whose bytes are not the recorded ones, or that the table does not hold."""
    return [c.id for c in made if c.id not in ROWS or ROWS[c.id].fingerprint != c.data]


@pytest.mark.parametrize("name", sorted(ORIGINALS))
def test_the_copies_are_the_recorded_bytes(name):
    made, _ = examined(name)
    recorded = sorted(c for c in ROWS if c.startswith(name + "/"))
    changed = drift(made)
    assert not changed and recorded == sorted(c.id for c in made), (
        f"the generator no longer makes the copies whose floor was recorded ({len(changed)} differ, "
        f"first {changed[:5]}): the floor would check other files; record it again with "
        f"tests/python/record_damage_floor.py")


@pytest.mark.parametrize("name", sorted(ORIGINALS))
def test_copies_read_at_least_the_floor(name):
    made, readings = examined(name)
    assert not drift(made), "the copies are not the recorded bytes (see the test above)"
    failing = shortfalls(readings, ROWS, EXEMPT, {c.id: c.labels() for c in made})
    assert not failing, f"{len(failing)} of {len(made)} copies of {name} read below the floor:\n" + \
        "\n".join(f.describe() for f in failing)


def test_every_exemption_is_a_recorded_copy_with_a_reason():
    assert not [c for c in EXEMPT if c not in ROWS or not EXEMPT[c].strip()]


def test_every_exemption_is_still_needed():
    readings = {}
    for name in sorted({c.split("/")[0] for c in EXEMPT}):
        readings.update(examined(name)[1])
    unneeded = unneeded_exemptions(readings, ROWS, EXEMPT)
    assert not unneeded, f"these copies now read the whole floor: remove them from exempt.tsv: {unneeded}"


def test_the_floor_was_read_by_two_earlier_builds():
    assert len(BUILDS) == 2 and all(set(r.readings) == set(BUILDS) for r in ROWS.values())


def test_the_copies_hold_every_damage_of_the_alphabet():
    kinds = {k for name in ORIGINALS for c in examined(name)[0] for k in c.kinds()}
    wanted = {f"{k}-{op}" for k in KEYWORDS for op in (
        "cut", "cut-line", "misspelt", "dropped", "in-string", "in-comment", "in-data")}
    wanted |= {f"{k}-glued" for k in KEYWORDS if k != "%PDF-"}  # nothing to glue at the file's start
    wanted |= {"length-short", "length-long", "length-halved", "length-doubled", "length-zero",
               "line-end-added", "line-end-removed", "lf-to-crlf", "crlf-to-lf", "attachment",
               "startxref-zeroed", "table-follows"}
    assert wanted <= kinds, sorted(wanted - kinds)
