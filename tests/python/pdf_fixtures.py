"""Small PDFs for the document, page and stream tests, written from object bodies."""
import zlib


def make_pdf(objects, trailer=b"/Root 1 0 R", xref=True, header=b"%PDF-1.7\n"):
    """A PDF holding `objects` ({number: body bytes}) with a classic cross-reference table.

    `trailer` is the inside of the trailer dictionary (/Size is added). With `xref` false the
    file has no table and its startxref points nowhere, so it opens only by scanning. `header`
    is what comes before the first object (the binary comment line most writers add, say).
    """
    out = bytearray(header)
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    size = max(objects) + 1
    start = len(out)
    if xref:
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            if number in offsets:
                out += b"%010d 00000 n \n" % offsets[number]
            else:
                out += b"0000000000 00000 f \n"
        out += b"trailer\n<< /Size %d %s >>\n" % (size, trailer)
    else:
        out += b"trailer\n<< /Size %d %s >>\n" % (size, trailer)
        start = 999999
    out += b"startxref\n%d\n%%%%EOF\n" % start
    return bytes(out)


def stream(body, entries=b""):
    """A stream object body with its /Length."""
    return b"<< /Length %d %s >>\nstream\n%s\nendstream" % (len(body), entries, body)


def flate_stream(body, entries=b""):
    return stream(zlib.compress(body), b"/Filter /FlateDecode " + entries)


def pages_pdf(page_entries, pages_entries=b"/MediaBox [0 0 612 792]", catalog=b"",
              extra=None, count=None):
    """A catalog (1), a page tree root (2) and one page object per item of `page_entries`
    (3, 4, ...), each page dictionary holding the given entries; `extra` adds objects."""
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(len(page_entries)))
    count = len(page_entries) if count is None else count
    count_entry = b"" if count is False else b"/Count %d" % count
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R %s >>" % catalog,
        2: b"<< /Type /Pages /Kids [%s] %s %s >>" % (kids, count_entry, pages_entries),
    }
    for i, entries in enumerate(page_entries):
        objects[3 + i] = b"<< /Type /Page /Parent 2 0 R %s >>" % entries
    objects.update(extra or {})
    return make_pdf(objects)


def make_objstm_pdf(direct, members, trailer=b"/Root 1 0 R", objstm_entries=b""):
    """A PDF ending in a cross-reference stream: `direct` ({number: body}) stored as they are,
    `members` in one object stream written after them. `objstm_entries` go into the object
    stream's dictionary after its /N and /First (a key given again replaces them)."""
    out = bytearray(b"%PDF-1.7\n")
    entries = {}
    for number in sorted(direct):
        entries[number] = (1, len(out), 0)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, direct[number])
    objstm = max([*direct, *members]) + 1
    header, body = b"", b""
    for index, number in enumerate(sorted(members)):
        header += b"%d %d " % (number, len(body))
        body += members[number] + b" "
        entries[number] = (2, objstm, index)
    entries[objstm] = (1, len(out), 0)
    out += b"%d 0 obj\n%s\nendobj\n" % (objstm, stream(
        header + body, b"/Type /ObjStm /N %d /First %d %s" % (len(members), len(header), objstm_entries)))
    xref = objstm + 1
    entries[xref] = (1, len(out), 0)
    size = xref + 1
    data = b"".join(bytes([kind]) + field.to_bytes(4, "big") + index.to_bytes(2, "big")
                    for kind, field, index in (entries.get(n, (0, 0, 0)) for n in range(size)))
    out += b"%d 0 obj\n%s\nendobj\n" % (xref, stream(
        data, b"/Type /XRef /Size %d /W [1 4 2] %s" % (size, trailer)))
    out += b"startxref\n%d\n%%%%EOF\n" % entries[xref][1]
    return bytes(out)
