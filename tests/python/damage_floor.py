"""The floor of the damaged copies: what earlier builds read of each copy (pages, words, and
the words that are the original's), recorded in tests/data/damage_floor/floor.tsv, and the
copies exempt from it (exempt.tsv) with the reason. A build must read at least the floor:
as many pages and as many words as the better of the recorded builds."""
import collections
import pathlib
import re
from typing import NamedTuple

FOLDER = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_floor"
FLOOR = FOLDER / "floor.tsv"
EXEMPT = FOLDER / "exempt.tsv"
_BLANKS = re.compile(r"[ \t\n\r\f\v]+")


class Reading(NamedTuple):
    pages: int
    words: int
    host: int  # words that the build also reads from the undamaged original


def words_of(text):
    # ASCII blanks only, so that the count does not depend on the Unicode tables of the Python.
    return [w for w in _BLANKS.split(text) if w]


def read(extract_text, data, host_words):
    """The Reading of `data`; an exception reads as nothing. `host_words`: a Counter of the
    words the same build reads from the original."""
    try:
        text = extract_text(data)
    except Exception:  # noqa: BLE001 - any failure to read is a read of nothing
        return Reading(0, 0, 0)
    found = collections.Counter(words_of(text))
    return Reading(text.count("\f"), sum(found.values()), sum((found & host_words).values()))


def read_copies(extract_text, original, copies):
    """{copy id: Reading} of the copies of one original. A word that an attached file also
    shows is no host word: a build that reads a guest instead of the host reads none."""
    from damage_alphabet import GUEST_PAGES

    guest_words = {w for page in GUEST_PAGES for line in page for w in words_of(line)}
    host = collections.Counter(w for w in words_of(extract_text(original.data)) if w not in guest_words)
    return {c.id: read(extract_text, c.data, host) for c in copies}


class Row(NamedTuple):
    id: str
    fingerprint: str
    readings: dict  # build name -> Reading
    damages: str

    def floor(self):
        return Reading(*(max(r[i] for r in self.readings.values()) for i in range(3)))


def load_floor(path=FLOOR):
    """(build names, {copy id: Row})."""
    lines = path.read_text().splitlines()
    columns = lines[0].split("\t")
    builds = [c.split(":")[0] for c in columns[2:-1:3]]
    rows = {}
    for line in lines[1:]:
        cells = line.split("\t")
        numbers = [int(x) for x in cells[2:-1]]
        readings = {b: Reading(*numbers[3 * i:3 * i + 3]) for i, b in enumerate(builds)}
        rows[cells[0]] = Row(cells[0], cells[1], readings, cells[-1])
    return builds, rows


def write_floor(builds, rows, path=FLOOR):
    path.parent.mkdir(parents=True, exist_ok=True)
    head = ["copy", "bytes"] + [f"{b}:{what}" for b in builds for what in ("pages", "words", "host")] + ["damages"]
    lines = ["\t".join(head)]
    for row in rows:
        numbers = [str(n) for b in builds for n in row.readings[b]]
        lines.append("\t".join([row.id, row.fingerprint, *numbers, row.damages]))
    path.write_text("\n".join(lines) + "\n")


def load_exempt(path=EXEMPT):
    """{copy id: reason}; lines starting with "#" are comments."""
    out = {}
    for line in path.read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            copy, reason = line.split("\t", 1)
            out[copy] = reason
    return out


class Shortfall(NamedTuple):
    id: str
    damages: str
    reading: Reading
    row: Row
    exempt: bool

    def describe(self):
        recorded = ", ".join(f"{b} {r.pages} pages {r.words} words {r.host} host" for b, r in self.row.readings.items())
        what = "host words below the exemption's floor" if self.exempt else "below the floor"
        return (f"{self.id} [{self.damages}]: {what}: reads {self.reading.pages} pages "
                f"{self.reading.words} words {self.reading.host} host; recorded: {recorded}")


def shortfalls(readings, rows, exempt, labels):
    """The copies read below their floor. An exempt copy must still read as many of the
    original's words as the better recorded build. `labels`: {copy id: damages}."""
    out = []
    for copy, reading in readings.items():
        floor = rows[copy].floor()
        if copy in exempt:
            if reading.host < floor.host:
                out.append(Shortfall(copy, labels[copy], reading, rows[copy], True))
        elif reading.pages < floor.pages or reading.words < floor.words:
            out.append(Shortfall(copy, labels[copy], reading, rows[copy], False))
    return out


def unneeded_exemptions(readings, rows, exempt):
    """Exempt copies that now read the whole floor anyway."""
    return sorted(c for c in exempt if c in readings
                  and readings[c].pages >= rows[c].floor().pages and readings[c].words >= rows[c].floor().words)
