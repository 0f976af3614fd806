"""The ordinary damages a copy may suffer, one call each: a keyword's (keyword_damages.py), a
/Length made wrong, a line end added or removed, the whole file passed between LF and CR LF, and
another PDF attached, uncompressed, among the file's objects."""
import pathlib
import re

from damage_random import chance, pick, site_near
from keyword_damages import Damage, keyword_damage
from pdf_sites import LINE_END, headers_in, line_end, streams, top_level_headers
from styled_pdf import Layout, write_pdf

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_originals"
# The words of the guests of tests/data/damage_originals (guest.tex).
GUEST_PAGES = [["Guest notes from the attached file", "speak of distant valleys."],
               ["Guest second sheet lists visitor words only."]]


def length_damage(draft, rng, table_follows):
    """A /Length off by 1 to 50, halved, doubled or 0; the stream near the last damage (the one
    holding it or the last before it) two times in three."""
    candidates = [s for s in streams(draft.data) if s.length]
    if not candidates:
        return None
    before = [s for s in candidates if draft.site is not None and s.header <= draft.site]
    s = before[-1] if before and chance(rng, 2 / 3) else pick(rng, candidates)
    a, b = s.length
    old = int(draft.data[a:b])
    how = pick(rng, ("short", "short", "long", "long", "halved", "doubled", "zero"))
    by = rng.randrange(1, 51)
    new = {"short": max(0, old - by), "long": old + by, "halved": old // 2, "doubled": old * 2, "zero": 0}[how]
    draft.replace(a, b, b"%d" % new, table_follows)
    return Damage("length-" + how, "%+d" % (new - old), s.data_end)


def line_end_damage(draft, rng, table_follows):
    data = draft.data
    if chance(rng, 0.5):
        ends = [m.span() for m in LINE_END.finditer(data)]
        span = site_near(rng, ends, None if draft.site is None else (draft.site, 0))
        if span is None:
            return None
        draft.replace(span[0], span[1], b"", table_follows)
        return Damage("line-end-removed", "", span[0])
    spaces = [m.start() for m in re.finditer(rb" |\r\n|\r|\n", data)]
    at = site_near(rng, spaces, draft.site)
    eol = line_end(data)
    draft.insert(at, eol, table_follows)
    return Damage("line-end-added", repr(eol)[2:-1], at)


def transfer(draft, rng, table_follows):
    """The whole file passed in text mode: every LF made CR LF, or every CR LF made LF."""
    data = draft.data
    if line_end(data) == b"\r\n":
        draft.data = data.replace(b"\r\n", b"\n")
        return Damage("crlf-to-lf", "", 0)
    draft.data = re.sub(rb"(?<!\r)\n", b"\r\n", data)
    return Damage("lf-to-crlf", "", 0)


def guest_file(rng, free):
    """A PDF to attach: one of our own layouts (objects numbered from 1, or from `free`) or one
    from a real writer; its notes."""
    source = pick(rng, ("written", "written", "pdflatex", "ghostscript"))
    if source != "written":
        return (DATA / f"guest_{source}.pdf").read_bytes(), [source]
    numbering = pick(rng, ("from-1", "free"))
    layout = Layout(pick(rng, ("own", "after", "indent")), b"\n")
    return write_pdf(GUEST_PAGES, layout, one_line=chance(rng, 0.5), first=1 if numbering == "from-1" else free), [numbering]


def attachment(draft, rng, table_follows):
    """Another PDF held uncompressed in an /EmbeddedFile stream put before one of the file's
    objects, by a writer that kept the table right. Its /Length is right or wrong, in the
    dictionary or in an object right after the stream (as qpdf writes it); its "%%EOF" is kept
    or lost."""
    data = draft.data
    headers = [h for h in top_level_headers(data) if h > 0]
    at = site_near(rng, headers, draft.site)
    if at is None:
        return None
    number = max(int(m.group(1)) for m in headers_in(data)) + 1
    guest, notes = guest_file(rng, number + 2)
    if chance(rng, 0.5):
        guest = guest[:guest.rindex(b"%%EOF")]
        notes.append("no-eof")
    length = len(guest)
    wrong = pick(rng, (None, None, "off", "at-header"))
    if wrong == "off":
        length += pick(rng, (-1, 1)) * rng.randrange(1, 51)
        notes.append("length%+d" % (length - len(guest)))
    elif wrong == "at-header":
        length = pick(rng, [m.start() for m in headers_in(guest)])
        notes.append("length-at-its-header")
    eol = line_end(data)
    lead = b"" if data[at - 1:at] in (b"\r", b"\n") else eol
    indirect = chance(rng, 0.5)
    head = lead + b"%d 0 obj%s<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Length %s >>%sstream%s" % (
        number, eol, b"%d 0 R" % (number + 1) if indirect else b"%d" % length, eol, eol)
    tail = eol + b"endstream" + eol + b"endobj" + eol
    if indirect:
        tail += eol + b"%d 0 obj%s%d%sendobj%s" % (number + 1, eol, length, eol, eol) + eol
        notes.append("length-after")
    draft.insert(at, head + guest + tail, table_follows=True)
    own_end = at + len(head) + len(guest) + len(eol)
    return Damage("attachment", ",".join(notes), own_end)


KINDS = (keyword_damage,) * 5 + (length_damage,) * 3 + (line_end_damage, transfer) + (attachment,) * 2


def random_damage(draft, rng, table_follows):
    """One damage of a kind drawn at random; None when the file offers it no place."""
    return pick(rng, KINDS)(draft, rng, table_follows)
