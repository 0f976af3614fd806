"""Host documents that hold attached PDFs in their streams, written with or without the table
that describes them: the fixtures of test_held_files.py.

A host's pages show "Leaf k", a guest's "Guest k". A host is written as (number, bytes) parts in
file order; an attachment is inserted after one of them, either by a writer that kept the table
right, or after the fact ("stale": the table does not list it and every offset after it, the
startxref too, is off by its size). "zeroed" writes startxref 0: the reader must find the table.
"untabled" leaves the table and the trailer out, as a file cut at its end: the reader must scan."""
import zlib

HEAD = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
EMBEDDED = b" /Type /EmbeddedFile"
VOUCHED = EMBEDDED + b" /Subtype /application#2Fpdf"
FLATE = b" /Filter /FlateDecode"


def obj(number, body):
    return b"%d 0 obj\n%s\nendobj\n" % (number, body)


def stream(number, data, entries=b"", off=0):
    """A stream object whose /Length is len(data) + off; off None: no /Length."""
    length = b"" if off is None else b" /Length %d" % (len(data) + off)
    return obj(number, b"<<%s%s >>\nstream\n%s\nendstream" % (entries, length, data))


def pages(words):
    """The parts of a document whose k-th page (from 1) shows words[k-1]: catalog 1, page tree
    2, font 3, page k at 2k+2 and its content at 2k+3."""
    kids = b" ".join(b"%d 0 R" % (2 * k + 2) for k in range(1, len(words) + 1))
    parts = [(1, obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")),
             (2, obj(2, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(words)))),
             (3, obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"))]
    for k, word in enumerate(words, 1):
        parts.append((2 * k + 2, obj(2 * k + 2, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
                                                b" /Resources << /Font << /F1 3 0 R >> >>"
                                                b" /Contents %d 0 R >>" % (2 * k + 3))))
        parts.append((2 * k + 3, stream(2 * k + 3, b"BT /F1 12 Tf 72 700 Td (%s) Tj ET" % word.encode())))
    return parts


def write(parts, zeroed=False):
    """The parts, a table and a trailer; a part numbered None was inserted after the fact."""
    out, offsets, late = bytearray(HEAD), {}, 0
    for number, chunk in parts:
        if number is None:
            late += len(chunk)
        else:
            offsets[number] = len(out) - late
        out += chunk
    size, table = max(offsets) + 1, len(out) - late
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    out += b"".join(b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 65535 f \n"
                    for n in range(1, size))
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, 0 if zeroed else table)
    return bytes(out)


def leaves(count):
    return ["Leaf %d" % k for k in range(1, count + 1)]


def document(words, inserts=(), mode="sound", replace=None):
    """A host showing `words` with `inserts` ((after number, number, bytes), each put after
    that part); mode: sound, zeroed, stale or untabled."""
    parts = [(n, (replace or {}).get(n, chunk)) for n, chunk in pages(words)]
    for after, number, chunk in inserts:
        at = 1 + next(i for i, (n, _) in enumerate(parts) if n == after)
        parts.insert(at, (None if mode == "stale" else number, chunk))
    pdf = write(parts, zeroed=mode == "zeroed")
    return pdf[:pdf.rindex(b"xref")] if mode == "untabled" else pdf


def guest(words=("Guest 1", "Guest 2")):
    return document(list(words))


def cut(pdf):
    """The file cut inside its table: no trailer, no tail."""
    return pdf[:pdf.index(b"xref") + 60]


def without_eof(pdf):
    return pdf[:pdf.rindex(b"%%EOF")]


def packed(pdf):
    return zlib.compress(pdf)
