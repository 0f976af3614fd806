"""Files that send the reader looking for the rest of an object, a dictionary or the document.

Keywords of recovery repeated over the rest of the file, each opening a dictionary that never
closes (the file has no startxref, so it is scanned):
  open-trailer  "trailer<</A("                   candidates for the trailer
  open-xref     "9 0 obj<</Type/XRef/A("         cross-reference stream dictionaries
  open-objstm   "9 0 obj<</Type/ObjStm/A("       object streams, indexed because the page's
                                                 /Resources names a missing object
  open-catalog  "9 0 obj<</Type/Catalog/A("      the search for a catalog: the trailer has no /Root
Reads that run past their object:
  noend         right table; N pages whose content streams have a right /Length but no
                "endstream"
  sameoffset    right table; N kids whose entries all give one offset, where a string opens
                and never closes
  failshared    right table; N pages sharing one /Resources whose dictionary never closes
  objstmheads   scanned; N /ObjStm headers without "endstream", then a long run of blanks
  chain         N table sections chained by /Prev, each trailer holding a string that closes
                only at the end of the file
"""
from pdf_pieces import FONT, hello_document, page, repeat_to, sound_end, write_objects


def open_keyword(keyword, resources=None, root=b"/Root 1 0 R"):
    def make(size):
        changes = {"o3": page(resources=resources)} if resources else {}
        out, _ = hello_document(**changes)
        out += b"trailer<<" + root + b">>\n"
        return bytes(out + repeat_to(size, lambda i: keyword))
    return make


def noend(size):
    count = max(2, size // 1000)
    content = [b"BT /F1 12 Tf 72 700 Td (Page %d) Tj ET\n" % k + b"0 0 m 1 1 l S\n" * 40
               for k in range(count)]
    bodies = {1: b"<</Type/Catalog/Pages 2 0 R>>",
              2: b"<</Type/Pages/Kids[%s]/Count %d>>" % (
                  b" ".join(b"%d 0 R" % (10 + 2 * k) for k in range(count)), count),
              5: FONT}
    for k, data in enumerate(content):
        bodies[10 + 2 * k] = page(11 + 2 * k)
        end = b"\nendstream" if k == count - 1 else b""
        bodies[11 + 2 * k] = b"<</Length %d>>stream\n" % len(data) + data + end
    offsets = {}
    return sound_end(write_objects(bytearray(b"%PDF-1.7\n"), bodies, offsets), offsets)


def sameoffset(size):
    count = size // 30
    kids = b" ".join(b"%d 0 R" % (3 + k) for k in range(count))
    bodies = {1: b"<</Type/Catalog/Pages 2 0 R>>",
              2: b"<</Type/Pages/Kids[%s]/Count %d>>" % (kids, count)}
    offsets = {}
    out = write_objects(bytearray(b"%PDF-1.7\n"), bodies, offsets)
    shared = len(out)
    out += b"3 0 obj\n(" + b"x" * (size // 2) + b"\n"
    offsets.update({3 + k: shared for k in range(count)})
    return sound_end(out, offsets)


def failshared(size):
    count = max(2, size // 200)
    kids = b" ".join(b"%d 0 R" % (10 + k) for k in range(count))
    bodies = {1: b"<</Type/Catalog/Pages 2 0 R>>",
              2: b"<</Type/Pages/Kids[%s]/Count %d>>" % (kids, count),
              4: b"<</Length 30>>stream\nBT /F1 12 Tf (x) Tj ET        \nendstream"}
    for k in range(count):
        bodies[10 + k] = page(4, b"/Resources 3 0 R")
    offsets = {}
    out = write_objects(bytearray(b"%PDF-1.7\n"), bodies, offsets)
    offsets[3] = len(out)
    out += b"3 0 obj\n<</Font (" + b"x" * (size // 2) + b"\n"
    return sound_end(out, offsets)


def objstmheads(size):
    out = bytearray(b"%PDF-1.7\n")
    out += repeat_to(size // 2,
                     lambda i: b"%d 0 obj\n<</Type/ObjStm/N 1/First 4>>\nstream\n" % (i + 1))
    out += b"1 0 " + b" " * (size // 2)
    return bytes(out + b"\ntrailer\n<</Root 1 0 R>>\nstartxref\n999999\n%%EOF\n")


def chain(size):
    head = (b"%PDF-1.7\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
            b"2 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\n")
    unit = len(b"xref\n0 0\ntrailer\n<</Root 1 0 R/Prev %010d/A (" % 0)
    count = max(2, size // (unit + 3))
    body = bytearray(head)
    for k in range(count):
        prev = len(head) + (k + 1) * unit if k + 1 < count else 0
        body += b"xref\n0 0\ntrailer\n<</Root 1 0 R/Prev %010d/A (" % prev
    body += b")>>" * count
    return bytes(body + b"\nstartxref\n%d\n%%%%EOF\n" % len(head))


SHAPES = {
    "open-trailer": open_keyword(b"trailer<</A("),
    "open-xref": open_keyword(b"9 0 obj<</Type/XRef/A("),
    "open-objstm": open_keyword(b"9 0 obj<</Type/ObjStm/A(", resources=b"/Resources 99 0 R"),
    "open-catalog": open_keyword(b"9 0 obj<</Type/Catalog/A(", root=b""),
    "noend": noend, "sameoffset": sameoffset, "failshared": failshared,
    "objstmheads": objstmheads, "chain": chain,
}
