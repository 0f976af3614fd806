"""A PDF attached in a host's stream is that stream's data: whatever it holds or lost (its tail,
its header, its /Length), it decides neither where another stream ends nor which object a number
names. Every case reads the host's pages alone, in order, whether the host's table is not found
from startxref, made stale by the attachment inserted after the fact, or lost."""
import pathlib

import pytest

import _kordune
from attached_pdfs import (EMBEDDED, FLATE, VOUCHED, cut, document, guest, leaves, packed, stream,
                           without_eof)

# The host's table: right but not found from startxref, made stale by the attachment inserted
# after the fact, or lost with the file's end (the scan alone decides).
MODES = ["zeroed", "stale", "untabled"]
ORIGINALS = pathlib.Path(__file__).resolve().parent.parent / "data" / "damage_originals"
GUEST = guest()
ONE = guest(["Guest 1"])
BOM = b"\xef\xbb\xbf"
MIME = b"Content-Type: application/pdf\r\nContent-Length: 999\r\n\r\n"


def page_words(pdf):
    pages = _kordune.extract_text(pdf).split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return [" ".join(p.split()) for p in pages]


def after(number, *attachments):
    """Attachments put after part `number`, numbered 20, 21, ..."""
    return [(number, 20 + k, stream(20 + k, data, entries, off))
            for k, (data, entries, off) in enumerate(attachments)]


def nested():
    """A guest that holds a PDF of its own, after its font."""
    return document(["Guest 1"], [(3, 9, stream(9, guest(["Inner 1"]), VOUCHED))])


def damaged_inside(pdf):
    """The guest's first content stream shows "endstream endobj" on a line of its data."""
    return pdf.replace(b"(Guest 1) Tj ET", b"(Guest 1) Tj\nendstream endobj\nET", 1)


# name: (inserts into a three-page host (after its part), whose tail ends the attachment)
CASES = {
    # A guest cut inside its table (no tail), with no /Length, one too long or the right one.
    "cut, no length, after page 1": after(5, (cut(GUEST), EMBEDDED, None)),
    "cut, no length, after page 3": after(9, (cut(GUEST), EMBEDDED, None)),
    "cut, length too long": after(5, (cut(GUEST), EMBEDDED, 40)),
    "cut, length too short": after(9, (cut(GUEST), EMBEDDED, -30)),
    "cut, right length": after(5, (cut(GUEST), EMBEDDED, 0)),
    "no %%EOF, length too long": after(5, (without_eof(GUEST), EMBEDDED, 7)),
    # Two attachments: the tail of the second closes only its own file.
    "cut, then whole": after(5, (cut(GUEST), EMBEDDED, None)) + [(9, 21, stream(21, GUEST, EMBEDDED))],
    "cut, then one after a byte-order mark": after(5, (cut(GUEST), EMBEDDED, None))
    + [(9, 21, stream(21, BOM + GUEST, EMBEDDED))],
    "cut, then one after a message header": after(5, (cut(GUEST), EMBEDDED, None))
    + [(9, 21, stream(21, MIME + GUEST, EMBEDDED, 9))],
    "compressed and vouched, then one after a byte-order mark":
        after(5, (packed(GUEST), VOUCHED + FLATE, 5)) + [(9, 21, stream(21, BOM + GUEST, EMBEDDED))],
    "two %%EOF, length too long, after a cut one": after(5, (cut(GUEST), EMBEDDED, None))
    + [(9, 21, stream(21, GUEST + b"%%EOF\n", EMBEDDED, 12))],
    "startxref misspelt, no %%EOF, vouched, then a whole one":
        after(3, (without_eof(ONE).replace(b"startxref", b"startxrf"), VOUCHED, 9))
        + [(7, 21, stream(21, ONE, VOUCHED))],
    "nested, length too long": after(7, (nested(), VOUCHED, 9)),
    "a stream inside shows endstream, length too long": after(5, (damaged_inside(GUEST), EMBEDDED, 11)),
    "a stream inside shows endstream, no length": after(5, (damaged_inside(GUEST), EMBEDDED, None)),
}


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("name", sorted(CASES))
def test_an_attached_pdf_stays_in_its_stream(name, mode):
    assert page_words(document(leaves(3), CASES[name], mode)) == leaves(3)


def xref_stream_guest():
    """A guest whose last object is a cross-reference stream (its bytes are not read here), cut
    right after it: no tail."""
    pdf = GUEST[:GUEST.index(b"xref")]
    data = b"\x01\x00\x0f" * 8
    return pdf + b"9 0 obj\n<< /Type /XRef /Size 10 /W [1 1 1] /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
        len(data), data)


def with_end(attachment, end):
    """The attachment stream object (from attached_pdfs.stream) with its "endstream\nendobj"
    written as `end`."""
    written = b"\nendstream\nendobj\n"
    assert attachment.endswith(written)
    return attachment[:-len(written)] + end


# A damage to the attachment and one to its stream's end: name -> the attachment object (20).
DOUBLE = {
    "a header a damage broke, no length": stream(20, b"%PD1.4" + GUEST[8:], EMBEDDED, None),
    "a header misspelt, length too short": stream(20, GUEST.replace(b"%PDF-", b"%PDF9", 1), EMBEDDED, -22),
    "whole, endstream misspelt": with_end(stream(20, GUEST, EMBEDDED, 7), b"\nen stream\nendobj\n"),
    "whole, endstream lost, endobj cut": with_end(stream(20, GUEST, VOUCHED, None), b"\n\nen\n"),
    "two %%EOF, endstream cut, endobj misspelt": with_end(stream(20, GUEST + b"%%EOF\n", EMBEDDED, 2),
                                                          b"\n\ne\nendobx\n"),
    "cut, endstream cut": with_end(stream(20, cut(GUEST), EMBEDDED, 44), b"\nend\nendobj\n"),
    "cut, endobj glued to the next header": with_end(stream(20, cut(GUEST), VOUCHED, None),
                                                     b"\nendstream\nendobj"),
    "cut after its cross-reference stream": stream(20, xref_stream_guest(), EMBEDDED, 13),
}


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("name", sorted(DOUBLE))
def test_an_attachment_and_its_stream_both_damaged(name, mode):
    assert page_words(document(leaves(3), [(9, 20, DOUBLE[name])], mode)) == leaves(3)


def test_content_that_shows_a_pdf_header_first_holds_no_file():
    """Page 1's content starts with a line "%PDF-1.4" and lost its "endstream"; the objects after
    it are the document's."""
    data = b"%PDF-1.4\nBT /F1 12 Tf 72 700 Td (Leaf 1) Tj ET"
    damaged = stream(5, data).replace(b"\nendstream\nendobj", b"\nenendobj")
    assert page_words(document(leaves(3), mode="zeroed", replace={5: damaged}))[1:] == leaves(3)[1:]


@pytest.mark.parametrize("mode", MODES)
def test_a_cut_attachment_in_a_long_host_takes_none_of_its_pages(mode):
    inserts = [(13, 20, stream(20, cut(GUEST), EMBEDDED, None))]
    assert page_words(document(leaves(14), inserts, mode)) == leaves(14)


def test_a_header_shown_in_a_string_is_text():
    shown = b"endstream endobj 5 0 obj << /Type /Page >>"
    data = b"BT /F1 12 Tf 72 700 Td (%s) Tj 0 -14 Td (Leaf 2) Tj ET" % shown
    pdf = document(leaves(3), mode="zeroed", replace={7: stream(7, data, off=17)})
    assert page_words(pdf) == ["Leaf 1", shown.decode() + " Leaf 2", "Leaf 3"]


@pytest.mark.parametrize("mode", ["sound", "zeroed"])
def test_objects_the_table_places_stay_the_documents(mode):
    """The guest numbers its objects as the host does and its /Length is wrong; the table's
    entries of page 1's and page 3's contents point nowhere, so that the reader looks for them
    in the file, where the guest defines the first again."""
    pdf = document(leaves(3), after(5, (GUEST, EMBEDDED, 25)), mode)
    if mode == "sound":
        for number in (b"5", b"9"):
            entry = b"%010d 00000 n \n" % (pdf.index(b"\n" + number + b" 0 obj") + 1)
            assert entry in pdf
            pdf = pdf.replace(entry, b"%010d 00000 n \n" % 3)
    assert page_words(pdf) == leaves(3)


@pytest.mark.parametrize("count", [1, 3, 40])
def test_headers_nested_without_end_keep_the_hosts_objects(count):
    """One stream after the pages holds `count` headers, each opening an object (numbered as the
    host's) and a stream that never closes."""
    data = b"".join(b"%%PDF-1.4\n%d 0 obj\n<< /Length 3 >>\nstream\n" % (k + 1) for k in range(count))
    inserts = [(13, 100, stream(100, data + b"(z)", off=3 - len(data)))]
    assert page_words(document(leaves(5), inserts, "zeroed")) == leaves(5)


def test_filtered_data_are_never_a_held_file():
    """Compressed data vouched for as a PDF, whose /Length is too long, before an attachment whose
    tail would close a file: the host's pages after them stay."""
    inserts = [(3, 9, stream(9, packed(ONE), VOUCHED + FLATE, 5)),
               (7, 11, stream(11, guest(["Guest 2"]), VOUCHED))]
    assert page_words(document(leaves(2), inserts, "zeroed")) == leaves(2)


@pytest.mark.parametrize("mode", MODES)
@pytest.mark.parametrize("length_off", [None, 0, 20, -20], ids=["no length", "right", "long", "short"])
def test_a_guest_cut_inside_its_cross_reference_stream_ends_there(mode, length_off):
    """A pdfTeX guest (numbered as the host's pages) cut inside its cross-reference stream, its
    tail lost, after the host's last page; then every line end of the file made CR LF, so that
    none of the guest's /Length lands and the host's table points nowhere."""
    original = (ORIGINALS / "guest_pdflatex.pdf").read_bytes()
    data = original.index(b"stream", original.rindex(b"/Type /XRef")) + len(b"stream\n")
    inserts = [(13, 40, stream(40, original[:data + 10], EMBEDDED, length_off))]
    pdf = document(leaves(6), inserts, mode).replace(b"\n", b"\r\n")
    assert page_words(pdf) == leaves(6)
