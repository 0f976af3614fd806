"""Copies damaged the ordinary ways, or holding attached PDFs, and the damage families' copies
(damage_families.py) must read at least what the earlier builds read, page by page: on each
page, as many of the original's words (the host's, never a guest's) as the best of them, as
recorded in tests/data/damage_floor/floor.tsv (record_damage_floor.py). A copy listed in
exempt.tsv must still read the host words its line bounds."""
import collections
import functools

import pytest
from _kordune import extract_text

from damage_attachments import attachment_forms
from damage_families import FAMILIES, MODES
from damage_floor import exemption_faults, load_exempt, load_floor, read_copies, shortfalls, unneeded_exemptions
from damage_groups import GROUPS, group_of
from damage_originals import DATA, originals
from damage_sources import made, sources
from keyword_damages import KEYWORDS

ORIGINALS = {o.name: o for o in originals()}
SOURCES = {s.name: s for s in sources()}  # the originals, and each family's copies of the long ones
BUILDS, ROWS = load_floor()
EXEMPT = load_exempt()


class Examined:
    """The copies of one source as this build reads them; their bytes are not kept."""

    def __init__(self, name):
        copies = made(SOURCES[name])
        self.readings = read_copies(extract_text, SOURCES[name], copies)
        self.fingerprints = {c.id: c.fingerprint() for c in copies}
        self.labels = {c.id: c.labels() for c in copies}
        self.kinds = {c.id: c.kinds() for c in copies}
        self.forms = {c.id: set().union(*(attachment_forms(d.detail) for d in c.damages if d.kind == "attachment"))
                      | ({"two-attachments"} if c.kinds().count("attachment") > 1 else set()) for c in copies}
        self.groups = {c.id: group_of(c) for c in copies}

    def drift(self):
        """Copies whose bytes are not the recorded ones, or that the table does not hold."""
        return [c for c, f in self.fingerprints.items() if c not in ROWS or ROWS[c].fingerprint != f]


@functools.lru_cache(maxsize=None)
def examined(name):
    return Examined(name)


@pytest.mark.parametrize("name", sorted(SOURCES))
def test_the_copies_are_the_recorded_bytes(name):
    copies_now = examined(name)
    recorded = sorted(c for c in ROWS if c.startswith(name + "/"))
    changed = copies_now.drift()
    assert not changed and recorded == sorted(copies_now.fingerprints), (
        f"the generator no longer makes the copies whose floor was recorded ({len(changed)} differ, "
        f"first {changed[:5]}): the floor would check other files; record it again with "
        f"tests/python/record_damage_floor.py")


@pytest.mark.parametrize("name", sorted(SOURCES))
def test_copies_read_at_least_the_floor_on_every_page(name):
    copies_now = examined(name)
    assert not copies_now.drift(), "the copies are not the recorded bytes (see the test above)"
    failing = shortfalls(copies_now.readings, ROWS, EXEMPT, copies_now.labels)
    assert not failing, f"{len(failing)} of {len(copies_now.readings)} copies of {name} read below the floor:\n" + \
        "\n".join(f.describe() for f in failing)


def test_every_exemption_bounds_host_words_and_says_why():
    assert not exemption_faults(ROWS, EXEMPT)


def test_every_exemption_is_still_needed():
    readings = {}
    for name in sorted({c.split("/")[0] for c in EXEMPT}):
        readings.update(examined(name).readings)
    unneeded = unneeded_exemptions(readings, ROWS, EXEMPT)
    assert not unneeded, f"these copies now read the whole floor: remove them from exempt.tsv: {unneeded}"


def test_the_floor_was_read_by_five_earlier_builds():
    assert len(BUILDS) == 5 and all(set(r.readings) == set(BUILDS) for r in ROWS.values())


def test_long_originals_from_real_writers_are_in_the_test_data():
    long = [o for o in ORIGINALS.values() if o.long]
    real = [o for o in long if (DATA / "damage_originals" / (o.name + ".pdf")).is_file()]
    assert len(real) >= 4 and all(len(ROWS[f"{o.name}/0000"].floor()) >= 10 for o in long)


def test_the_copies_hold_every_damage_of_the_alphabet():
    kinds = {k for name in ORIGINALS for ks in examined(name).kinds.values() for k in ks}
    wanted = {f"{k}-{op}" for k in KEYWORDS for op in (
        "cut", "cut-line", "misspelt", "dropped", "in-string", "in-comment", "in-data")}
    wanted |= {f"{k}-glued" for k in KEYWORDS if k != "%PDF-"}  # nothing to glue at the file's start
    wanted |= {"length-short", "length-long", "length-halved", "length-doubled", "length-zero",
               "line-end-added", "line-end-removed", "lf-to-crlf", "crlf-to-lf", "attachment",
               "header-in-text", "startxref-zeroed", "offsets-stale", "table-follows"}
    assert wanted <= kinds, sorted(wanted - kinds)


ATTACHMENT_FORMS = {"from-1", "free", "pdflatex", "ghostscript", "updated", "nested", "cut", "no-eof",
                    "no-tail", "two-eof", "bom", "mime", "flate", "vouched", "length-right", "length-missing",
                    "length-long", "length-short", "length-at-its-header", "length-after", "two-attachments"}


@pytest.mark.parametrize("mode", ["startxref-zeroed", "offsets-stale"])
def test_every_attachment_form_is_held_by_long_copies_in_each_mode(mode):
    held = set()
    for name in sorted(n for n, o in ORIGINALS.items() if o.long):
        copies_now = examined(name)
        held |= {f for c, forms in copies_now.forms.items() if mode in copies_now.kinds[c] for f in forms}
    assert ATTACHMENT_FORMS <= held, sorted(ATTACHMENT_FORMS - held)


def test_the_floor_sees_host_pages_after_each_shape_of_damage():
    """In each shape that readers lost a host's later pages to, many copies of long originals
    whose every page an earlier build read words of: a build that loses them fails."""
    whole = {name: 0 for name, _ in GROUPS[:4]}
    for name in sorted(n for n, o in ORIGINALS.items() if o.long):
        for copy, group in examined(name).groups.items():
            if group in whole and all(ROWS[copy].floor()):
                whole[group] += 1
    assert min(whole.values()) >= 200, whole


@pytest.mark.parametrize("family", [f.name for f in FAMILIES])
def test_each_family_holds_every_shape_in_both_table_modes_with_host_pages_to_lose(family):
    """Each shape of a family, with its table right and startxref 0 and with its offsets shifted,
    in copies of every long original whose every page an earlier build read host words of."""
    variants = next(f.variants for f in FAMILIES if f.name == family)
    whole = collections.Counter()
    for name in sorted(n for n in SOURCES if n.startswith(family + "@")):
        copies_now = examined(name)
        for copy in copies_now.readings:
            index = int(copy.rsplit("/", 1)[1])
            if all(ROWS[copy].floor()):
                whole[index % (len(variants) * len(MODES))] += 1
    assert all(whole[k] >= 8 for k in range(len(variants) * len(MODES))), whole
