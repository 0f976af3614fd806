"""Files where one failed or repeated lookup could be paid once per structure.

  lengthcands   scanned; one stream whose data show "7 0 obj" many times, then many streams
                whose /Length is 7 0 R
  encryptsect   many table sections chained by /Prev, each trailer naming /Encrypt 7 0 R and
                each listing object 7 where no header stands
  sharedmember  scanned; an object stream whose members all give offset 0, where one array of
                many numbers stands; the catalog names no page tree, so every object is looked at
  xrefstm-encrypt  many cross-reference streams chained by /Prev, each naming /Encrypt 7 0 R and
                listing object 7 where no header stands
  xrefstm-length   the same chain, each stream's /Length 7 0 R
  xrefstm-roots    the same chain, each naming its own /Root that it lists where no header
                stands (the catalog is found by scanning)
"""
from pdf_pieces import broken_end, hello_document, repeat_to, stream

NOWHERE = 1  # inside "%PDF-": no object header starts there


def lengthcands(size):
    out, _ = hello_document()
    out += b"7 0 obj 3 endobj\n6 0 obj" + stream(b"7 0 obj\n" * (size // 16)) + b" endobj\n"
    target = len(out) + size // 2
    out += repeat_to(target - len(out), lambda i: b"%d 0 obj<</Length 7 0 R>>stream\nabc\n"
                     b"endstream endobj\n" % (100 + i))
    return broken_end(out)


def encryptsect(size):
    out, _ = hello_document()
    end, prev = len(out) + size, b""
    while len(out) < end:
        at = len(out)
        out += b"xref\n7 1\n%010d 00000 n \ntrailer\n<</Size 9/Root 1 0 R/Encrypt 7 0 R%s>>\n" % (
            NOWHERE, prev)
        prev = b"/Prev %d" % at
    return bytes(out + b"startxref\n%s\n%%%%EOF\n" % prev[6:])


def sharedmember(size):
    count, numbers = max(1, size // 16), size // 4
    head = b"".join(b"%d 0 " % (100 + k) for k in range(count))
    data = head + b"[" + b"1 " * numbers + b"]"
    out = bytearray(b"%PDF-1.5\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n")
    out += b"10 0 obj" + stream(data, entries=b"/Type/ObjStm/N %d/First %d" % (count, len(head)))
    return broken_end(out + b" endobj\n")


def xref_rows(offsets, failing):
    """Rows of a cross-reference stream (W [1 4 2]) for objects 0 to 7 then `failing`, each of
    those at NOWHERE."""
    def row(kind, at, gen):
        return bytes([kind]) + at.to_bytes(4, "big") + gen.to_bytes(2, "big")
    rows = [row(0, 0, 0xFFFF)]
    rows += [row(1, offsets[n], 0) if n in offsets else row(0, 0, 1) for n in range(1, 7)]
    rows += [row(1, NOWHERE, 0) for _ in range(1 + len(failing))]
    return b"".join(rows)


def xref_stream_chain(entries):
    """`entries(k)` gives section k's dictionary entries (its /Root, /Encrypt, /Length ...) and
    the objects past 7 it lists at NOWHERE."""
    def make(size):
        out, offsets = hello_document(b"1.5")
        end, prev, k = len(out) + size, b"", 0
        while len(out) < end:
            dict_entries, failing = entries(k)
            index = b"/Index[0 8" + b"".join(b" %d 1" % n for n in failing) + b"]"
            rows = xref_rows(offsets, failing)
            length = b"" if b"/Length" in dict_entries else b"/Length %d" % len(rows)
            at = len(out)
            out += (b"%d 0 obj<</Type/XRef/W[1 4 2]/Size %d%s%s%s%s>>stream\n" % (
                100 + k, max([8, *failing]) + 1, index, dict_entries, length, prev)
                + rows + b"\nendstream\nendobj\n")
            prev, k = b"/Prev %d" % at, k + 1
        return bytes(out + b"startxref\n%s\n%%%%EOF\n" % prev[6:])
    return make


SHAPES = {
    "lengthcands": lengthcands, "encryptsect": encryptsect, "sharedmember": sharedmember,
    "xrefstm-encrypt": xref_stream_chain(lambda k: (b"/Root 1 0 R/Encrypt 7 0 R", [])),
    "xrefstm-length": xref_stream_chain(lambda k: (b"/Root 1 0 R/Length 7 0 R", [])),
    "xrefstm-roots": xref_stream_chain(lambda k: (b"/Root %d 0 R" % (1000 + k), [1000 + k])),
}
