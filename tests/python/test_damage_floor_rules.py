"""The rules of the damaged-copy floor on made-up readings, and the edits the generator makes
as a writer would (the table kept right) or after the fact (offsets left stale), so that the
floor test can be trusted to fail."""
import collections
import random
import re
import zlib

import pytest

from damage_alphabet import header_in_text
from damage_attachments import GUEST_PAGES, attachment, attachment_forms, guest_words
from damage_draft import Draft
from damage_floor import (THROUGH_GUEST, Exemption, Reading, Row, exemption_faults, host_pages, read,
                          shortfalls, unneeded_exemptions)
from damage_groups import group_of
from damage_copies import Copy
from damage_families import FAMILIES, MODES, family_sources, make_family_copy
from damage_originals import DATA, Original, long_pages
from damage_xref_stream import entries, last_xref_stream
from deflate_fixed import deflate_fixed
from keyword_damages import Damage
from pdf_sites import page_numbers, streams
from styled_pdf import Layout, write_object_stream_pdf, write_pdf

ROW = Row("x/0001", "0" * 16, {"a": Reading(3, (10, 0, 8)), "b": Reading(2, (7, 9, 0)), "c": Reading(1, (9, 0, 0))},
          "attachment(from-1,cut,length-missing) offsets-stale")


def failing(reading, exempt=None):
    return [f.id for f in shortfalls({ROW.id: reading}, {ROW.id: ROW}, exempt or {}, {ROW.id: ""})]


def test_the_floor_is_the_best_build_on_each_page():
    assert ROW.floor() == (10, 9, 8)
    assert failing(Reading(3, (10, 9, 8))) == []
    assert failing(Reading(5, (12, 9, 8))) == []


def test_a_page_below_its_floor_fails_whatever_the_other_pages_read():
    # More host words on page 1 do not stand in for page 2's, nor more pages for fewer words.
    assert failing(Reading(3, (20, 8, 8))) == [ROW.id]
    assert failing(Reading(9, (10, 9, 0))) == [ROW.id]
    assert failing(Reading(0, (0, 0, 0))) == [ROW.id]


def test_guest_words_and_other_pages_words_are_no_host_words():
    original = "amber river\fcopper lantern lantern\f"
    host = host_pages(lambda _: original, b"", guest_words())
    assert read(lambda _: "amber river\fcopper lantern lantern\f", b"", host) == Reading(2, (2, 3))
    # A guest's page in place of the host's first, the host's pages shifted by one.
    shifted = "Guest second sheet\famber river\fcopper lantern lantern\f"
    assert read(lambda _: shifted, b"", host) == Reading(3, (0, 0))
    # A word counts no more often than the original shows it on that page.
    assert read(lambda _: "amber amber amber\flantern lantern lantern\f", b"", host) == Reading(2, (1, 2))


def test_a_word_a_guest_shows_is_never_a_host_word():
    host = host_pages(lambda _: "Guest notes from the mill\f", b"", guest_words())
    assert host == [collections.Counter({"mill": 1})]


def test_a_copy_that_cannot_be_read_reads_nothing():
    def raising(_):
        raise ValueError("no page could be read")
    assert read(raising, b"", [collections.Counter("a".split())] * 2) == Reading(0, (0, 0))


def test_an_exempt_copy_must_keep_the_host_words_its_line_bounds():
    exempt = {ROW.id: Exemption((10, 0, 8), "why")}
    assert failing(Reading(3, (10, 0, 8)), exempt) == []
    assert failing(Reading(3, (10, 9, 7)), exempt) == [ROW.id]


def test_an_exemption_no_longer_needed_is_named():
    rows, exempt = {ROW.id: ROW}, {ROW.id: Exemption((10, 0, 8), "why")}
    assert unneeded_exemptions({ROW.id: Reading(3, (10, 9, 8))}, rows, exempt) == [ROW.id]
    assert unneeded_exemptions({ROW.id: Reading(3, (10, 8, 8))}, rows, exempt) == []


WHY = "two damages meet; MuPDF reads no host word there either"


@pytest.mark.parametrize("bound, reason, fault", [
    ((10, 0, 8), WHY, None),
    ((0, 0, 0), WHY, "it bounds no host word"),
    ((10, 9, 8), WHY, "its bound is the floor itself"),
    ((11, 0, 0), WHY, "not below the floor"),
    ((10, 0), WHY, "not below the floor"),
    ((10, 0, 8), " ", "no reason given"),
    ((10, 0, 8), "two damages meet", "does not say what MuPDF reads"),
])
def test_an_exemption_must_bound_host_words_below_the_floor_and_say_why(bound, reason, fault):
    found = exemption_faults({ROW.id: ROW}, {ROW.id: Exemption(bound, reason)}).get(ROW.id)
    assert (found is None) if fault is None else (fault in found)


def test_an_exemption_read_through_a_guest_may_bound_nothing_in_a_copy_with_an_attachment():
    exempt = {ROW.id: Exemption((0, 0, 0), THROUGH_GUEST + " its catalog; MuPDF reads none of the host's")}
    assert not exemption_faults({ROW.id: ROW}, exempt)
    plain = ROW._replace(damages="length-short(-3) startxref-zeroed")
    assert "it bounds no host word" in exemption_faults({ROW.id: plain}, exempt)[ROW.id]


def test_a_copy_read_less_than_another_build_is_shown_unless_mupdf_reads_no_more():
    from unseen_damage_copies import unexcused
    below = [(1, 0, 20), (3, 5, 9)]
    assert unexcused(below, (20, 20, 5)) == [(1, 0, 20, 20)]
    assert unexcused(below, (0, 20, 7)) == [(3, 5, 9, 7)]
    assert unexcused(below, (0, 20, 5)) == []


def headers_at_table_offsets(data):
    """Whether startxref points at the table and each of its in-use entries at its object."""
    start = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    entries = re.findall(rb"(\d{10}) \d{5} n", data[start:])
    return data[start:].startswith(b"xref") and all(
        re.match(rb"%d 0 obj" % (i + 1), data[int(o):]) for i, o in enumerate(entries))


def test_an_edit_the_writer_made_keeps_the_table_right():
    data = write_pdf([["one"], ["two"]], Layout("own", b"\r\n"))
    draft = Draft(data)
    draft.insert(streams(data)[0].header, b"% a comment line\r\n", table_follows=True)
    assert headers_at_table_offsets(draft.data)
    draft.insert(streams(draft.data)[0].header, b"% damage\r\n", table_follows=False)
    assert not headers_at_table_offsets(draft.data)


HOST = write_pdf([["amber river"], ["copper lantern"], ["silver meadow"]], Layout("own", b"\n"))


def attached(seed, stale):
    """The bytes one attachment put in HOST, its forms, and the host after it."""
    draft = Draft(HOST)
    draft.stale = stale
    damage = attachment(draft, random.Random(seed), False)
    start = next(i for i, (a, b) in enumerate(zip(HOST, draft.data)) if a != b)
    inserted = draft.data[start:start + len(draft.data) - len(HOST)]
    if stale:  # nothing else moved
        assert draft.data[:start] + draft.data[start + len(inserted):] == HOST
    return inserted, attachment_forms(damage.detail), draft.data


def guest_of(inserted, forms):
    """The attached file's bytes as its stream holds them, decoded."""
    data = inserted[inserted.index(b"stream") + 7:inserted.rindex(b"endstream")]
    data = data[:-1]  # the line end before endstream
    return zlib.decompress(data) if "flate" in forms else data


@pytest.mark.parametrize("seed", range(60))
def test_an_attachment_is_what_its_forms_say(seed):
    inserted, forms, after = attached(seed, stale=seed % 2 == 0)
    guest = guest_of(inserted, forms)
    dictionary = inserted[:inserted.index(b">>")]
    assert (b"/Subtype /application#2Fpdf" in dictionary) == ("vouched" in forms)
    assert (b"/Length" in dictionary) == ("length-missing" not in forms)
    if "length-right" in forms and "length-after" not in forms:
        held = inserted[inserted.index(b"stream") + 7:inserted.rindex(b"endstream") - 1]
        assert b"/Length %d " % len(held) in dictionary
    lead = {"bom": b"\xef\xbb\xbf", "mime": b"Content-Type: application/pdf\r\n\r\n"}
    assert guest.startswith(next((v for k, v in lead.items() if k in forms), b"") + b"%PDF-")
    assert ("no-tail" in forms or "cut" in forms) == (not guest.rstrip().endswith((b"%%EOF", b"startxref")) and
                                                      b"startxref" not in guest[-40:])
    whole_update = "updated" in forms and not forms & {"cut", "no-eof", "no-tail"}
    assert ("two-eof" in forms or whole_update) <= (guest.count(b"%%EOF") >= 2)
    assert ("nested" in forms) == (guest.count(b"%PDF-") == 2)
    # Stale offsets: the host's table no longer fits; a writer's insertion keeps it right.
    assert headers_at_table_offsets(after) == (seed % 2 == 1)


def test_the_attachments_cover_every_form():
    forms = set().union(*(attached(seed, stale=True)[1] for seed in range(300)))
    assert {"from-1", "free", "pdflatex", "ghostscript", "updated", "nested", "cut", "no-eof", "no-tail",
            "two-eof", "bom", "mime", "flate", "vouched", "length-right", "length-missing", "length-long",
            "length-short", "length-at-its-header", "length-after"} <= forms


def test_fixed_flate_data_inflate_to_what_they_hold():
    for data in (b"", b"%PDF-1.4\n" + bytes(range(256)) * 3):
        packed = deflate_fixed(data)
        assert zlib.decompress(packed) == data and (not data or b"%PDF-" not in packed)


@pytest.mark.parametrize("seed", range(8))
def test_a_header_shown_in_a_page_takes_a_page_number_and_the_length_lands_nowhere(seed):
    draft = Draft(HOST)
    damage = header_in_text(draft, random.Random(seed), False)
    number, by = damage.detail.split(",")
    assert int(number) in [n for n, _ in page_numbers(HOST)]
    text = b"(endstream endobj %s 0 obj << /Type /Page >>) Tj" % number.encode()
    assert draft.data.count(text) == 1
    at = draft.data.index(text)
    s = [s for s in streams(draft.data) if s.data_start < at][-1]
    data_end = draft.data.index(b"endstream", at + len(text)) - 1  # the real one, after its line end
    length = int(re.search(rb"/Length (\d+)", s.dictionary).group(1))
    assert length - (data_end - s.data_start) == int(by[len("length"):]) != 0


def test_each_fault_shape_is_named_from_the_damages():
    def copy(*damages):
        return Copy("x/0000", "x", tuple(Damage(k, d, 0) for k, d in damages), b"")
    assert group_of(copy(("header-in-text", "5,length+17"), ("startxref-zeroed", ""))).startswith("a header shown")
    assert group_of(copy(("attachment", "nested[from-1],free,length-long+9"))).startswith("a PDF attached inside")
    assert group_of(copy(("attachment", "from-1,length-right"), ("attachment", "free"))).startswith("headers and tails")
    assert group_of(copy(("attachment", "from-1,bom,length-right"))).startswith("headers and tails")
    assert group_of(copy(("attachment", "from-1,cut,length-missing"))).startswith("an attachment that lost")
    assert group_of(copy(("length-long", "+3"),)).startswith("no attachment")


def test_guest_pages_are_the_guest_files_words():
    assert {w for page in GUEST_PAGES for line in page for w in line.split()} <= guest_words()


LONG_HOST = Original("rules_long", "14 pages, headers on their own lines, LF",
                     write_pdf(long_pages(), Layout("own", b"\n")), long=True)
LONG_XREF_STREAM_HOST = Original("rules_long_xref_stream", "object streams, uncompressed cross-reference stream",
                                 write_object_stream_pdf(long_pages()), long=True)
PDFTEX_HOST = Original("rules_pdftex", "pdfTeX, compressed cross-reference stream",
                       (DATA / "damage_originals" / "pdflatex_long.pdf").read_bytes(), long=True)


def family_copies(family, original=LONG_HOST):
    """Each shape of the family in both table modes: (variant, mode, copy)."""
    source = next(s for s in family_sources([original]) if s.family.name == family)
    shapes = [(v, m) for m in MODES for v in source.family.variants]
    return [(*shapes[i], make_family_copy(source, i)) for i in range(len(shapes))]


def table_entries_on_their_objects(data, original):
    """Whether every in-use entry of the file's last table or cross-reference stream, found where
    the original's stood, gives the offset of its own object's header."""
    if last_xref_stream(original) is not None:
        xref = last_xref_stream(data)
        return all(re.match(rb"%d 0 obj" % n, data[f:f + 20]) for n, kind, f, _ in entries(data, xref) if kind == 1)
    table = data[data.rindex(b"\nxref") + 1:]
    numbers = [n for n in range(1, 1000) if re.search(rb"(?<![0-9])%d 0 obj" % n, original)]
    offsets = [int(o) for o in re.findall(rb"(\d{10}) \d{5} n", table)]
    return len(offsets) == len(numbers) and all(
        re.match(rb"%d 0 obj" % n, data[o:o + 20]) for n, o in zip(numbers, offsets))


@pytest.mark.parametrize("family", [f.name for f in FAMILIES if f.name != "trailer-in-attachment"])
@pytest.mark.parametrize("host", [LONG_HOST, LONG_XREF_STREAM_HOST, PDFTEX_HOST], ids=["table", "xref-stream", "pdftex"])
def test_a_family_copy_keeps_its_table_right_with_startxref_zeroed_or_leaves_it_shifted(family, host):
    for variant, mode, copy in family_copies(family, host):
        startxref = int(re.findall(rb"startxref\s+(\d+)", copy.data)[-1])
        if mode == "right-zeroed":
            assert startxref == 0 and table_entries_on_their_objects(copy.data, host.data), (variant, mode)
            assert {"table-follows", "startxref-zeroed"} <= set(copy.kinds())
        elif len(copy.data) != len(host.data):  # something was put in after the fact
            assert startxref != 0 and not table_entries_on_their_objects(copy.data, host.data), (variant, mode)
            assert "offsets-stale" in copy.kinds()


def held_data(data, after):
    """The bytes of the first /EmbeddedFile stream at or after `after`, to its own "endstream"
    found by the file's last matching keyword before the next host header (its /Length aside)."""
    start = data.index(b"/EmbeddedFile", after)
    return data[data.index(b"stream", data.index(b">>", start)) + 7:]


def test_nested_copies_hold_a_cut_guest_inside_a_guest_with_the_outer_length_as_labelled():
    for variant, mode, copy in family_copies("nested-cut"):
        attached = next(d for d in copy.damages if d.kind == "attachment")
        data = held_data(copy.data, 0)
        first_eof = data.index(b"%%EOF")
        assert data.index(b"%PDF-") == 0 and data.index(b"%PDF-", 1) < first_eof, variant
        # The inner file was cut: its own tail never comes before the outer file's.
        assert data.count(b"%%EOF", 0, first_eof + 5) == 1
        outer = int(re.search(rb"/Length (\d+)", copy.data[copy.data.index(b"/EmbeddedFile") - 40:]).group(1))
        real = first_eof + len(b"%%EOF\n")
        assert (outer < real, outer == real, outer > real) == tuple(variant == v for v in ("short", "right", "long"))
        assert (attached.detail.rsplit(",", 1)[1] == "length-right") == (variant == "right")


def test_a_cut_attachment_is_followed_far_after_by_the_stray_endstream_its_label_names():
    for variant, mode, copy in family_copies("cut-then-endstream"):
        attached, stray = [d for d in copy.damages if d.kind in ("attachment", "later-endstream")]
        assert stray.detail == variant and stray.site > attached.site
        later = copy.data[stray.site:]
        body = later[:later.index(b"endobj")]
        if variant == "doubled":
            assert re.search(rb"endstream\s+endstream", body)
        elif variant == "text":
            assert b"(caf\xe9 endstream) Tj" in body
        elif variant == "data":
            assert body.count(b"endstream") == 2 and not re.search(rb"endstream\s+endstream", body)
        else:
            assert not re.search(rb">>\s*stream", body) and b"endstream" in body
        embedded = copy.data.index(b"/EmbeddedFile")
        dictionary = copy.data[embedded:copy.data.index(b">>", embedded)]
        assert (b"/Length" in dictionary) == ("length-short" in attached.detail)


def test_an_indirect_length_and_a_later_guests_object_of_that_number_disagree():
    for variant, mode, copy in family_copies("indirect-length"):
        number = int(re.search(rb"/Length (\d+) 0 R", copy.data).group(1))
        definitions = [m.start() for m in re.finditer(rb"(?<![0-9])%d 0 obj\s*(\d+)\s*endobj" % number, copy.data)]
        assert len(definitions) == 2, variant
        values = [int(re.match(rb"\d+ 0 obj\s*(\d+)", copy.data[d:]).group(1)) for d in definitions]
        # The host's object follows the stream and gives its length; the later guest's lands inside.
        assert values[1] < values[0] and definitions[0] < definitions[1]


@pytest.mark.parametrize("host", [LONG_HOST, LONG_XREF_STREAM_HOST], ids=["table", "xref-stream"])
def test_the_hosts_last_section_is_damaged_and_the_guests_trailer_is_whole(host):
    for variant, mode, copy in family_copies("trailer-in-attachment", host):
        damaged = next(d for d in copy.damages if d.kind in ("table-damaged", "xref-stream-damaged",
                                                             "startxref-into-guest"))
        tail = copy.data[damaged.site:]
        if variant == "startxref-into-guest":  # the host's section whole, its startxref on the guest's table
            startxref = int(re.findall(rb"startxref\s+(\d+)", copy.data)[-1])
            assert copy.data[startxref:startxref + 4] == b"xref" and startxref == damaged.site
            assert held_data(copy.data, 0).find(b"xref") >= 0 and startxref > copy.data.index(b"/EmbeddedFile")
            assert table_entries_on_their_objects(copy.data, host.data) or mode == "shifted"
        elif variant == "cut":  # half its entries gone; a stream's data shorter than its /Length
            if damaged.kind == "table-damaged":
                entries_left = len(re.findall(rb"\d{10} \d{5} [nf]", tail[:tail.index(b"trailer")]))
                assert entries_left < len(re.findall(rb"\d{10} \d{5} [nf]", host.data)) // 2 + 2
            else:
                held = tail[tail.index(b"stream", tail.index(b">>")) + 7:tail.index(b"endstream")]
                assert len(held) < int(re.search(rb"/Length (\d+)", tail).group(1))
        else:
            assert damaged.detail == variant
            assert any(s in tail for s in {"keyword": (b"/XRff", b"treiler"), "header": (b" 0 ohj", b"xeef")}[variant])
        guest = held_data(copy.data, 0)
        assert re.search(rb"trailer\s*<<[^>]*/Root", guest[:guest.index(b"%%EOF")])


def test_one_line_copies_write_endstream_endobj_and_the_next_header_on_one_line():
    for variant, mode, copy in family_copies("one-line"):
        joined = re.findall(rb"endstream +endobj +\d+ \d+ obj", copy.data)
        assert joined and (len(joined) == 1) == variant.startswith("one"), (variant, mode)
        if mode == "right-zeroed":
            assert len(copy.data) == len(LONG_HOST.data)


def test_one_line_copies_take_the_length_object_after_the_stream_onto_the_line_where_there_is_one():
    ghostscript = (DATA / "damage_originals" / "ghostscript_long.pdf").read_bytes()
    host = Original("rules_ghostscript", "indirect lengths", ghostscript, long=True)
    for variant, mode, copy in family_copies("one-line", host):
        joined = re.findall(rb"endstream +endobj +\d+ 0 obj +\d+ +endobj +\d+ 0 obj", copy.data)
        assert bool(joined) == variant.endswith("with-length"), (variant, mode)


def test_a_family_copy_is_the_same_bytes_each_time_and_named_by_its_family():
    source = family_sources([LONG_HOST])[0]
    assert make_family_copy(source, 5).data == make_family_copy(source, 5).data
    assert group_of(make_family_copy(source, 5)).startswith(source.family.name + ":")
