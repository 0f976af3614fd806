"""Families of damaged copies of the long originals, each one shape that readers lost a host's
pages to, made in both ways a file's table is met: right (a writer kept every entry on its
object) with "startxref 0", or with offsets an insertion made after the fact shifted.

- nested-cut: an attached PDF holding a second one that was cut; the outer /Length short (by a
  few bytes, or by the inner file's size), right or long.
- cut-then-endstream: an attachment cut short, with no /Length, early in the file; far after it a
  host stream shows a stray "endstream": written twice, in its text, in its data, or its own
  "stream" misspelt.
- indirect-length: an attachment whose /Length is an object right after it, and a later
  attachment whose guest has an object of the same number holding a length that lands inside
  the first one's data.
- trailer-in-attachment: an attached PDF with its own table and trailer, early or last in the
  file, and the host's last cross-reference section damaged (its keyword misspelt, its data cut,
  its header broken), or whole with the host's startxref naming the guest's table.
- one-line: "endstream endobj N 0 obj" written on one line, blanks for the line ends; in two of
  its shapes, through the object holding the stream's length that follows ("endstream endobj
  6 0 obj 276 endobj 7 0 obj"), where the original has one.

Copy k of a family has the family's shape number k modulo the number of shapes; the rest is drawn
from its own generator, so every copy is the same bytes on every machine."""
import re
from typing import NamedTuple

from damage_attachments import INNER_PAGES, boundaries
from damage_copies import Copy, zero_startxref
from damage_draft import Draft
from damage_family_parts import (cut_guest, early_boundary, guest_file, later_boundary, nested_guest, next_number,
                                 put_attachment)
from damage_random import chance, pick, rng_for
from damage_xref_stream import last_xref_stream, refit
from keyword_damages import SHOWN_LINE, Damage, rewrite_stream
from pdf_sites import content_streams, keyword_positions, line_end, streams

MODES = ("right-zeroed", "shifted")


def _nested_cut(draft, rng, outer_length, table_follows):
    number = next_number(draft.data)
    outer_source = pick(rng, ("written", "written", "ghostscript"))
    inner_source = pick(rng, ("written", "pdflatex", "ghostscript"))
    outer, before, inner_notes = nested_guest(rng, outer_source, inner_source, number + 2)
    if outer_length == "right":
        length = len(outer)
    elif outer_length == "long":
        length = len(outer) + rng.randrange(1, 51)
    else:  # the writer counted the outer file before the inner was put in, or a few bytes short
        length = before if chance(rng, 0.5) else len(outer) - rng.randrange(1, 51)
    vouched = chance(rng, 0.5)
    put_attachment(draft, early_boundary(rng, draft.data), number, outer, length, vouched, table_follows)
    notes = [f"nested[{inner_notes}]", outer_source] + (["vouched"] if vouched else [])
    notes.append("length-right" if length == len(outer) else "length-%s%+d" % (outer_length, length - len(outer)))
    return [Damage("attachment", ",".join(notes), draft.site)]


def _cut_attachment(draft, rng, table_follows):
    """A guest cut short put in early, /Length missing (or short); its Damage."""
    number, source = next_number(draft.data), pick(rng, ("written", "pdflatex", "ghostscript"))
    guest, cut_note = cut_guest(rng, guest_file(rng, source, first=pick(rng, (1, next_number(draft.data) + 2))))
    length = None if chance(rng, 3 / 4) else len(guest) - rng.randrange(1, 51)
    put_attachment(draft, early_boundary(rng, draft.data), number, guest, length, chance(rng, 0.5), table_follows)
    length_note = "length-missing" if length is None else "length-short%+d" % (length - len(guest))
    return Damage("attachment", f"{source},cut,{cut_note},{length_note}", draft.site)


def _later_stream(rng, draft, after):
    """A page's content stream in the last half of those after `after`, with its decoded data."""
    later = [(s, d) for s, d in content_streams(draft.data) if s.header > after]
    return pick(rng, later[len(later) // 2:]) if later else (None, None)


def _cut_then_endstream(draft, rng, stray, table_follows):
    damages = [_cut_attachment(draft, rng, table_follows)]
    s, decoded = _later_stream(rng, draft, draft.site)
    if s is None:
        return damages
    if stray == "doubled":
        end = draft.data.index(b"endstream", s.data_end) + len(b"endstream")
        draft.insert(end, line_end(draft.data) + b"endstream", table_follows)
    elif stray == "text":
        last_et = decoded.rindex(b"ET")
        rewrite_stream(draft, s, decoded[:last_et] + SHOWN_LINE + b"(caf\xe9 endstream) Tj " + decoded[last_et:])
    elif stray == "data":
        eol = line_end(decoded) if re.search(rb"[\r\n]", decoded) else b"\n"
        held = b"endstream" + eol + decoded if chance(rng, 0.5) else decoded.rstrip() + eol + b"endstream"
        rewrite_stream(draft, s, held)
    else:  # "stream" misspelt
        at = draft.data.rindex(b"stream", s.header, s.data_start)
        i = rng.randrange(len(b"stream"))
        draft.replace(at + i, at + i + 1, b"", table_follows)
    damages.append(Damage("later-endstream", stray, s.header))
    return damages


def _indirect_length(draft, rng, first_form, table_follows):
    number = next_number(draft.data)
    length_number = number + 1
    source = pick(rng, ("written", "pdflatex", "ghostscript"))
    guest = guest_file(rng, source, first=pick(rng, (1, number + 4)))
    notes = [source]
    if first_form == "cut":
        guest, cut_note = cut_guest(rng, guest)
        notes += ["cut", cut_note]
    # Early, or late enough that the host's objects stand before it (and a guest's later
    # definition of their numbers is met after them).
    places = boundaries(draft.data)[:-1]
    first_at = pick(rng, places[:max(1, len(places) // 3)] if chance(rng, 0.5) else places[-max(1, len(places) // 3):])
    put_attachment(draft, first_at, number, guest, len(guest), chance(rng, 0.5), table_follows,
                   length_object=length_number)
    damages = [Damage("attachment", ",".join(notes + ["length-right", "length-after"]), draft.site)]
    # The later guest's own object of that number holds a length ending the first one's data
    # at one of its guest's own "endstream"s, or anywhere inside.
    inside = keyword_positions(guest, "endstream")
    landing = (pick(rng, inside) - 1) if inside and chance(rng, 2 / 3) else rng.randrange(1, len(guest))
    other_first = pick(rng, (1, number + 20))
    other = Draft(guest_file(rng, "written", INNER_PAGES, first=other_first))
    at = pick(rng, [m.start() for m in re.finditer(rb"\d+ 0 obj", other.data)][1:] or [len(b"%PDF-1.4\n")])
    other.insert(at, b"%d 0 obj\n%d\nendobj\n" % (length_number, landing), table_follows=True)
    later_at = later_boundary(rng, draft.data, draft.site)
    if later_at is not None:
        put_attachment(draft, later_at, number + 2, other.data, len(other.data), chance(rng, 0.5), table_follows)
        numbering = "from-1" if other_first == 1 else "free"
        damages.append(Damage("attachment", f"{numbering},length-right,same-length-number", draft.site))
    return damages


def _trailer_in_attachment(draft, rng, section_damage, table_follows):
    """A whole guest with its own table and trailer, early, or late (its trailer then the last
    one in the file)."""
    source = pick(rng, ("written", "written", "ghostscript"))
    guest = guest_file(rng, source, first=pick(rng, (1, next_number(draft.data) + 2)))
    places = boundaries(draft.data)
    at = early_boundary(rng, draft.data) if chance(rng, 0.5) else places[-1]
    put_attachment(draft, at, next_number(draft.data), guest, len(guest), chance(rng, 0.5), table_follows)
    return [Damage("attachment", f"{source},length-right", draft.site)]


def _damaged_section(draft, rng, section_damage):
    """The host's last cross-reference section damaged after the table was made right; or, its
    section whole, the host's startxref naming the guest's own table."""
    data = draft.data
    if section_damage == "startxref-into-guest":
        embedded = data.rindex(b"/EmbeddedFile")  # the copy's one attachment
        guest_table = next(p for p in keyword_positions(data, "xref") if p > embedded)
        value = list(re.finditer(rb"startxref[ \t\r\n\f\0]+(\d+)", data))[-1]
        draft.replace(value.start(1), value.end(1), b"%d" % guest_table, table_follows=False)
        return Damage("startxref-into-guest", "", guest_table)
    s = last_xref_stream(data)
    if s is not None:
        if section_damage == "keyword":
            at = data.index(b"/XRef", s.dict_start) + 3
            draft.replace(at, at + 1, b"f", table_follows=False)
        elif section_damage == "cut":
            draft.replace(s.data_start + (s.data_end - s.data_start) // 2, s.data_end, b"", table_follows=False)
        else:  # its header: "obj" misspelt
            draft.replace(s.dict_start - 2, s.dict_start - 1, b"h", table_follows=False)
        return Damage("xref-stream-damaged", section_damage, s.header)
    table = keyword_positions(data, "xref")[-1]
    trailer = keyword_positions(data, "trailer")[-1]
    if section_damage == "keyword":
        draft.replace(trailer + 2, trailer + 3, b"e", table_follows=False)
    elif section_damage == "cut":
        draft.replace(table + (trailer - table) // 2, trailer, b"", table_follows=False)
    else:
        draft.replace(table + 1, table + 2, b"e", table_follows=False)
    return Damage("table-damaged", section_damage, table)


# "endstream", "endobj" and the next header; with the header and body of an object holding a
# stream's length and its "endobj" too, where such an object follows (as some writers put it).
_ENDS = re.compile(rb"endstream[\r\n]+endobj([\r\n]+| )(?=\d+[ \t\r\n]+\d+[ \t\r\n]+obj)")
_LENGTH_AFTER = re.compile(rb"\d+[ \t]+\d+[ \t]+obj[\r\n]+\d+[\r\n]+endobj(?:[\r\n]+(?=\d+[ \t]+\d+[ \t]+obj))?")


def _one_line(draft, rng, how, table_follows):
    """The line ends between "endstream", "endobj" and the next header (and, in the shapes
    "...-with-length", through the length object that follows) made blanks: the table stays
    right, nothing moves. In the copies with shifted offsets, a whole guest is put in early after
    the fact too."""
    damages = []
    if not table_follows:
        guest = guest_file(rng, "written", first=next_number(draft.data) + 2)
        put_attachment(draft, early_boundary(rng, draft.data), next_number(draft.data), guest, len(guest),
                       chance(rng, 0.5), table_follows)
        damages.append(Damage("attachment", "free,length-right", draft.site))
    covered = [(s.data_start, s.data_end) for s in streams(draft.data)]
    spans = []
    for m in _ENDS.finditer(draft.data):
        if any(a <= m.start() < b for a, b in covered):
            continue
        length = _LENGTH_AFTER.match(draft.data, m.end()) if how.endswith("with-length") else None
        spans.append((m.start(), length.end() if length else m.end(), length is not None))
    if how.endswith("with-length") and any(with_length for _, _, with_length in spans):
        spans = [s for s in spans if s[2]]
    chosen = spans if how.startswith("every") else [pick(rng, spans[:max(1, len(spans) // 2)])] if spans else []
    for start, end, _ in chosen:
        draft.replace(start, end, re.sub(rb"[\r\n]", b" ", draft.data[start:end]), table_follows=False)
    if chosen:
        joined = sum(1 for _, _, with_length in chosen if with_length)
        damages.append(Damage("one-line-ends", f"{how}:{len(chosen)},length-objects:{joined}", chosen[0][0]))
    return damages


class Family(NamedTuple):
    name: str
    shape: str  # what its copies hold, as the check's report names the group
    make: object  # (draft, rng, variant, table_follows) -> [Damage]
    variants: tuple
    copies: int  # for each long original
    after_table: object = None  # (draft, rng, variant) -> Damage, once the table was made right


FAMILIES = (
    Family("nested-cut", "a cut PDF attached inside an attached PDF, the outer /Length short, right or long",
           _nested_cut, ("short", "right", "long"), 36),
    Family("cut-then-endstream", "a cut attachment, then a stray \"endstream\" far after it",
           _cut_then_endstream, ("doubled", "text", "data", "misspelt"), 32),
    Family("indirect-length", "an indirect /Length whose number a later attachment's guest uses too",
           _indirect_length, ("whole", "cut"), 16),
    Family("trailer-in-attachment", "an attached PDF's trailer, the host's last cross-reference section damaged",
           _trailer_in_attachment, ("keyword", "cut", "header", "startxref-into-guest"), 32, _damaged_section),
    Family("one-line", "\"endstream endobj N 0 obj\" on one line",
           _one_line, ("one", "every", "one-with-length", "every-with-length"), 24),
)


class FamilySource(NamedTuple):
    """The copies of one family made from one long original."""
    family: Family
    original: object

    @property
    def name(self):
        return f"{self.family.name}@{self.original.name}"

    @property
    def data(self):
        return self.original.data

    @property
    def copies(self):
        return self.family.copies

    long = True


def family_sources(originals):
    return [FamilySource(f, o) for f in FAMILIES for o in originals if o.long]


def make_family_copy(source, index):
    family = source.family
    rng = rng_for(source.name, index)
    shapes = [(v, m) for m in MODES for v in family.variants]
    variant, mode = shapes[index % len(shapes)]
    draft = Draft(source.data)
    draft.stale = mode == "shifted"
    table_follows = mode == "right-zeroed"
    damages = family.make(draft, rng, variant, table_follows)
    if table_follows:
        refit(draft, source.data)
        damages.append(Damage("table-follows", "", 0))
    else:
        damages.append(Damage("offsets-stale", "", 0))
    if family.after_table:
        damages.append(family.after_table(draft, rng, variant))
    if table_follows and not any(d.kind.startswith("startxref") for d in damages):  # unless a damage set it
        damages.append(zero_startxref(draft))
    return Copy(f"{source.name}/{index:04d}", source.name, tuple(damages), draft.data)
