"""Damaged copies of the originals: copy k of an original is the same bytes on every machine.
Each copy suffers one to three ordinary damages (damage_alphabet.py); half of them also lose
their startxref (zeroed), so that a reader must scan the file. Of the other half, half the time a
classic table follows the edits (its entries, /Prev and startxref), as when the writer itself
made the slip; else the offsets are left stale: what was put in after the fact moved the objects
after it, and nothing was repaired. A long original's copies start with an attached file (a third of
them with a second one) or a page showing a header, and are zeroed or stale nine times in ten."""
import hashlib
from typing import NamedTuple

from damage_alphabet import header_in_text, random_damage
from damage_attachments import attachment
from damage_draft import Draft
from damage_random import chance, pick, rng_for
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


def _mode(rng, original):
    if original.long:
        return pick(rng, ("zeroed",) * 9 + ("stale",) * 9 + ("follows",) * 2)
    return pick(rng, ("zeroed", "zeroed", "stale", "follows"))


def _first_damages(draft, rng, table_follows):
    """A long original's first damages: an attached file, a third of the time two of them, or
    one time in five a page showing a header."""
    if chance(rng, 0.2):
        shown = header_in_text(draft, rng, table_follows)
        draft.site = shown and shown.site
        return [shown]
    first = [attachment(draft, rng, table_follows)]
    if chance(rng, 1 / 3):
        first.append(attachment(draft, rng, table_follows))
    return first


def make_copy(original, index):
    rng = rng_for(original.name, index)
    draft = Draft(original.data)
    mode = _mode(rng, original)
    draft.stale = mode == "stale"
    table_follows = mode == "follows"
    wanted, damages, tries = rng.randrange(1, 4), [], 0
    if original.long:
        damages = [d for d in _first_damages(draft, rng, table_follows) if d is not None]
        wanted = len(damages) + rng.randrange(0, 3)
    while len(damages) < wanted and tries < 30:
        tries += 1
        damage = random_damage(draft, rng, table_follows)
        if damage is not None:
            damages.append(damage)
            draft.site = damage.site
    if table_follows and keyword_positions(draft.data, "xref"):
        damages.append(Damage("table-follows", "", 0))
    if mode == "stale":
        damages.append(Damage("offsets-stale", "", 0))
    if mode == "zeroed":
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


def copies(original, indices=None):
    """The original's copies: those the floor records, or those of `indices`."""
    return [make_copy(original, index) for index in (range(original.copies) if indices is None else indices)]
