"""Damage that must cost no more than the file: headers with blanks or comments between their
parts, streams whose "endstream" is misspelt or lost, trailers holding keywords in comments and
strings. Each file holds N pages of text.

  padded        right table; every header "N 0", 100 blanks, "obj"
  padded-scan   the same, scanned
  commented     right table; every header "N 0 %c", a line end, "obj"
  commented-scan the same, scanned
  endstrem      scanned; every third content stream ends in "endstrem"
  lostend       scanned; before every other page, a stream with a /Length past its end and no
                "endstream"
  trailernotes  a chain of updates by /Prev, each trailer holding a comment and a string that
                show a trailer dictionary and a cross-reference table
  strayend      scanned; every other content stream ends in "ENDSTREAM" before its "endobj",
                and the others have a /Length too long and a stray "endstream" in their data
  openwhole     scanned; a stream that lost its "endstream" and "endobj" before every page,
                each page's content followed by a stray "endstream" on a line of its own
  streamlined   scanned; before every page, an object without "endobj" whose line begins
                "streamlined", and content streams whose /Length is wrong
  nestedtrailer scanned; "trailer << (" repeated, then the ")" that close the strings
  indata        scanned; content streams whose /Length is short, their data showing a header in a
                string, a header line after "% endobj", and "endstream endobj" in a string
  heldfiles     scanned; before every page, a PDF held in a stream whose /Length is wrong
  heldopen      scanned; before every page, a stream whose /Length is wrong holding a PDF that
                lost its "%%EOF"
  commentends   scanned; one stream whose /Length is wrong, its one line of data a comment that
                repeats "endstream endobj"
  pdftext       scanned; content streams whose /Length is 3 too long showing "%PDF-1.k", each
                followed by a copy of the font written before
  eoftext       scanned; the same, every other stream showing "%%EOF endstream" instead
  endob         scanned; content streams whose /Length is 7 too short and whose "endobj" lost
                its last letter
  cutheld       scanned; after the pages, streams whose /Length is short holding a cut PDF: a
                header and an object, no tail
  vouchedopen   scanned; streams vouched for as PDF files whose /Length is short, then as many
                cut PDFs as cutheld
  nestedheld    scanned; one stream whose data hold headers nested in each other, each opening
                an object and a stream
  vouchedfilter scanned; compressed streams vouched for as PDF files whose /Length is too long,
                each followed by an uncompressed PDF that ends without its "%%EOF"
  ownsections   "startxref 0"; a chain of updates by /Prev, each with its own table, found by
                what they are
  shiftedruns   the pages' objects each followed by a comment inserted after the fact: every
                entry of the table is off by a shift of its own run, startxref too
  lengthafter   scanned; after the pages, streams whose /Length names the object right after
                them (the length written after its stream), each one's data showing a copy of
                the one before's length object with a value that lands inside them
  cutxref       scanned; after the pages, streams holding a PDF 1.5 file cut inside its
                cross-reference stream, whose /Length is too long
"""
import zlib

from pdf_pieces import (FONT, broken_end, hello_document, page, plain_header, sound_end, stream,
                        table, write_objects)

NOTE = (b" % was: trailer << /Size 6 >>\n/Note (see trailer << /Size 6 >> and\nxref\n0 1\n"
        b"0000000000 65535 f \n)")
METADATA = b"<</Length 999>>stream\n<x:xmpmeta>metadata</x:xmpmeta>\n"


def text_pages(count):
    """(number, body) of a catalog, a page tree and `count` pages with their contents."""
    kids = b" ".join(b"%d 0 R" % (10 + 2 * k) for k in range(count))
    objects = [(1, b"<</Type/Catalog/Pages 2 0 R>>"),
               (2, b"<</Type/Pages/Kids[%s]/Count %d>>" % (kids, count)), (5, FONT)]
    for k in range(count):
        objects.append((10 + 2 * k, page(11 + 2 * k)))
        objects.append((11 + 2 * k, stream(b"BT /F1 12 Tf 72 700 Td (page %d words) Tj ET" % k)))
    return objects


def document(objects, header=plain_header, sound=True):
    """`objects` under `header(number)`, with a right table or (not `sound`) a startxref that
    leads nowhere."""
    offsets = {}
    out = write_objects(bytearray(b"%PDF-1.4\n"), objects, offsets, header)
    return sound_end(out, offsets) if sound else broken_end(out)


def pages_for(size):
    return max(2, size // 250)


def padded(sound):
    def make(size):
        return document(text_pages(pages_for(size)), lambda n: b"%d 0" % n + b" " * 100 + b"obj\n",
                        sound)
    return make


def commented(sound):
    def make(size):
        return document(text_pages(pages_for(size)), lambda n: b"%d 0 %%c\nobj\n" % n, sound)
    return make


def endstrem(size):
    parts = document(text_pages(pages_for(size)), sound=False).split(b"\nendstream")
    return b"".join(part + (b"\nendstrem" if k % 3 == 0 else b"\nendstream")
                    for k, part in enumerate(parts[:-1])) + parts[-1]


def lostend(size):
    objects = []
    for number, body in text_pages(pages_for(size) // 2):
        if number >= 10 and number % 2 == 0:
            objects.append((1000 + number, METADATA))
        objects.append((number, body))
    data = document(objects, sound=False)
    return data.replace(METADATA + b"\nendobj\n", METADATA)


def trailernotes(size):
    offsets = {}
    out = write_objects(bytearray(b"%PDF-1.4\n"), text_pages(1), offsets)
    count = max(offsets) + 1
    prev, end = None, len(out) + size
    while len(out) < end:
        at = len(out)
        out += table(offsets) if prev is None else b"xref\n0 0\n"
        link = b"" if prev is None else b"/Prev %d" % prev
        out += b"trailer\n<</Size %d/Root 1 0 R%s%s>>\n" % (count, link, NOTE)
        prev = at
    return bytes(out + b"startxref\n%d\n%%%%EOF\n" % prev)


def strayend(size):
    objects = []
    for number, body in text_pages(pages_for(size)):
        if number >= 11 and number % 2 == 1:
            data = b"BT /F1 12 Tf 72 700 Td (page %d words) Tj ET" % number
            if number % 4 == 1:
                body = b"<</Length %d>>stream\n" % len(data) + data + b"\nENDSTREAM"
            else:
                data += b" qQendstream% the rest"
                body = stream(data, b"/Length %d" % (len(data) + 5))
        objects.append((number, body))
    return document(objects, sound=False)


def before_every_page(size, unended, content):
    """Scanned; before every page an object `unended` whose "endobj" is gone, each page's
    content stream `content(number, body)`."""
    objects = []
    for number, body in text_pages(pages_for(size) // 2):
        if number >= 10 and number % 2 == 0:
            objects.append((1000 + number, unended))
        if number >= 11 and number % 2 == 1:
            body = content(number, body)
        objects.append((number, body))
    return document(objects, sound=False).replace(unended + b"\nendobj\n", unended + b"\n")


def openwhole(size):
    return before_every_page(size, b"<</Length 999>>stream\nlost data",
                             lambda number, body: body + b"\nendobj\nendstream")


def streamlined(size):
    return before_every_page(
        size, b"<</Title (notes) /Kind } >>\nstreamlined edition",
        lambda number, body: stream(b"BT /F1 12 Tf 72 700 Td (page %d words) Tj ET" % number,
                                    b"/Length 5"))


def nestedtrailer(size):
    out, _ = hello_document()
    count = size // 13
    return bytes(out + b"trailer << (" * count + b")" * count + b"\ntrailer\n<</Root 1 0 R>>\n")


def indata(size):
    def content(number, body):
        data = (b"BT /F1 12 Tf 72 700 Td (c\n99 0 obj\n) Tj ET\n%% endobj\n%d 0 obj << >> endobj\n"
                b"BT (endstream endobj) Tj ET\nBT /F1 12 Tf 72 600 Td (page %d words) Tj ET"
                % (number + 5000, number))
        return stream(data, b"/Length %d" % (len(data) - 9))
    return before_every_page(size, b"<</Kind /Filler>>", content)


GUEST = (b"%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
         b"2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
         b"3 0 obj <</Type/Page/Parent 2 0 R/Contents 4 0 R>> endobj\n"
         b"4 0 obj <</Length 9>>stream\nBT ET q Q\nendstream\nendobj\n"
         b"trailer <</Root 1 0 R>>\n")


def heldfiles(size):
    return before_every_page(size, b"<</Type/EmbeddedFile/Length 7>>stream\n" + GUEST +
                             b"%%EOF\nendstream", lambda number, body: body)


def heldopen(size):
    return before_every_page(size, b"<</Type/EmbeddedFile/Length 7>>stream\n" + GUEST +
                             b"endstream", lambda number, body: body)


def commentends(size):
    out, _ = hello_document()
    words = b"% " + b"endstream endobj " * (size // 17)
    return bytes(out + b"9 0 obj <</Length 3>>stream\n" + words + b"\nendstream\nendobj\n")


def shown_words(size, shows):
    """Scanned; content streams whose /Length is 3 too long, the k-th showing shows(k), each
    followed by another copy of the font."""
    objects = text_pages(1)
    for k in range(max(1, size // 110)):
        data = b"BT /F1 12 Tf 72 700 Td (" + shows(k) + b") Tj ET"
        objects += [(100 + k, stream(data, b"/Length %d" % (len(data) + 3))), (5, FONT)]
    return document(objects, sound=False)


def pdftext(size):
    return shown_words(size, lambda k: b"%%PDF-1.%d" % (k % 8))


def eoftext(size):
    return shown_words(size, lambda k: b"%%PDF-1.%d" % (k % 8) if k % 2 else b"%%EOF endstream")


def endob(size):
    objects = []
    for number, body in text_pages(pages_for(size)):
        if number >= 11 and number % 2 == 1:
            data = b"BT /F1 12 Tf 72 700 Td (page %d words) Tj ET" % number
            body = stream(data, b"/Length %d" % (len(data) - 7))
        objects.append((number, body))
    return document(objects, sound=False).replace(b"endstream\nendobj", b"endstream\nendob")


CUT_PDF = b"%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxyz"
VOUCHED = b"/Type/EmbeddedFile/Subtype/application#2Fpdf"


def after_pages(size, unit_size, streams):
    """Scanned; a few pages, then the objects 1000, 1001, ... that `streams(count)` gives."""
    objects = text_pages(2)
    count = max(1, size // unit_size)
    objects += [(1000 + k, body) for k, body in enumerate(streams(count))]
    return document(objects, sound=False)


def cut_held(count):
    return [stream(CUT_PDF, b"/Length 10") for _ in range(count)]


def cutheld(size):
    return after_pages(size, 70, cut_held)


def vouchedopen(size):
    return after_pages(size, 160, lambda count: [stream(b"x" * 20, b"/Length 9", VOUCHED)
                                                 for _ in range(count)] + cut_held(count))


def nestedheld(size):
    def one(count):
        data = b"".join(b"%%PDF-1.4\n%d 0 obj\n<< /Length 3 >>\nstream\n" % (k + 1)
                        for k in range(count))
        return [stream(data + b"(z)", b"/Length 3")]
    return after_pages(size, 40, one)


EMPTY_PDF = (b"%PDF-1.4\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n2 0 obj\n"
             b"<</Type/Pages/Kids[]/Count 0>>\nendobj\ntrailer\n<</Root 1 0 R>>\nstartxref\n9\n")


def vouchedfilter(size):
    packed = zlib.compress(EMPTY_PDF)
    return after_pages(size, 450, lambda count: [
        body for _ in range(count)
        for body in (stream(packed, b"/Length %d" % (len(packed) + 3), VOUCHED + b"/Filter/FlateDecode"),
                     stream(EMPTY_PDF, None, VOUCHED))])


def ownsections(size):
    """Updates that each redefine object 3, their tables chained by /Prev, "startxref 0"."""
    out, offsets = hello_document()
    out = bytearray(out)
    prev = len(out)
    out += table(offsets) + b"trailer\n<</Size 6/Root 1 0 R>>\n"
    while len(out) < size:
        at = len(out)
        out += b"3 0 obj\n" + page() + b"\nendobj\n"
        section = len(out)
        out += b"xref\n3 1\n%010d 00000 n \ntrailer\n<</Size 6/Root 1 0 R/Prev %d>>\n" % (at, prev)
        prev = section
    return bytes(out + b"startxref\n0\n%%EOF\n")


def length_after(count):
    bodies = []
    for k in range(count):
        data = b"BT (%d) Tj ET\n%d 0 obj\n6\nendobj\nendstream\n(more)" % (k, 1000 + 2 * k - 1)
        bodies += [stream(data, b"/Length %d 0 R" % (1000 + 2 * k + 1)), b"%d" % len(data)]
    return bodies


def lengthafter(size):
    return after_pages(size, 120, length_after)


CUT_XREF_PDF = (b"%PDF-1.5\n1 0 obj\n<< /Length 4 >>\nstream\nabcd\nendstream\nendobj\n"
                b"2 0 obj\n<< /Type /XRef /Size 3 /W [1 1 1] /Length 9 >>\nstream\n\x01\x09")


def cutxref(size):
    return after_pages(size, 150, lambda count: [stream(CUT_XREF_PDF, b"/Length 200")
                                                 for _ in range(count)])


def shiftedruns(size):
    """A table written before comments were inserted after every other page's content."""
    objects = text_pages(pages_for(size))
    offsets, out, late = {}, bytearray(b"%PDF-1.4\n"), 0
    for k, (number, body) in enumerate(objects):
        offsets[number] = len(out) - late
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        if k % 4 == 3:
            note = b"%% inserted %d\n" % k
            out += note
            late += len(note)
    at = len(out) - late
    return bytes(out + table(offsets) + b"trailer\n<</Size %d/Root 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (
        max(offsets) + 1, at))


SHAPES = {"padded": padded(True), "padded-scan": padded(False), "commented": commented(True),
          "commented-scan": commented(False), "endstrem": endstrem, "lostend": lostend,
          "trailernotes": trailernotes, "strayend": strayend, "openwhole": openwhole,
          "streamlined": streamlined, "nestedtrailer": nestedtrailer, "indata": indata,
          "heldfiles": heldfiles, "heldopen": heldopen, "commentends": commentends,
          "pdftext": pdftext, "eoftext": eoftext, "endob": endob}
# Held files, read at a larger size: each costs a few instructions beside the many of its stream,
# so that work that grows as the square of their count shows only once they are many.
HELD_SHAPES = {"cutheld": cutheld, "vouchedopen": vouchedopen, "nestedheld": nestedheld,
               "vouchedfilter": vouchedfilter, "ownsections": ownsections,
               "shiftedruns": shiftedruns, "lengthafter": lengthafter, "cutxref": cutxref}
