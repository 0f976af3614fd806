"""Another PDF attached among a file's objects, as damaged files hold them: an /EmbeddedFile
stream put before any of the file's objects or before its table. The attached file (the guest)
is whole, cut inside its own cross-reference data, without its "%%EOF" or without its whole tail
("startxref" on), or with two "%%EOF"; it may follow a byte-order mark or a MIME line, be
compressed, be said to be a PDF by its dictionary, or hold an attached PDF of its own. Its
/Length is right, missing, too long, too short, at one of its own headers, or in an object after
the stream (as qpdf writes it). A guest's words are none of the originals'."""
import pathlib
import re

from damage_draft import Draft
from damage_random import chance, pick, site_near
from deflate_fixed import deflate_fixed
from keyword_damages import Damage
from pdf_sites import headers_in, keyword_positions, line_end, streams, top_level_headers
from styled_pdf import Layout, write_pdf, write_updated_pdf

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_originals"
# The words of the guests of tests/data/damage_originals (guest.tex) and of the written ones.
GUEST_PAGES = [["Guest notes from the attached file", "speak of distant valleys."],
               ["Guest second sheet lists visitor words only."]]
GUEST_AMENDED = ["Guest amended sheet keeps visitor words only."]  # an update of its second page
INNER_PAGES = [["Inner parcel holds folded postcard verses."]]  # a guest's own guest
_LEADS = {"bom": b"\xef\xbb\xbf", "mime": b"Content-Type: application/pdf\r\n\r\n"}


def guest_words():
    """Every word a guest shows: no host word, even where an original shows it too."""
    lines = [line for page in GUEST_PAGES + [GUEST_AMENDED] + INNER_PAGES for line in page]
    return {w for line in lines for w in line.split()}


def boundaries(data):
    """Where an object may be put: before a top-level object (not the file's first bytes), before
    a classic table that starts a line, or before a startxref right after an object (that of a
    cross-reference stream)."""
    tables = [p for p in keyword_positions(data, "xref") if data[p - 1:p] in (b"\r", b"\n")]
    tables += [p for p in keyword_positions(data, "startxref") if data[:p].rstrip().endswith(b"endobj")]
    covered = [(s.data_start, s.data_end) for s in streams(data)]
    tables = [p for p in tables if not any(a <= p < b for a, b in covered)]
    return sorted({h for h in top_level_headers(data) if h > 0} | set(tables))


def _written(rng, pages, first):
    layout = Layout(pick(rng, ("own", "after", "indent")), b"\n")
    return write_pdf(pages, layout, one_line=chance(rng, 0.5), first=first)


def _guest(rng, free, nested_allowed):
    """The file to attach, before its tail is damaged; its notes."""
    source = pick(rng, ("written", "written", "pdflatex", "ghostscript", "updated")
                  + (("nested",) if nested_allowed else ()))
    if source in ("pdflatex", "ghostscript"):
        return (DATA / f"guest_{source}.pdf").read_bytes(), [source]
    if source == "updated":
        return write_updated_pdf(GUEST_PAGES, GUEST_AMENDED, Layout("own", b"\n"), one_line=chance(rng, 0.5)), [source]
    numbering = pick(rng, ("from-1", "free"))
    guest = _written(rng, GUEST_PAGES, 1 if numbering == "from-1" else free)
    if source == "written":
        return guest, [numbering]
    # The outer guest's writer kept its own table right around the inner one.
    outer = Draft(guest)
    inner = _attach(outer, rng, table_follows=True, nested_allowed=False, inner=True)
    return outer.data, [f"nested[{inner}]", numbering]


def _table_start(guest):
    """Where the guest's last cross-reference data start: its last classic table, else the
    header of its last cross-reference stream."""
    tables = keyword_positions(guest, "xref")
    xref_streams = [s.header for s in streams(guest) if s.kind() == "XRef"]
    return max(tables + xref_streams, default=None)


def _damaged_tail(rng, guest):
    """The guest with its tail as the damage left it; the form's note (None: whole)."""
    form = pick(rng, ("whole", "whole", "cut", "no-eof", "no-tail", "two-eof"))
    tail = guest.rfind(b"startxref")
    start = _table_start(guest)
    if form == "cut" and start is not None and start + 1 < tail:
        return guest[:rng.randrange(start + 1, tail)], "cut"
    if form == "no-eof":
        return guest[:guest.rindex(b"%%EOF")], form
    if form == "no-tail":
        return guest[:tail], form
    if form == "two-eof":
        return guest + b"%%EOF" + line_end(guest), form
    return guest, None


def _length(rng, payload, lead, guest, flate):
    """The /Length to write (None: none) and its note."""
    how = pick(rng, ("right", "missing", "long", "long", "short", "short")
               + (() if flate else ("at-its-header",)))
    if how == "right":
        return len(payload), "length-right"
    if how == "missing":
        return None, "length-missing"
    if how == "at-its-header":
        return len(lead) + pick(rng, [m.start() for m in headers_in(guest)] or [0]), "length-at-its-header"
    by = rng.randrange(1, 51)
    length = len(payload) + by if how == "long" else max(0, len(payload) - by)
    return length, "length-%s%+d" % (how, length - len(payload))


def _attach(draft, rng, table_follows, nested_allowed, inner=False):
    """Puts an attachment in `draft` at an object boundary near its last damage; its notes, or
    None when the file has no boundary."""
    data = draft.data
    at = site_near(rng, boundaries(data), draft.site)
    if at is None:
        return None
    number = max(int(m.group(1)) for m in headers_in(data)) + 1
    guest, notes = _guest(rng, number + 2, nested_allowed)
    guest, tail_note = _damaged_tail(rng, guest)
    notes += [tail_note] if tail_note else []
    lead_name = None if inner else pick(rng, (None,) * 6 + ("bom", "mime"))
    lead = _LEADS.get(lead_name, b"")
    notes += [lead_name] if lead_name else []
    flate = not inner and chance(rng, 0.2)
    vouched = flate or chance(rng, 0.5)
    payload = deflate_fixed(lead + guest) if flate else lead + guest
    notes += (["flate"] if flate else []) + (["vouched"] if vouched else [])
    length, length_note = _length(rng, payload, lead, guest, flate)
    notes.append(length_note)
    eol = line_end(data)
    entries = b" /Type /EmbeddedFile" + (b" /Subtype /application#2Fpdf" if vouched else b"")
    entries += b" /Filter /FlateDecode" if flate else b""
    indirect = length is not None and chance(rng, 0.25)
    if length is not None:
        entries += b" /Length %d 0 R" % (number + 1) if indirect else b" /Length %d" % length
    lead_eol = b"" if data[at - 1:at] in (b"\r", b"\n") else eol
    head = lead_eol + b"%d 0 obj%s<<%s >>%sstream%s" % (number, eol, entries, eol, eol)
    tail = eol + b"endstream" + eol + b"endobj" + eol
    if indirect:
        tail += eol + b"%d 0 obj%s%d%sendobj%s" % (number + 1, eol, length, eol, eol) + eol
        notes.append("length-after")
    draft.insert(at, head + payload + tail, table_follows)
    draft.site = at + len(head) + len(payload) + len(eol)
    return ",".join(notes)


def attachment(draft, rng, table_follows):
    """An attachment put in by a writer that kept the table right, or, in a copy whose offsets
    are left stale, after the fact (the table no longer fits anything after it)."""
    notes = _attach(draft, rng, not draft.stale, nested_allowed=True)
    return None if notes is None else Damage("attachment", notes, draft.site)


def attachment_forms(detail):
    """The forms an attachment's notes name, numbers left out ("length-long+12": "length-long");
    a nested guest's own forms are named "inner:" + form."""
    inner = re.search(r"nested\[(.*)\]", detail)
    outer = re.sub(r"nested\[.*\]", "nested", detail)
    forms = {re.sub(r"^(length-[a-z]+)[+-]\d+$", r"\1", note) for note in outer.split(",") if note}
    if inner:
        forms |= {"inner:" + f for f in attachment_forms(inner.group(1))}
    return forms
