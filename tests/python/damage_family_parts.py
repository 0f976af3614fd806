"""The pieces the damage families (damage_families.py) build their copies from: guests to attach,
cut where a writer or a transfer stops, and an attachment put in at a chosen place with a
chosen /Length."""
import pathlib

from damage_attachments import GUEST_PAGES, INNER_PAGES, boundaries
from damage_draft import Draft
from damage_random import chance, pick
from pdf_sites import headers_in, line_end, streams
from styled_pdf import Layout, write_pdf

DATA = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_originals"
EMBEDDED = b" /Type /EmbeddedFile"
VOUCHED = EMBEDDED + b" /Subtype /application#2Fpdf"


def next_number(data):
    return max(int(m.group(1)) for m in headers_in(data)) + 1


def guest_file(rng, source, pages=GUEST_PAGES, first=1):
    """A whole guest: written in one of this folder's layouts, or one from a real writer."""
    if source == "written":
        return write_pdf(pages, Layout(pick(rng, ("own", "after", "indent")), b"\n"), chance(rng, 0.5), first)
    return (DATA / f"guest_{source}.pdf").read_bytes()


def cut_guest(rng, guest):
    """The guest cut inside one of its streams' data, or (one time in three) 1 to 200 bytes short
    of its end; the note."""
    inside = [s for s in streams(guest) if s.data_end - s.data_start > 2]
    if inside and not chance(rng, 1 / 3):
        s = pick(rng, inside)
        return guest[:rng.randrange(s.data_start + 1, s.data_end)], "cut-in-stream"
    return guest[:len(guest) - rng.randrange(1, 201)], "cut-short"


def nested_guest(rng, outer_source, inner_source, number):
    """An outer guest (numbered from 1, or from `number`) holding, before one of its objects, an
    inner guest cut by its writer's crash; the outer's writer kept its own table right around it.
    The outer's bytes, its size before the inner was put in, and the notes of the inner."""
    first = pick(rng, (1, number))
    outer = guest_file(rng, outer_source, first=first)
    inner, cut_note = cut_guest(rng, guest_file(rng, inner_source, INNER_PAGES))
    length_note = pick(rng, ("length-right", "length-missing"))
    draft = Draft(outer)
    at = pick(rng, boundaries(outer))
    put_attachment(draft, at, next_number(outer), inner, len(inner) if length_note == "length-right" else None,
                   chance(rng, 0.5), table_follows=True)
    notes = [inner_source, cut_note, length_note, "from-1" if first == 1 else "free"]
    return draft.data, len(outer), ",".join(notes)


def early_boundary(rng, data):
    """A place among the first third of the file's object boundaries: most host objects follow."""
    places = boundaries(data)
    return pick(rng, places[:max(1, len(places) // 3)])


def later_boundary(rng, data, after):
    places = [p for p in boundaries(data) if p > after]
    return pick(rng, places) if places else None


def put_attachment(draft, at, number, payload, length, vouched, table_follows, length_object=None):
    """Puts an /EmbeddedFile stream holding `payload` at `at`: its /Length `length` (None: none),
    written in the object `length_object` right after the stream when one is named. The size of
    the whole insertion."""
    data = draft.data
    eol = line_end(data)
    entries = VOUCHED if vouched else EMBEDDED
    if length is not None:
        entries += b" /Length %d 0 R" % length_object if length_object else b" /Length %d" % length
    lead_eol = b"" if data[at - 1:at] in (b"\r", b"\n") else eol
    head = lead_eol + b"%d 0 obj%s<<%s >>%sstream%s" % (number, eol, entries, eol, eol)
    tail = eol + b"endstream" + eol + b"endobj" + eol
    if length_object:
        tail += b"%d 0 obj%s%d%sendobj%s" % (length_object, eol, length, eol, eol)
    inserted = head + payload + tail
    draft.insert(at, inserted, table_follows)
    draft.site = at + len(head) + len(payload)
    return len(inserted)
