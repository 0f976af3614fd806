"""Object headers padded with blanks or split by comments, and streams that lost their
"endstream": extract_text reads every page's words, with the cross-reference table and without
it (the file is then scanned)."""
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
