"""Damaged copies of the originals: copy k of an original is the same bytes on every machine.
Each copy suffers one to three ordinary damages (damage_alphabet.py); half of them also lose
their startxref (zeroed), so that a reader must scan the file. In the other half, when the
file has a classic table, half the time the table follows the edits, as when the writer itself
made the slip."""
import hashlib
from typing import NamedTuple

from damage_alphabet import random_damage
from damage_draft import Draft
from damage_originals import COPIES_EACH
from damage_random import chance, rng_for
from keyword_damages import Damage
from pdf_sites import keyword_positions


class Copy(NamedTuple):
    id: str
    original: str
    damages: tuple
    data: bytes

    def fingerprint(self):
        return hashlib.sha256(self.data).hexdigest()[:16]

    def labels(self, sites=False):
        return " ".join(d.label(sites) for d in self.damages)

    def kinds(self):
        return tuple(d.kind for d in self.damages)


def make_copy(original, index):
    rng = rng_for(original.name, index)
    draft = Draft(original.data)
    scanned = chance(rng, 0.5)
    table_follows = not scanned and chance(rng, 0.5)
    wanted, damages, tries = rng.randrange(1, 4), [], 0
    while len(damages) < wanted and tries < 30:
        tries += 1
        damage = random_damage(draft, rng, table_follows)
        if damage is not None:
            damages.append(damage)
            draft.site = damage.site
    if table_follows and keyword_positions(draft.data, "xref"):
        damages.append(Damage("table-follows", "", 0))
    if scanned:
        damages.append(zero_startxref(draft))
    return Copy(f"{original.name}/{index:04d}", original.name, tuple(damages), draft.data)


def zero_startxref(draft):
    """The last startxref's value made zeros of the same width."""
    data = draft.data
    at = data.rfind(b"startxref")
    start = at + len(b"startxref")
    while start < len(data) and data[start] in b" \t\r\n\f\0":
        start += 1
    end = start
    while end < len(data) and data[end] in b"0123456789":
        end += 1
    if at >= 0 and end > start:
        draft.replace(start, end, b"0" * (end - start), table_follows=False)
    return Damage("startxref-zeroed", "", max(at, 0))


def copies(original, count=COPIES_EACH):
    return [make_copy(original, index) for index in range(count)]
