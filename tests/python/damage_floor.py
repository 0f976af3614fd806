"""The floor of the damaged copies: what earlier builds read of each copy's pages, recorded in
tests/data/damage_floor/floor.tsv, and the copies exempt from it (exempt.tsv) with the reason.

What counts is the host's words page by page: on the copy's page k, the words that the same
build reads on the undamaged original's page k (counted with repetition, never more often than
there), a guest's words never. A build must read, on every page, at least as many host words as
the best recorded build; an attached file's words cannot stand in for the host's, nor a page's
words for another page's."""
import collections
import pathlib
import re
from typing import NamedTuple

FOLDER = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_floor"
FLOOR = FOLDER / "floor.tsv"
EXEMPT = FOLDER / "exempt.tsv"
_BLANKS = re.compile(r"[ \t\n\r\f\v]+")


class Reading(NamedTuple):
    pages: int  # pages of text the build gives (0 when the call raised)
    host: tuple  # host words on each of the original's pages


def words_of(text):
    # ASCII blanks only, so that the count does not depend on the Unicode tables of the Python.
    return [w for w in _BLANKS.split(text) if w]


def pages_of(text):
    """The text of each page: extract_text ends every page with a form feed."""
    pages = text.split("\f")
    if not pages[-1]:
        pages.pop()
    return pages


def host_pages(extract_text, original_data, guest_words):
    """For each page of the original as this build reads it: a Counter of its words, a guest's
    words left out."""
    return [collections.Counter(w for w in words_of(page) if w not in guest_words)
            for page in pages_of(extract_text(original_data))]


def read(extract_text, data, host):
    """The Reading of `data`; an exception reads as nothing. `host`: host_pages() of the same
    build."""
    try:
        pages = pages_of(extract_text(data))
    except Exception:  # noqa: BLE001 - any failure to read is a read of nothing
        return Reading(0, (0,) * len(host))
    found = [collections.Counter(words_of(p)) for p in pages[:len(host)]]
    found += [collections.Counter()] * (len(host) - len(found))
    return Reading(len(pages), tuple(sum((f & h).values()) for f, h in zip(found, host)))


def read_copies(extract_text, original, copies):
    """{copy id: Reading} of the copies of one original."""
    from damage_attachments import guest_words

    host = host_pages(extract_text, original.data, guest_words())
    return {c.id: read(extract_text, c.data, host) for c in copies}


def page_floor(readings):
    """The most host words any of `readings` reads on each page."""
    width = max(len(r.host) for r in readings)
    return tuple(max(r.host[k] if k < len(r.host) else 0 for r in readings) for k in range(width))


class Row(NamedTuple):
    id: str
    fingerprint: str
    readings: dict  # build name -> Reading
    damages: str

    def floor(self):
        return page_floor(list(self.readings.values()))


def _numbers(cell):
    return tuple(int(x) for x in cell.split(",")) if cell else ()


def load_floor(path=FLOOR):
    """(build names, {copy id: Row})."""
    lines = path.read_text().splitlines()
    columns = lines[0].split("\t")
    builds = [c.split(":")[0] for c in columns[2:-1:2]]
    rows = {}
    for line in lines[1:]:
        cells = line.split("\t")
        readings = {b: Reading(int(cells[2 + 2 * i]), _numbers(cells[3 + 2 * i])) for i, b in enumerate(builds)}
        rows[cells[0]] = Row(cells[0], cells[1], readings, cells[-1])
    return builds, rows


def write_floor(builds, rows, path=FLOOR):
    path.parent.mkdir(parents=True, exist_ok=True)
    head = ["copy", "bytes"] + [f"{b}:{what}" for b in builds for what in ("pages", "host")] + ["damages"]
    lines = ["\t".join(head)]
    for row in rows:
        cells = [c for b in builds for c in (str(row.readings[b].pages), ",".join(map(str, row.readings[b].host)))]
        lines.append("\t".join([row.id, row.fingerprint, *cells, row.damages]))
    path.write_text("\n".join(lines) + "\n")


class Exemption(NamedTuple):
    bound: tuple  # the host words the copy must still read on each page
    reason: str


def load_exempt(path=EXEMPT):
    """{copy id: Exemption}; lines starting with "#" are comments. A line: copy id, the host
    words per page it must still read (comma-separated), the reason; tab-separated."""
    out = {}
    for line in path.read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            copy, bound, reason = line.split("\t", 2)
            out[copy] = Exemption(_numbers(bound), reason)
    return out


# The reason of an exemption that may bound no host word: the recorded host words were read only
# through an attached file's objects (its catalog or page tree standing for the host's), a reading
# that lets a guest decide which object a number names.
THROUGH_GUEST = "read through an attached file's objects:"


def exemption_faults(rows, exempt):
    """What is wrong with each exemption that is not one: {copy id: why}."""
    out = {}
    for copy, e in exempt.items():
        floor = rows[copy].floor() if copy in rows else None
        if floor is None:
            out[copy] = "no such recorded copy"
        elif not e.reason.strip():
            out[copy] = "no reason given"
        elif "MuPDF" not in e.reason:  # a page is exempt only where MuPDF reads no more there
            out[copy] = "its reason does not say what MuPDF reads there"
        elif not any(e.bound) and not (e.reason.startswith(THROUGH_GUEST) and "attachment" in rows[copy].damages):
            out[copy] = "it bounds no host word"
        elif len(e.bound) != len(floor) or any(b > f for b, f in zip(e.bound, floor)):
            out[copy] = f"its bound {e.bound} is not below the floor {floor} page by page"
        elif tuple(e.bound) == floor:
            out[copy] = "its bound is the floor itself"
    return out


class Shortfall(NamedTuple):
    id: str
    damages: str
    reading: Reading
    row: Row
    pages: tuple  # (page number from 1, host words read, floor) of each page below its floor
    exempt: bool

    def describe(self):
        below = ", ".join(f"page {k} {got} of {want}" for k, got, want in self.pages)
        recorded = "; ".join(f"{b} {r.pages} pages, host {','.join(map(str, r.host))}"
                             for b, r in self.row.readings.items())
        what = "below the exemption's bound" if self.exempt else "below the floor"
        return (f"{self.id} [{self.damages}]: host words {what}: {below}; reads {self.reading.pages} pages, "
                f"host {','.join(map(str, self.reading.host))}; recorded: {recorded}")


def pages_below(reading, floor):
    got = tuple(reading.host) + (0,) * max(0, len(floor) - len(reading.host))
    return tuple((k + 1, got[k], want) for k, want in enumerate(floor) if got[k] < want)


def shortfalls(readings, rows, exempt, labels):
    """The copies that read fewer host words than the floor on some page (than the exemption's
    bound for an exempt copy). `labels`: {copy id: damages}."""
    out = []
    for copy, reading in readings.items():
        floor = exempt[copy].bound if copy in exempt else rows[copy].floor()
        below = pages_below(reading, floor)
        if below:
            out.append(Shortfall(copy, labels[copy], reading, rows[copy], below, copy in exempt))
    return out


def unneeded_exemptions(readings, rows, exempt):
    """Exempt copies that now read the whole floor anyway."""
    return sorted(c for c in exempt if c in readings and not pages_below(readings[c], rows[c].floor()))
