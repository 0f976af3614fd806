"""Object headers padded with blanks or split by comments, and streams that lost their
"endstream": extract_text reads every page's words, with the cross-reference table and without
it (the file is then scanned)."""
import zlib

import pytest

import _kordune

FONT = b"/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"


def content(words):
    return b"BT /F1 12 Tf 72 700 Td (%s) Tj ET" % words


def stream(data, length=None):
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(data) if length is None else length, data)


def pages(words_list):
    """Catalog 1, page tree 2, then a page and its content for each item, from 3 on."""
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(len(words_list)))
    objects = [(1, b"<< /Type /Catalog /Pages 2 0 R >>"),
               (2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(words_list)))]
    for i, words in enumerate(words_list):
        page = 3 + 2 * i
        objects.append((page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                              b"/Contents %d 0 R %s >>" % (page + 1, FONT)))
        objects.append((page + 1, stream(content(words))))
    return objects


def write(objects, table=True, header=lambda n: b"%d 0 obj\n" % n):
    out, offsets = bytearray(b"%PDF-1.4\n"), {}
    for number, body in objects:
        offsets[number] = len(out)
        out += header(number) + body + b"\nendobj\n"
    size = max(offsets) + 1
    if not table:
        return bytes(out + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n999999\n%%%%EOF\n" % size)
    start = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    out += b"".join(b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 00001 f \n"
                    for n in range(1, size))
    return bytes(out + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, start))


def words(pdf):
    return " ".join(_kordune.extract_text(pdf).split())


HEADERS = {
    "padded": lambda n: b"%d 0" % n + b" " * 100 + b"obj\n",
    "padded long": lambda n: b"%d" % n + b" " * 20000 + b"0 obj\n",
    "comment": lambda n: b"%d 0 %%c\nobj\n" % n,
    "comments": lambda n: b"%d %%a\r\n0%%b\n%%c\robj\n" % n,
}


@pytest.mark.parametrize("name", sorted(HEADERS))
@pytest.mark.parametrize("table", [True, False])
def test_issue70_headers_with_white_space_between_their_parts(name, table):
    pdf = write(pages([b"page one words", b"page two words"]), table, HEADERS[name])
    assert words(pdf) == "page one words page two words"


def test_issue70_one_padded_header_keeps_its_page():
    pdf = write(pages([b"page one words", b"page two words"]),
                header=lambda n: b"%d 0" % n + (b" " * 100 if n == 6 else b" ") + b"obj\n")
    assert words(pdf) == "page one words page two words"


def test_issue70_misspelt_endstream_swallows_no_page():
    pdf = write(pages([b"first page words", b"second page words", b"third page words"]), table=False)
    pdf = pdf.replace(b"\nendstream", b"\nendstrem", 1)
    assert words(pdf) == "first page words second page words third page words"


def test_issue70_stream_without_endstream_hides_no_page():
    objects = pages([b"Hello world"])
    objects.insert(2, (6, b"<< /Length 99 >>\nstream\n<x:xmpmeta>metadata</x:xmpmeta>"))
    pdf = write(objects, table=False).replace(b"</x:xmpmeta>\nendobj", b"</x:xmpmeta>\n", 1)
    assert words(pdf) == "Hello world"


def flate_stream(data, before_keyword=b"", keyword_line=b"stream\n"):
    packed = zlib.compress(data)
    return (b"<< /Length %d /Filter /FlateDecode >>" % len(packed) + before_keyword + keyword_line
            + packed + b"\nendstream")


# Page one's "endstream" is misspelt, so its stream stays open while the scan reads on; a later
# "endstream" that is not page one's must not end it and swallow the pages after it.
STRAY_ENDSTREAMS = {
    "in a later object's string": (
        lambda objects: objects.append((20, b"<< /Title (t) /Subject (the endstream keyword) >>")), 0),
    "in a later object's comment": (
        lambda objects: objects.append((20, b"<< /Title (t) >> % endstream\n")), 0),
    # The last content stream lost its "<<": its own keywords still pair with each other.
    "after a stream whose dictionary is broken": (
        lambda objects: objects.__setitem__(-1, (objects[-1][0], objects[-1][1][3:])), 1),
    "after a comment before the stream keyword": (
        lambda objects: objects.__setitem__(-1, (objects[-1][0], flate_stream(
            content(b"page 3 words"), b"\n% compressed\n"))), 0),
}


@pytest.mark.parametrize("name", sorted(STRAY_ENDSTREAMS))
def test_an_endstream_elsewhere_ends_no_open_stream(name):
    texts = [b"page %d words" % i for i in range(4)]
    objects = pages(texts)
    objects[-1] = (objects[-1][0], flate_stream(content(texts[-1])))
    change, lost = STRAY_ENDSTREAMS[name]
    change(objects)
    pdf = write(objects, table=False).replace(b"\nendstream", b"\nendstrem", 1)
    assert words(pdf) == " ".join(t.decode() for t in texts[:len(texts) - lost])


# A stream whose /Length is wrong ends at its own "endstream", even one that follows the data
# with no line end, and whatever headers its data show.
@pytest.mark.parametrize("shape", ["glued", "header in the data"])
def test_a_stream_with_a_wrong_length_ends_at_its_own_endstream(shape):
    objects = pages([b"page one words", b"page two words"])
    data = content(b"page one words")
    if shape == "glued":
        objects[3] = (objects[3][0], b"<< /Length 12 >>\nstream\n" + data + b"endstream")
        objects.append((20, b"<< /Title (How a stream ends: endstream) >>"))
    else:
        # Page two's data show a header of page one's content, which must stay page one's.
        data = content(b"page two words").replace(b"BT ", b"BT\n% 4 0 obj<<>>stream\n", 1)
        objects[5] = (objects[5][0], stream(data, length=12))
    assert words(write(objects, table=False)) == "page one words page two words"


# The keyword line as writers put it: comments and blanks before "stream", blanks between it and
# its line end.
KEYWORD_LINES = {
    "comment before": (b"\n% note\n", b"stream\n"),
    "comment on the dictionary's line": (b" % note\r\n", b"stream\r\n"),
    "blank before the line end": (b"", b"stream \r\n"),
    "blanks before a line feed": (b"\n", b"stream\t \n"),
    "blank before a carriage return": (b"", b"stream \r"),
}


@pytest.mark.parametrize("name", sorted(KEYWORD_LINES))
@pytest.mark.parametrize("table", [True, False])
def test_the_stream_keyword_line(name, table):
    objects = pages([b"page one words", b"page two words"])
    before, line = KEYWORD_LINES[name]
    objects[3] = (objects[3][0], flate_stream(content(b"page one words"), before, line))
    assert words(write(objects, table)) == "page one words page two words"


# A /Length that stops on a "%" of the data is wrong: what follows it is data, not a comment
# before "endstream".
@pytest.mark.parametrize("table", [True, False])
def test_a_length_that_stops_on_a_percent_sign_is_wrong(table):
    data = content(b"Total: all words") + b" 0 -20 Td (second line, 50% done) Tj ET"
    objects = pages([b"x"])
    objects[3] = (objects[3][0], stream(data, length=data.index(b"%")))
    assert words(write(objects, table)) == "Total: all words second line, 50% done"
