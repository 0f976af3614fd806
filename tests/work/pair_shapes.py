"""Files where two kinds of structure repeat together, under four kinds of cross-reference data.

A reader can be linear in each kind of structure alone and still pay one kind times the other
(every stream reading one shared /Length object, every "trailer" walking every entry). Each
file is the one-page Hello world document, then element A's part, then element B's part, each
about `size` bytes, then a tail:
  table   a right table of every object header in the file
  void    that table with more entries, pointing into the longest stretch without a header, and
          a /Root that names no object
  scan    a startxref that leads nowhere: the file is scanned for its objects
  noroot  the scan, and a trailer without /Root: the file is searched for a catalog
Two elements that are each one large piece are not paired.
"""
from pdf_pieces import hello_document, headers_in, repeat_to, stream, table


def units(text):
    """An element made of `text` repeated; {i} is a new object number each time."""
    def make(size, base):
        return repeat_to(size, lambda i: text.replace(b"{i}", b"%d" % (base + i)))
    return "many", make


def piece(opening, fill, closing):
    """An element that is one piece: `fill` repeated between `opening` and `closing`."""
    return "one", lambda size, base: opening + fill * max(1, size // len(fill)) + closing


def object_streams(length=None):
    """Object streams of one member each, the stream's /Length right or `length`."""
    def unit(base):
        def one(i):
            head = b"%d 0 " % (base + 2 * i + 1)
            data = head + b"<</A 1>>"
            return (b"%d 0 obj" % (base + 2 * i)
                    + stream(data, length or b"/Length %d" % len(data),
                             b"/Type/ObjStm/N 1/First %d" % len(head)) + b" endobj\n")
        return one
    return "many", lambda size, base: repeat_to(size, unit(base))


def members_at_one_position(size, base):
    """One object stream whose members all give offset 0, where a string opens and never closes."""
    count = max(1, size // 16)
    head = b"".join(b"%d 0 " % (base + 1 + k) for k in range(count))
    data = head + b"(" + b"x" * len(head)
    return (b"%d 0 obj" % base + stream(data, entries=b"/Type/ObjStm/N %d/First %d" % (
        count, len(head))) + b" endobj\n")


ELEMENTS = {
    "trailer": units(b"trailer<</Size 1>>\n"),
    "startxref": units(b"startxref\n0\n%%EOF\n"),
    "eof": units(b"%%EOF\n"),
    "header": units(b"%PDF-1.4\n"),
    "xref-kw": units(b"xref\n"),
    "endobj": units(b"endobj\n"),
    "endstream": units(b"endstream\n"),
    "objects": units(b"{i} 0 obj<</A 1>>endobj\n"),
    "same-number": units(b"7 0 obj<</A 1>>endobj\n"),
    "ref-chain": units(b"{i} 0 obj[{i} 0 R 1 0 R]endobj\n"),
    "streams": units(b"{i} 0 obj<</Length 3>>stream\nabc\nendstream endobj\n"),
    "streams-9": units(b"{i} 0 obj<</Length 9 0 R>>stream\nabc\nendstream endobj\n"),
    "streams-noend": units(b"{i} 0 obj<</Length 3>>stream\nabc\nendobj\n"),
    "catalogs": units(b"{i} 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"),
    "pages": units(b"{i} 0 obj<</Type/Page/Parent 2 0 R/Contents 4 0 R>>endobj\n"),
    "xref-streams": units(b"{i} 0 obj<</Type/XRef/Size 1/W[1 1 1]/Length 0>>stream\n\n"
                          b"endstream endobj\n"),
    "objstms": object_streams(),
    "objstms-9": object_streams(b"/Length 9 0 R"),
    "long-9": piece(b"9 0 obj(", b"x", b")endobj\n"),
    "long-9-open": piece(b"9 0 obj(", b"x", b"\n"),
    "array-9": piece(b"9 0 obj[", b"1 ", b"]endobj\n"),
    "dict-open": piece(b"9 0 obj<<", b"/K 1 ", b"\n"),
    "comment": piece(b"%", b"x", b"\n"),
    "stream-big": piece(b"9 0 obj<</Length 0>>stream\n", b"0 0 obj ", b"\nendstream endobj\n"),
    "members-one-pos": ("one", members_at_one_position),
}

TAILS = ("table", "void", "scan", "noroot")


def with_tail(body, tail, size):
    """`body` ended by `tail` (see the module's docstring)."""
    if tail in ("scan", "noroot"):
        root = b"/Root 1 0 R" if tail == "scan" else b""
        return bytes(body + b"trailer<<" + root + b">>\nstartxref\n0\n%%EOF\n")
    heads = headers_in(bytes(body))
    extra = []
    root = b"/Root 1 0 R"
    if tail == "void":
        starts = sorted(set(heads.values())) + [len(body)]
        gap_from, gap_to = max(zip(starts, starts[1:]), key=lambda gap: gap[1] - gap[0])
        entries = max(len(heads), size // 20)
        step = max(1, (gap_to - gap_from - 2) // entries)
        extra = [gap_from + 1 + k * step for k in range(entries)]
        root = b"/Root 99999999 0 R"
    rows = table(heads, extra_rows=extra)
    count = max(heads) + 1 + len(extra)
    return bytes(body + rows + b"trailer<</Size %d%s>>\nstartxref\n%d\n%%%%EOF\n" % (
        count, root, len(body)))


def pair_file(first, second, tail, size):
    body, _ = hello_document()
    base = 100
    for name in (first, second):
        part = ELEMENTS[name][1](size, base) + b"\n"
        body += part
        base = max([base, *headers_in(part)]) + 100
    return with_tail(body, tail, size)


def shapes():
    """{name: maker(size)} for every pair under every tail."""
    out = {}
    for first, (kind_a, _) in ELEMENTS.items():
        for second, (kind_b, _) in ELEMENTS.items():
            if kind_a == kind_b == "one":
                continue
            for tail in TAILS:
                out[f"{first}+{second}+{tail}"] = (
                    lambda size, a=first, b=second, t=tail: pair_file(a, b, t, size))
    return out
