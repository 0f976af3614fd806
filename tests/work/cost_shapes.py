"""Files whose reading could cost one structure times another: N of one thing, each of which
could make the reader go over all the others or over one long value.

  lengthref     scanned; N streams whose /Length is 9 0 R, object 9 a string that never closes
  trailerwalk   N "trailer" keywords, then a table of N entries pointing into one comment, and a
                /Root that names no object
  failedlen     right table; N object streams whose /Length is 9 0 R, object 9 a string that
                never closes; the page's /Resources names a missing object, so the object
                streams are indexed
  blanks        scanned; N streams whose direct /Length reaches into one long run of blanks
  xrefchain     N cross-reference streams, each /Prev naming the next, none with /Length or
                "endstream"
  redefined     N update sections, each giving object 5 a new offset; no trailer names /Root
  sharedmember  scanned, no /Root: an object stream of N members that all give one offset, where
                a string opens and never closes
  headerblanks  right table; /Kids lists N objects whose entries give one offset, where "7"
                stands before a long run of blanks
"""
from pdf_pieces import (FONT, broken_end, hello_document, page, repeat_to, sound_end, stream,
                        table)


def lengthref(size):
    out, _ = hello_document()
    out += repeat_to(size // 2, lambda i: b"%d 0 obj<</Length 9 0 R>>stream\nabc\nendstream\n"
                     b"endobj\n" % (10 + i))
    out += b"9 0 obj\n(" + b"x" * (size // 2) + b"\n"
    return broken_end(out)


def trailerwalk(size):
    count = size // 40
    out, _ = hello_document()
    out += b"trailer<</Size 1>>\n" * count
    comment = len(out)
    out += b"%" + b"x" * count + b"\n"
    at = len(out)
    out += table({}, 1, [comment + 1 + k for k in range(count)])
    return bytes(out + b"trailer\n<</Size %d/Root 999 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (
        count + 1, at))


def failedlen(size):
    out, offsets = hello_document(o3=page(resources=b"/Resources 6 0 R"))
    offsets[9] = len(out)
    out += b"9 0 obj\n(never closed "
    out += repeat_to(size, lambda i: b"%d 0 obj <</Type/ObjStm/N 1/First 4/Length 9 0 R>>stream\n"
                     b"%d 0 \nendstream endobj\n" % (100 + i, 5000 + i))
    return sound_end(out, offsets)


def blanks(size):
    count = size // 120
    out, _ = hello_document()
    heads = [b"%d 0 obj <</Length " % (100 + k) for k in range(count)]
    rest = b">>stream\nxx\nendstream endobj\n"
    # Every /Length is written with 8 digits, so the start of the blanks is known beforehand.
    blank_from = len(out) + sum(len(h) + 8 + len(rest) for h in heads) + 10
    for head in heads:
        data_at = len(out) + len(head) + 8 + len(b">>stream\n")
        out += head + b"%08d" % (blank_from - data_at) + rest
    out += b" " * (blank_from - len(out) + size // 2)
    return broken_end(out + b"\n")


def xrefchain(size):
    out, offsets = hello_document(b"1.5")
    rows = b"\x00\x00\x00\x00\x00\xff\xff" + b"".join(
        b"\x01" + offsets[n].to_bytes(4, "big") + b"\x00\x00" for n in range(1, 6))

    def section(k, prev):
        link = b"/Prev %010d" % prev if prev is not None else b" " * 16
        return (b"%d 0 obj <</Type/XRef/W[1 4 2]/Size 6/Root 1 0 R%s>>stream\n" % (100 + k, link)
                + rows + b"\nendobj\n")
    first, unit = len(out), len(section(0, 0))
    count = max(2, size // unit)
    for k in range(count):
        out += section(k, first + (k + 1) * unit if k + 1 < count else None)
    return bytes(out + b"startxref\n%d\n%%%%EOF\n" % first)


def redefined(size):
    out, offsets = hello_document()
    prev = len(out)
    out += table(offsets) + b"trailer\n<</Size 6>>\n"
    while len(out) < size:
        at = len(out)
        out += b"5 0 obj\n" + FONT + b"\nendobj\n"
        section = len(out)
        out += b"xref\n5 1\n%010d 00000 n \ntrailer\n<</Size 6/Prev %d>>\n" % (at, prev)
        prev = section
    return bytes(out + b"startxref\n%d\n%%%%EOF\n" % prev)


def sharedmember(size):
    out, _ = hello_document()
    count = max(1, size // 16)
    head = b"".join(b"%d 0 " % (100 + k) for k in range(count))
    data = head + b"(" + b"x" * len(head)
    out += b"10 0 obj " + stream(data, entries=b"/Type/ObjStm/N %d/First %d" % (count, len(head)))
    out += b"\nendobj\n"
    return broken_end(out, b"/Size 11")


def headerblanks(size):
    count = size // 16
    kids = b"".join(b"%d 0 R " % (10 + k) for k in range(count))
    out, offsets = hello_document(o2=b"<</Type/Pages/Kids[3 0 R " + kids + b"]/Count 1>>")
    shared = len(out)
    out += b"7 " + b" " * (count * 8) + b"\n"
    offsets.update({10 + k: shared for k in range(count)})
    return sound_end(out, offsets)


SHAPES = {"lengthref": lengthref, "trailerwalk": trailerwalk, "failedlen": failedlen,
          "blanks": blanks, "xrefchain": xrefchain, "redefined": redefined,
          "sharedmember": sharedmember, "headerblanks": headerblanks}
