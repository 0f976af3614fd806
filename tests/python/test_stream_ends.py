"""Where a stream whose /Length is wrong ends, after one or two ordinary edits near its end: every
page keeps its own words, read with the cross-reference table and without it (scanned), and a
PDF held in a stream stays data."""
import zlib

import pytest

import _kordune

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
PAGE = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        b"/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>")


def leaf(k):
    return b"BT /F1 12 Tf 72 700 Td (Leaf %d) Tj ET" % k


def obj(number, body, tail=b"\nendobj\n"):
    return b"%d 0 obj\n" % number + body + tail


def stream(number, data, length=None, tail=b"\nendstream\nendobj\n", entries=b""):
    length = len(data) if length is None else length
    return obj(number, b"<< /Length %d%s >>\nstream\n" % (length, entries) + data, tail)


def leaves(n, contents=None, extra=()):
    """(number, bytes) of an n-page document: catalog 1, pages 2, font 3, page k at 4+2k and its
    content at 5+2k; `contents` replaces the bytes of the k-th content object."""
    contents = contents or {}
    kids = b" ".join(b"%d 0 R" % (4 + 2 * k) for k in range(n))
    objects = [(1, obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")),
               (2, obj(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n))),
               (3, obj(3, FONT))]
    for k in range(n):
        objects.append((4 + 2 * k, obj(4 + 2 * k, PAGE % (5 + 2 * k))))
        objects.append((5 + 2 * k, contents.get(k) or stream(5 + 2 * k, leaf(k + 1))))
    return objects + list(extra)


def assemble(objects, scanned=False, head=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"):
    """The objects in order, a table of where each starts, and a startxref that leads to it (or
    to nothing, when `scanned`)."""
    out, offsets = bytearray(head), {}
    for number, chunk in objects:
        if number is not None:
            offsets[number] = len(out)
        out += chunk
    table, size = len(out), max(offsets) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, 0 if scanned else table)
    return bytes(out)


def page_words(pdf):
    pages = _kordune.extract_text(pdf).split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return [" ".join(p.split()) for p in pages]


def leaf_pages(n):
    return [f"Leaf {k}" for k in range(1, n + 1)]


def page2(tail, delta):
    """Four leaves; page 2's content has a /Length off by `delta` and ends in `tail`."""
    return {1: stream(7, leaf(2), len(leaf(2)) + delta, tail=tail)}


def objstm_after_damaged_endobj():
    """Five leaves whose catalog, page tree, font and pages sit in an object stream right after
    page 2's content, whose /Length is 7 short and whose "endobj" lost its last letter."""
    objects = dict(leaves(5, page2(b"\nendstream\nendob\n", -7)))
    packed = [1, 2, 3, 4, 6, 8, 10, 12]
    bodies = [objects[n].split(b" 0 obj\n", 1)[1].rsplit(b"\nendobj", 1)[0] for n in packed]
    offsets, blob = [], b""
    for body in bodies:
        offsets.append(len(blob))
        blob += body + b"\n"
    index = b" ".join(b"%d %d" % pair for pair in zip(packed, offsets)) + b"\n"
    objstm = stream(30, index + blob, entries=b" /Type /ObjStm /N %d /First %d" % (
        len(packed), len(index)))
    out = b"%PDF-1.5\n" + objects[7] + objstm
    out += b"".join(objects[n] for n in (5, 9, 11, 13))
    return out + b"startxref\n0\n%%EOF\n"


def content_stream_after():
    """Five leaves; page 2's content, 7 too long and its "endobj" damaged, is followed by page
    3's content."""
    objects = dict(leaves(5, page2(b"\nendstream\nendob\n", 7)))
    order = [1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11, 12, 13]
    return assemble([(n, objects[n]) for n in order], True)


def shown_pdf_header_then_eof():
    """Six leaves; page 2 shows "(%PDF-1.4)" and its /Length is 5 too long, page 5 shows
    "(%%EOF endstream)"."""
    two = leaf(2) + b" T* (%PDF-1.4) Tj"
    five = leaf(5) + b" T* (%%EOF endstream) Tj"
    return assemble(leaves(6, {1: stream(7, two, len(two) + 5), 4: stream(13, five)}), True)


def update_showing_pdf_header():
    """An update adds a content stream that shows "%PDF-1.7" (its /Length 3 too long) and a new
    copy of page 1 that draws it."""
    first = leaves(1, {0: stream(5, b"BT /F1 12 Tf 72 700 Td (Old text) Tj ET")})
    out = assemble(first, True)
    new = b"BT /F1 12 Tf 72 700 Td (New text, saved as %PDF-1.7) Tj ET"
    out += stream(20, new, len(new) + 3) + obj(4, PAGE % 20)
    return out + b"trailer\n<< /Size 21 /Root 1 0 R >>\nstartxref\n999999\n%%EOF\n"


def crlf_transfer(separator, indent):
    """Four leaves on lines of their own; each header after "endobj" + `separator`, indented by
    `indent`; then every LF made CR LF, so that every offset and /Length is wrong."""
    lines = b"BT\n/F1 12 Tf\n72 700 Td\n(Leaf %d) Tj\nET"
    tail = b"\nendstream\nendobj" + separator
    objects = leaves(4, {k: stream(5 + 2 * k, lines % (k + 1), tail=tail) for k in range(4)})
    joined = [(n, indent + chunk.rstrip(b"\n") + separator) for n, chunk in objects]
    return assemble(joined).replace(b"\n", b"\r\n")


def guest(words_list):
    """A PDF of its own, numbered as the hosts are, its pages showing `words_list`."""
    shown = b"BT /F1 12 Tf 72 700 Td (%s) Tj ET"
    objects = leaves(len(words_list),
                     {k: stream(5 + 2 * k, shown % w) for k, w in enumerate(words_list)})
    return assemble(objects)


def attached(number, data, length=None, tail=b"\nendstream\nendobj\n"):
    return (number, stream(number, data, length, tail, b" /Type /EmbeddedFile"))


def guest_length_on_its_header():
    inner = guest([b"Guest 1", b"Guest 2"])
    return assemble(leaves(5, extra=[attached(50, inner, inner.index(b"1 0 obj"))]), True)


def comment_showing_header():
    objects = leaves(4)
    objects.insert(6, (None, b"% 5 0 obj << >> endobj\n"))
    return assemble(objects, True)


def attachment_endstream_misspelt():
    """An attached PDF whose own "endstream" is misspelt, the host's pages right after it."""
    inner = guest([b"Guest 1"])
    held = attached(50, inner, len(inner) - 9, b"\nendstrea \nendobj\n")
    return assemble([held] + leaves(3), True)


def attachments_one_in_another():
    """An attached PDF whose /Length stops at its own first header, holding another attached
    PDF in a stream of its own."""
    inner = assemble(leaves(1, extra=[attached(60, guest([b"Inner"]))]))
    inner = inner.replace(b"Leaf 1", b"Outer")
    return assemble([attached(50, inner, inner.index(b"1 0 obj"))] + leaves(3), True)


def attachment_lost_eof_before_font_program():
    """An attached PDF that lost its "%%EOF", its /Length right, before a stream whose data (a
    font program, uncompressed) end in "%%EOF"."""
    inner = guest([b"Guest 1"])
    inner = inner[:inner.rindex(b"%%EOF")]
    program = b"%!PS-AdobeFont-1.0\n/FontName /X def\nend\n%%EOF"
    return assemble([attached(50, inner)] + leaves(3, extra=[(60, stream(60, program))]), True)


def guest_with(edit, delta):
    """Three leaves, then an attached PDF edited by `edit`, its /Length off by `delta`: objects
    of the guest taken for the host's would replace them."""
    inner = edit(guest([b"Guest 1", b"Guest 2"]))
    return assemble(leaves(3, extra=[attached(50, inner, len(inner) + delta)]), True)


def last_keywords_glued():
    """Four leaves whose last content's /Length is halved and whose "endstream", "endobj" and
    "xref" lost the line ends between them."""
    data = leaf(4)
    objects = leaves(4, {3: stream(11, data, len(data) // 2, tail=b"\nendstreamendobj")})
    return assemble(objects, True)


def lost_keywords_before_indented_page():
    """Indented headers; page 2's content lost most of "endstream" and of "endobj"."""
    objects = leaves(3, page2(b"\nen\nendob\n", 0))
    return assemble([(n, b" " + chunk) for n, chunk in objects], True)


def glued_to_comment(comment):
    """Four leaves; the line end after `comment`, a line of its own before page 1's content,
    lost."""
    objects = leaves(4)
    at = [n for n, _ in objects].index(5)
    objects[at] = (5, comment + objects[at][1])
    return assemble(objects, True)


CASES = {
    "wrong length, damaged endobj, table": (
        lambda: assemble(leaves(4, page2(b"\nendstream\nendob\n", -7))), leaf_pages(4)),
    "wrong length, junk for endobj": (
        lambda: assemble(leaves(4, page2(b"\nendstream\nxx\n", -7)), True), leaf_pages(4)),
    "wrong length, damaged endobj, object stream after": (
        objstm_after_damaged_endobj, leaf_pages(5)),
    "too long, damaged endobj, content stream after": (content_stream_after, leaf_pages(5)),
    "end glued to the next header": (
        lambda: assemble(leaves(4, page2(b"\nendstream\nend", 7)), True), leaf_pages(4)),
    "endobj glued to the next header": (
        lambda: assemble(leaves(4, page2(b"\nend\nendobj", 7)), True), leaf_pages(4)),
    "a PDF header and an end shown as text": (
        shown_pdf_header_then_eof,
        ["Leaf 1", "Leaf 2%PDF-1.4", "Leaf 3", "Leaf 4", "Leaf 5%%EOF endstream", "Leaf 6"]),
    "an update showing a PDF header": (update_showing_pdf_header, ["New text, saved as %PDF-1.7"]),
    "headers after endobj on one line, CR LF": (lambda: crlf_transfer(b" ", b""), leaf_pages(4)),
    "indented headers, CR LF": (lambda: crlf_transfer(b"\n", b" "), leaf_pages(4)),
    "a PDF held with its /Length on its own header": (guest_length_on_its_header, leaf_pages(5)),
    "a header shown in a comment line": (comment_showing_header, leaf_pages(4)),
    "a PDF held, its endstream misspelt": (attachment_endstream_misspelt, leaf_pages(3)),
    "a PDF held in a PDF held": (attachments_one_in_another, leaf_pages(3)),
    "a PDF held that lost its end, then a font program": (
        attachment_lost_eof_before_font_program, leaf_pages(3)),
    "a PDF held whose page shows a trailer": (
        lambda: guest_with(lambda g: g.replace(
            b"(Guest 1) Tj ET", b"(Guest 1) Tj ET\ntrailer << /Root 1 0 R >>"), -9),
        leaf_pages(3)),
    "a PDF held whose startxref was cut": (
        lambda: guest_with(lambda g: g.replace(b"startxref", b"star"), 3), leaf_pages(3)),
    "a PDF held that lost its startxref and trailer keywords": (
        lambda: guest_with(
            lambda g: g.replace(b"startxref\n", b"st").replace(b"trailer", b"tr"), 3),
        leaf_pages(3)),
    "endstream, endobj and xref glued": (last_keywords_glued, leaf_pages(4)),
    "endstream glued to a misspelt endobj, the length short": (
        lambda: assemble(leaves(4, page2(b"\nendstreamenwobj\n", -9)), True), leaf_pages(4)),
    "keywords lost before an indented page": (lost_keywords_before_indented_page, leaf_pages(3)),
    "a header glued to %%EOF": (lambda: glued_to_comment(b"%%EOF"), leaf_pages(4)),
    "a header glued to what is left of %%EOF": (lambda: glued_to_comment(b"%%"), leaf_pages(4)),
}


@pytest.mark.parametrize("name", sorted(CASES))
def test_every_page_keeps_its_own_words(name):
    make, expected = CASES[name]
    assert page_words(make()) == expected


@pytest.mark.parametrize("keyword_line", [b"str\n", b"strxam\n", b"\n"])
@pytest.mark.parametrize("scanned", [False, True])
def test_a_stream_whose_keyword_was_damaged_keeps_its_data(keyword_line, scanned):
    data = leaf(2)
    damaged = obj(7, b"<< /Length %d >>\n" % len(data) + keyword_line + data + b"\nendstream")
    assert page_words(assemble(leaves(3, {1: damaged}), scanned)) == leaf_pages(3)


@pytest.mark.parametrize("scanned", [False, True])
def test_a_page_dictionary_with_a_length_opens_no_data(scanned):
    # A page holds no data, whatever a damage wrote after its dictionary: "sendstream" ends in
    # "endstream", but the page stays a page and keeps its content.
    objects = leaves(3)
    objects[5] = (6, obj(6, PAGE[:-2] % 7 + b"/Length 3 >>\nsendstream junk\nen{dstream"))
    pdf = assemble(objects, scanned)
    assert _kordune.PDFDocument(pdf).page_count() == 3
    assert page_words(pdf) == leaf_pages(3)


@pytest.mark.parametrize("scanned", [False, True])
def test_a_percent_sign_in_binary_data_starts_no_comment(scanned):
    # The data of a filtered stream hold any byte; a "%" among them before "endstream".
    packed = zlib.compress(leaf(2))
    data = packed + b"\x95%Y:"
    content = obj(7, b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % (len(data) - 20) +
                  data + b"endstream\nendobj\n", b"")
    assert page_words(assemble(leaves(3, {1: content}), scanned)) == leaf_pages(3)
