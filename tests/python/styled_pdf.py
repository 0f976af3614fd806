"""PDFs in the layouts real writers do not give us: object headers after "endobj " on the same
line or indented, CR or CR LF line ends, content on one line or many, an incremental update,
object streams with an uncompressed cross-reference stream. Everything is uncompressed, so the
same arguments give the same bytes everywhere."""

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def content(lines, eol, one_line):
    """A page's content showing `lines` at the top of the page."""
    ops = [b"BT", b"/F1 12 Tf", b"14 TL", b"72 720 Td"]
    ops += [b"(%s) Tj T*" % line.encode("latin-1") for line in lines]
    ops.append(b"ET")
    return (b" " if one_line else eol).join(ops)


def stream_body(data, eol, entries=b""):
    return b"<< /Length %d%s >>%sstream%s%s%sendstream" % (len(data), entries, eol, eol, data, eol)


class Layout:
    """Where object headers stand ("own": a line of their own, "after": after "endobj " on the
    same line, "indent": a line of their own after one space) and the line end."""

    def __init__(self, headers="own", eol=b"\n"):
        self.headers, self.eol = headers, eol

    def objects(self, out, objects):
        """Appends `objects` ({number: body}, in order) to `out`; their offsets."""
        offsets = {}
        for number, body in objects.items():
            if self.headers == "after" and out.endswith(b"endobj" + self.eol):
                del out[-len(self.eol):]
                out += b" "
            elif self.headers == "indent":
                out += b" "
            offsets[number] = len(out)
            out += b"%d 0 obj%s%s%sendobj%s" % (number, self.eol, body, self.eol, self.eol)
        return offsets

    def table(self, out, offsets, trailer, whole=True):
        """A classic cross-reference section for `offsets` (from object 0 when `whole`, else
        one subsection per run of numbers) and its trailer; startxref after it."""
        start, eol = len(out), self.eol
        entry_end = b"\r\n" if eol == b"\r\n" else b" " + eol
        out += b"xref" + eol
        if whole:
            offsets = {0: None, **{n: offsets.get(n) for n in range(1, max(offsets) + 1)}}
        numbers = sorted(offsets)
        for i, number in enumerate(numbers):
            if i == 0 or numbers[i - 1] != number - 1:
                run = next((j for j in range(i, len(numbers)) if j + 1 == len(numbers) or numbers[j + 1] != numbers[j] + 1))
                out += b"%d %d%s" % (number, run - i + 1, eol)
            if offsets[number] is None:
                out += b"0000000000 65535 f" + entry_end
            else:
                out += b"%010d 00000 n%s" % (offsets[number], entry_end)
        out += b"trailer%s<< %s >>%sstartxref%s%d%s%%%%EOF%s" % (eol, trailer, eol, eol, start, eol, eol)


def page_objects(pages, first, layout, one_line):
    """Catalog, page tree, font, then each page and its content, numbered from `first`."""
    n_font = first + 2
    kids = b" ".join(b"%d 0 R" % (first + 3 + 2 * i) for i in range(len(pages)))
    objects = {first: b"<< /Type /Catalog /Pages %d 0 R >>" % (first + 1),
               first + 1: b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages)),
               n_font: FONT}
    for i, lines in enumerate(pages):
        page, data = first + 3 + 2 * i, content(lines, layout.eol, one_line)
        objects[page] = (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources "
                         b"<< /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>" % (first + 1, n_font, page + 1))
        objects[page + 1] = stream_body(data, layout.eol)
    return objects


def write_pdf(pages, layout=None, one_line=False, first=1):
    """A document of `pages` (lists of lines) with a classic cross-reference table."""
    layout = layout or Layout()
    out = bytearray(b"%PDF-1.4" + layout.eol + b"%\xe2\xe3\xcf\xd3" + layout.eol)
    offsets = layout.objects(out, page_objects(pages, first, layout, one_line))
    layout.table(out, offsets, b"/Size %d /Root %d 0 R" % (max(offsets) + 1, first))
    return bytes(out)


def write_updated_pdf(pages, revised, layout=None, one_line=False):
    """`pages` written once, then an incremental update giving page 1 (0-based) the lines
    `revised` in a new content stream and a new copy of the page."""
    layout = layout or Layout()
    out = bytearray(write_pdf(pages, layout, one_line))
    first_table = out.rindex(b"startxref")
    previous = int(out[first_table + 9:].split()[0])
    size = 4 + 2 * len(pages)
    page = page_objects(pages, 1, layout, one_line)[6]
    update = {size: stream_body(content(revised, layout.eol, one_line), layout.eol),
              6: page.replace(b"/Contents 7 0 R", b"/Contents %d 0 R" % size)}
    offsets = layout.objects(out, update)
    layout.table(out, offsets, b"/Size %d /Root 1 0 R /Prev %d" % (size + 1, previous), whole=False)
    return bytes(out)


def write_object_stream_pdf(pages, eol=b"\n"):
    """Catalog, page tree, font and pages in one object stream; the contents stored directly;
    an uncompressed cross-reference stream."""
    layout = Layout("own", eol)
    objects = page_objects(pages, 1, layout, one_line=False)
    packed = {n: body for n, body in objects.items() if b"stream" not in body}
    direct = {n: body for n, body in objects.items() if n not in packed}
    out = bytearray(b"%PDF-1.5" + eol + b"%\xe2\xe3\xcf\xd3" + eol)
    entries = {n: (1, offset, 0) for n, offset in layout.objects(out, direct).items()}
    header, body = b"", b""
    for index, number in enumerate(packed):
        header += b"%d %d " % (number, len(body))
        body += packed[number] + eol
        entries[number] = (2, 100, index)
    entries.update({n: (1, offset, 0) for n, offset in layout.objects(out, {100: stream_body(
        header + body, eol, b" /Type /ObjStm /N %d /First %d" % (len(packed), len(header)))}).items()})
    xref = 101
    entries[xref] = (1, len(out), 0)
    data = b"".join(bytes([kind]) + field.to_bytes(4, "big") + index.to_bytes(2, "big")
                    for kind, field, index in (entries.get(n, (0, 0, 0)) for n in range(xref + 1)))
    start = len(out)
    layout.objects(out, {xref: stream_body(data, eol, b" /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R" % (xref + 1))})
    out += b"startxref%s%d%s%%%%EOF%s" % (eol, start, eol, eol)
    return bytes(out)
