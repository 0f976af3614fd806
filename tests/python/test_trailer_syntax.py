"""Trailers read as syntax (issue 70): what a trailer's comments and strings show ends nothing, in
sound, updated and encrypted files; a trailer that lost its ">>" keeps what it holds."""
import pathlib

import pytest

import _kordune
from _kordune import PDFDocument
from extract_fixtures import FONT, expected_text, text_content
from pdf_fixtures import make_pdf, stream

ENCRYPTED = pathlib.Path(__file__).parent.parent / "data" / "encrypted"

TRICKS = [
    b"% was: trailer << /Size 6 >>\n",
    b"/Note (see trailer << /Size 6 >>)",
    b"%trailer << /Root 9 0 R >>\n",
    b"/Note (\nxref\n0 1\n0000000000 65535 f \n)",
    b"/Note (Appendix: trailer << >> syntax)",
]


def titled_pdf(trailer):
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Contents 5 0 R"
           b" /Resources << /Font << /F1 4 0 R >> >> >>",
        4: FONT,
        5: stream(text_content(["Hello world"])),
        6: b"<< /Title (the title) >>",
    }
    return make_pdf(objects, trailer=b"/Root 1 0 R /Info 6 0 R " + trailer)


def with_update(data, extra, keys=None):
    """An update that adds nothing, whose trailer holds `keys` (by default the file's trailer's)
    and `extra`."""
    prev = int(data[data.rindex(b"startxref") + 9:].split()[0])
    if keys is None:
        keys = data[data.index(b"trailer", prev) + 7:data.rindex(b">>\nstartxref")].strip()[2:]
    table = b"xref\n0 1\n0000000000 65535 f \n"
    trailer = b"trailer\n<< %s /Prev %d %s\n>>\n" % (keys, prev, extra)
    return data + table + trailer + b"startxref\n%d\n%%%%EOF\n" % len(data)


@pytest.mark.parametrize("trick", TRICKS)
@pytest.mark.parametrize("where", ["alone", "newest", "older"])
def test_a_trailers_comments_and_strings_end_nothing(trick, where):
    data = titled_pdf(b"" if where == "newest" else trick)
    if where != "alone":
        keys = b"/Size 7 /Root 1 0 R /Info 6 0 R"
        data = with_update(data, trick if where == "newest" else b"", keys)
    assert [d.get("Title") for d in PDFDocument(data).info] == [b"the title"] * (
        1 if where == "alone" else 2)
    assert _kordune.extract_text(data) == expected_text([["Hello world"]])


def encrypted(extra, close=True):
    data = (ENCRYPTED / "rc4-40-r2.pdf").read_bytes()
    end = data.rindex(b">>\nstartxref")
    return data[:end] + b" " + extra + (b"\n>>" if close else b"\n") + data[end + 2:]


@pytest.mark.parametrize("extra", TRICKS + [b"/Info << /Title (t) >>"])
@pytest.mark.parametrize("close", [True, False])
def test_an_encrypted_files_trailer_keeps_its_encryption(extra, close):
    want = _kordune.extract_text(encrypted(b""), "user")
    assert "Secret text" in want
    assert _kordune.extract_text(encrypted(extra, close), "user") == want
    assert _kordune.extract_text(with_update(encrypted(b""), extra), "user") == want


def test_an_encryption_that_cannot_be_set_up_is_an_error():
    data = (ENCRYPTED / "rc4-40-r2.pdf").read_bytes()
    at = data.index(b"8 0 obj\n<<") + 10
    with pytest.raises(ValueError, match="^Failed to parse PDF: encryption error: .*object 8"):
        _kordune.extract_text(data[:at] + b" 1" + data[at:], "user")


def revision(n, trailer_tail):
    """Revision n of a scanned file: its own catalog, page and words, and its trailer."""
    first = 10 * n
    objects = [
        (first, b"<< /Type /Catalog /Pages %d 0 R >>" % (first + 1)),
        (first + 1, b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % (first + 2)),
        (first + 2, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R"
                    b" /Resources << /Font << /F1 %d 0 R >> >> >>" % (first + 1, first + 3, first + 4)),
        (first + 3, stream(text_content(["revision %d" % n]))),
        (first + 4, FONT),
    ]
    body = b"".join(b"%d 0 obj\n%s\nendobj\n" % o for o in objects)
    return body + b"trailer\n<< /Size %d /Root %d 0 R %s\n%%%%EOF\n" % (first + 5, first, trailer_tail)


# Strings that never close: every trailer after one is still read, and the newest one wins.
BREAKS = {
    "unclosed string": b"/Producer (a \\\\( b >>",
    "binary /ID": b"/ID [(\x8a\x01(\x02) (\x03\x04)] >>",
}


@pytest.mark.parametrize("brk", sorted(BREAKS))
@pytest.mark.parametrize("count", [2, 3])
@pytest.mark.parametrize("newest_breaks", [False, True])
def test_a_trailer_that_breaks_off_hides_no_later_one(brk, count, newest_breaks):
    tails = [BREAKS[brk]] * (count - 1) + [BREAKS[brk] if newest_breaks else b">>"]
    data = b"%PDF-1.4\n" + b"".join(revision(n, t) for n, t in enumerate(tails, 1))
    data += b"startxref\n999999\n%%EOF\n"
    assert _kordune.extract_text(data) == expected_text([["revision %d" % count]])


@pytest.mark.parametrize("shows_keyword", [b"/Producer (trailer maker)", b"% trailer written by hand\n"])
def test_a_later_trailer_that_shows_the_keyword_is_read_whole(shows_keyword):
    """After a trailer that breaks off, the newest one holds the word in a string or a comment
    ahead of its /Root: it is still read to its own end."""
    data = revision(1, BREAKS["unclosed string"]) + revision(2, b">>") + revision(3, b">>")
    data = data.replace(b"<< /Size 35 /Root 30 0 R", b"<< /Size 35 " + shows_keyword + b" /Root 30 0 R")
    assert shows_keyword in data
    data = b"%PDF-1.4\n" + data + b"startxref\n999999\n%%EOF\n"
    assert _kordune.extract_text(data) == expected_text([["revision 3"]])
