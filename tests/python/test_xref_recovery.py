"""A file whose "startxref" leads to no section (zeroed, or made stale by bytes inserted after
the fact) is read by its own cross-reference data first: the last section outside every stream's
data and the sections its /Prev names, each entry verified where it points or moved by the shift
of its run. What an attached PDF holds or lost then decides none of the host's objects."""
import pathlib
import re

import pytest

import _kordune
from attached_pdfs import EMBEDDED, VOUCHED, document, guest, leaves, obj, pages, stream, write

# "untabled": the same file that lost its table with its end, read by the scan alone.
MODES = ["zeroed", "stale", "untabled"]
ORIGINALS = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_originals"


def page_words(pdf):
    pages_read = _kordune.extract_text(pdf).split("\f")
    if pages_read and not pages_read[-1].strip():
        pages_read.pop()
    return [" ".join(p.split()) for p in pages_read]


def nested_cut(vouched, length_off):
    """A guest holding a second guest cut inside its second content stream; the outer stream's
    /Length off by `length_off` (None: the guest's size less what follows the inner one)."""
    entries = VOUCHED if vouched else EMBEDDED
    outer = guest(["Guest 1", "Guest 2", "Guest 3"])
    full = guest(["Inner 1", "Inner 2", "Inner 3"])
    inner = full[:full.index(b"BT", full.index(b"(Inner 1)") + 1) + 10]
    at = outer.index(b"4 0 obj")
    held = outer[:at] + stream(60, inner, entries) + outer[at:]
    off = len(outer) - len(held) if length_off is None else length_off
    return [(5, 50, stream(50, held, entries, off))]


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("vouched", [False, True])
@pytest.mark.parametrize("length_off", [None, 0, 50], ids=["short", "right", "long"])
def test_a_nested_cut_attachment_takes_none_of_the_hosts_pages(mode, vouched, length_off):
    pdf = document(leaves(6), nested_cut(vouched, length_off), mode)
    assert page_words(pdf) == leaves(6)


LAST = 27  # the content of page 12
TEXT = b"BT /F1 12 Tf 72 700 Td (Leaf 12) Tj ET"
SHOWN = TEXT + b" BT /F1 12 Tf 72 680 Td (caf\xe9 endstream) Tj ET"
LATER = {
    "endstream twice": obj(LAST, b"<< /Length %d >>\nstream\n%s\nendstream\nendstream" % (len(TEXT), TEXT)),
    "stream misspelt": obj(LAST, b"<< /Length %d >>\nstrem\n%s\nendstream" % (len(TEXT), TEXT)),
    "text shows endstream": obj(LAST, b"<< /Length %d >>\nstream\n%s\nendstream" % (len(SHOWN), SHOWN)),
}


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("damage", sorted(LATER))
def test_damage_far_after_a_cut_attachment_moves_nothing(mode, damage):
    g = guest(["Guest 1", "Guest 2"])
    cut = g[:g.index(b"(Guest 2)") + 4]
    replace = {LAST: LATER[damage]}
    pdf = document(leaves(12), [(5, 40, stream(40, cut, EMBEDDED, None))], mode, replace=replace)
    control = document(leaves(12), [], mode, replace=replace)
    read = page_words(pdf)
    assert read == page_words(control)
    assert len(read) == 12 and not any("Guest" in page for page in read)


def test_a_stray_endstream_inserted_after_the_fact_leaves_the_shifted_runs_whole():
    """Offsets stale by a cut attachment inserted early, then by a doubled "endstream" in page
    8's content: the objects between, hidden in the attachment's data up to that word, are one
    run, and those after it a second."""
    g = guest(["Guest 1", "Guest 2"])
    cut = g[:g.index(b"(Guest 2)") + 4]
    pdf = document(leaves(12), [(5, 40, stream(40, cut, EMBEDDED, None))], "stale")
    at = pdf.index(b"endstream", pdf.index(b"\n19 0 obj"))
    pdf = pdf[:at] + b"endstream\n" + pdf[at:]
    assert page_words(pdf) == leaves(12)


def test_an_object_with_a_shift_of_its_own_between_two_runs_stands_where_its_header_does():
    """As above, with a pdfTeX guest cut short, and the doubled "endstream" in page 2's content,
    right after the attachment: that object alone moved by the attachment, the later ones by
    both."""
    cut = (ORIGINALS / "guest_pdflatex.pdf").read_bytes()[:-100]
    pdf = document(leaves(6), [(6, 40, stream(40, cut, EMBEDDED, None))], "stale")
    at = pdf.index(b"endstream", pdf.index(b"\n7 0 obj"))
    pdf = pdf[:at] + b"endstream\n" + pdf[at:]
    assert page_words(pdf) == leaves(6)


@pytest.mark.parametrize("mode", MODES)
def test_an_indirect_length_is_the_hosts_object(mode):
    """The host's object 30 gives the /Length; a later attachment's own object 30 would land
    inside the data."""
    g = guest(["Guest 1", "Guest 2"])
    other = write(pages(["Other 1"]) + [(30, obj(30, b"%d" % (g.index(b"endstream") - 1)))])
    held = obj(20, b"<< /Type /EmbeddedFile /Length 30 0 R >>\nstream\n%s\nendstream" % g)
    pdf = document(leaves(3), [(9, 22, stream(22, other, EMBEDDED)), (9, 30, obj(30, b"%d" % len(g))),
                               (9, 20, held)], mode)
    assert page_words(pdf) == leaves(3)


def test_many_insertions_give_runs_of_their_own_shifts():
    """An attachment inserted after the fact after each page: every page after the first is off
    by a shift of its own."""
    inserts = [(2 * k + 3, 40 + k, stream(40 + k, guest(["Guest %d" % k]), EMBEDDED, None))
               for k in range(1, 6)]
    assert page_words(document(leaves(6), inserts, "stale")) == leaves(6)


def test_a_section_inside_an_attachment_is_never_the_hosts():
    """The host's table was lost with its end; the one a whole attached PDF holds, and its
    trailer, name the guest's objects."""
    pdf = document(leaves(3), [(9, 20, stream(20, guest(["Guest 1"]), EMBEDDED))], "sound")
    lost = pdf[:pdf.rindex(b"\nxref\n") + 1]
    assert b"xref" in lost and page_words(lost) == leaves(3)


def zeroed(pdf):
    return re.sub(rb"startxref\n\d+\n%%EOF\n$", b"startxref\n0\n%%EOF\n", pdf)


def update(pdf, number, body, with_section=True):
    """An update that redefines object `number`, with a section chained by /Prev or none."""
    prev = int(re.search(rb"startxref\n(\d+)\n%%EOF\n$", pdf).group(1))
    at = len(pdf)
    out = pdf + obj(number, body)
    if not with_section:
        return out
    size = int(re.search(rb"/Size (\d+)", pdf).group(1))
    section = len(out)
    out += b"xref\n%d 1\n%010d 00000 n \n" % (number, at)
    out += b"trailer\n<< /Size %d /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size, prev, section)
    return out


NEW_TEXT = b"BT /F1 12 Tf 72 700 Td (Leaf 1 new) Tj ET"
NEW_CONTENT = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(NEW_TEXT), NEW_TEXT)


def test_the_prev_chain_of_the_last_section_is_followed():
    pdf = update(document(leaves(2)), 5, NEW_CONTENT)
    # The first section, which the update's /Prev names, places the objects the update left.
    assert page_words(zeroed(pdf)) == ["Leaf 1 new", "Leaf 2"]


def test_objects_after_the_last_section_are_newer():
    """An update that lost its own section: its object stands after the file's last one."""
    pdf = document(leaves(2), [], "zeroed")
    assert page_words(update(pdf, 5, NEW_CONTENT, with_section=False)) == ["Leaf 1 new", "Leaf 2"]


def test_an_entry_damaged_alone_leaves_its_object_to_the_scan():
    """Page 2's content is listed a few bytes off, after an attachment holding an object of the
    same number: neither the guest's object nor a shift taken from that one entry places it."""
    pdf = document(leaves(3), [(6, 40, stream(40, guest(["Guest 1", "Guest 2", "Guest 3"]), EMBEDDED))],
                   "zeroed")
    at = pdf.rindex(b"\n7 0 obj") + 1
    row = b"%010d 00000 n \n" % at
    assert pdf.count(row) == 1
    pdf = pdf.replace(row, b"%010d 00000 n \n" % (at - 3))
    assert page_words(pdf) == leaves(3)


@pytest.mark.parametrize("left", [b"en", b"endo", b"endstr"])
@pytest.mark.parametrize("mode", ["zeroed", "stale"])
def test_a_stream_read_up_to_the_next_listed_object_ends_where_its_keywords_were_cut(left, mode):
    """Page 2's content shows a line "endobj" where its data start, and its "endstream endobj"
    lost all but `left`: its /Length, which that remnant and the next header follow, stands."""
    data = b"endobj\nBT /F1 12 Tf 72 700 Td (Leaf 2) Tj ET"
    damaged = b"7 0 obj\n<< /Length %d >>\nstream\n%s\n%s" % (len(data), data, left)
    inserts = [(3, 30, obj(30, b"(moves the later offsets)"))] if mode == "stale" else []
    assert page_words(document(leaves(3), inserts, mode, replace={7: damaged})) == leaves(3)


@pytest.mark.parametrize("inside", [b"17", b"27", b"107"])
def test_an_entry_into_the_digits_of_a_longer_number_holds_no_header(inside):
    """Page 3's content (object 7) listed where another header's last digits read "7 0 obj"."""
    pdf = document(leaves(3), [(9, int(inside), obj(int(inside), b"(other)"))], "zeroed")
    at = pdf.index(b"\n7 0 obj") + 1
    row = b"%010d 00000 n \n" % at
    assert pdf.count(row) == 1
    into = pdf.index(b"\n%s 0 obj" % inside) + len(inside)
    assert pdf[into:into + 7] == b"7 0 obj"
    assert page_words(pdf.replace(row, b"%010d 00000 n \n" % into)) == leaves(3)


@pytest.mark.parametrize("line", [b"%\xe2\xe3\xcf\n", b"%\xe2\xe3\xcf\xd3 \n"],
                         ids=["a byte removed", "a byte inserted"])
def test_offsets_moved_alike_by_bytes_before_them_are_one_run(line):
    """Every offset, startxref's too, off by what changed in the header's comment line; the host
    holds a nested attachment that was cut."""
    pdf = document(leaves(6), nested_cut(False, 50), "sound")
    head = pdf.index(b"%\xe2")
    pdf = pdf[:head] + line + pdf[pdf.index(b"\n", head) + 1:]
    assert page_words(pdf) == leaves(6)
