"""Pieces the work test's files are written from: a one-page document and cross-reference data."""
import re

FONT = b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"
HELLO = b"BT /F1 12 Tf 72 700 Td (Hello world) Tj ET"


def stream(data, length=None, entries=b""):
    """A stream object's body; `length` replaces the right "/Length N" entry (b"" leaves it out)."""
    length = b"/Length %d" % len(data) if length is None else length
    return b"<<" + length + entries + b">>stream\n" + data + b"\nendstream"


def page(contents=4, resources=b"/Resources<</Font<</F1 5 0 R>>>>"):
    return b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents %d 0 R%s>>" % (
        contents, resources)


def hello_objects(**changes):
    """Objects 1 to 5 of a one-page document saying Hello world: catalog, page tree, page,
    content, font. Keyword arguments `o1` ... `o5` replace a body."""
    bodies = {1: b"<</Type/Catalog/Pages 2 0 R>>", 2: b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
              3: page(), 4: stream(HELLO), 5: FONT}
    for key, body in changes.items():
        bodies[int(key[1:])] = body
    return bodies


def plain_header(number):
    return b"%d 0 obj\n" % number


def write_objects(out, bodies, offsets, header=plain_header):
    """Appends header(N) + body + "endobj" for each N: body of `bodies` (a dict or pairs),
    recording where each starts."""
    for number, body in bodies.items() if isinstance(bodies, dict) else bodies:
        offsets[number] = len(out)
        out += header(number) + body + b"\nendobj\n"
    return out


def hello_document(version=b"1.4", **changes):
    """The one-page document's objects after a header: (bytes so far, offsets)."""
    offsets = {}
    out = write_objects(bytearray(b"%PDF-" + version + b"\n"), hello_objects(**changes), offsets)
    return out, offsets


def table(offsets, size=None, extra_rows=()):
    """A cross-reference table of objects 0 to size-1 (free where `offsets` has none), then
    `extra_rows` in-use entries at the given offsets for the numbers after them."""
    size = size or max(offsets) + 1
    rows = [b"0000000000 65535 f \n"]
    rows += [b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 00001 f \n"
             for n in range(1, size)]
    rows += [b"%010d 00000 n \n" % at for at in extra_rows]
    return b"xref\n0 %d\n" % len(rows) + b"".join(rows)


def sound_end(out, offsets, trailer=b"/Root 1 0 R"):
    """A right table of `offsets`, its trailer and startxref."""
    at, size = len(out), max(offsets) + 1
    return bytes(out + table(offsets) + b"trailer\n<</Size %d%s>>\nstartxref\n%d\n%%%%EOF\n" % (
        size, trailer, at))


def broken_end(out, trailer=b"/Root 1 0 R"):
    """A trailer and a startxref that leads nowhere: the file is opened by scanning it."""
    return bytes(out + b"trailer\n<<%s>>\nstartxref\n999999999\n%%%%EOF\n" % trailer)


HEADER = re.compile(rb"(?<![0-9])([0-9]{1,9}) ([0-9]{1,5}) obj")


def headers_in(data):
    """Where each object number's last "N G obj" header starts."""
    return {int(m.group(1)): m.start() for m in HEADER.finditer(data)}


def repeat_to(size, unit):
    """`unit` (a function of its index) repeated until `size` bytes are written."""
    out, i = bytearray(), 0
    while len(out) < size:
        out += unit(i)
        i += 1
    return bytes(out)
