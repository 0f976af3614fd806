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


class Examined:
    """The copies of one original as this build reads them; their bytes are not kept."""

    def __init__(self, name):
        made = copies(ORIGINALS[name])
        self.readings = read_copies(extract_text, ORIGINALS[name], made)
        self.fingerprints = {c.id: c.fingerprint() for c in made}
        self.labels = {c.id: c.labels() for c in made}
        self.kinds = {k for c in made for k in c.kinds()}

    def drift(self):
        """Copies whose bytes are not the recorded ones, or that the table does not hold."""
        return [c for c, f in self.fingerprints.items() if c not in ROWS or ROWS[c].fingerprint != f]


@functools.lru_cache(maxsize=None)
def examined(name):
    return Examined(name)


@pytest.mark.parametrize("name", sorted(ORIGINALS))
def test_the_copies_are_the_recorded_bytes(name):
    copies_now = examined(name)
    recorded = sorted(c for c in ROWS if c.startswith(name + "/"))
    changed = copies_now.drift()
    assert not changed and recorded == sorted(copies_now.fingerprints), (
        f"the generator no longer makes the copies whose floor was recorded ({len(changed)} differ, "
        f"first {changed[:5]}): the floor would check other files; record it again with "
        f"tests/python/record_damage_floor.py")


@pytest.mark.parametrize("name", sorted(ORIGINALS))
def test_copies_read_at_least_the_floor(name):
    copies_now = examined(name)
    assert not copies_now.drift(), "the copies are not the recorded bytes (see the test above)"
    failing = shortfalls(copies_now.readings, ROWS, EXEMPT, copies_now.labels)
    assert not failing, f"{len(failing)} of {len(copies_now.readings)} copies of {name} read below the floor:\n" + \
        "\n".join(f.describe() for f in failing)


def test_every_exemption_is_a_recorded_copy_with_a_reason():
    assert not [c for c in EXEMPT if c not in ROWS or not EXEMPT[c].strip()]


def test_every_exemption_is_still_needed():
    readings = {}
    for name in sorted({c.split("/")[0] for c in EXEMPT}):
        readings.update(examined(name).readings)
    unneeded = unneeded_exemptions(readings, ROWS, EXEMPT)
    assert not unneeded, f"these copies now read the whole floor: remove them from exempt.tsv: {unneeded}"


def test_the_floor_was_read_by_two_earlier_builds():
    assert len(BUILDS) == 2 and all(set(r.readings) == set(BUILDS) for r in ROWS.values())


def test_the_copies_hold_every_damage_of_the_alphabet():
    kinds = set().union(*(examined(name).kinds for name in ORIGINALS))
    wanted = {f"{k}-{op}" for k in KEYWORDS for op in (
        "cut", "cut-line", "misspelt", "dropped", "in-string", "in-comment", "in-data")}
    wanted |= {f"{k}-glued" for k in KEYWORDS if k != "%PDF-"}  # nothing to glue at the file's start
    wanted |= {"length-short", "length-long", "length-halved", "length-doubled", "length-zero",
               "line-end-added", "line-end-removed", "lf-to-crlf", "crlf-to-lf", "attachment",
               "startxref-zeroed", "table-follows"}
    assert wanted <= kinds, sorted(wanted - kinds)
