"""Files where many referrers name one target: every key the reader follows, named by many
sections, pages, fonts, streams or members, each target of every kind (target_pieces.KINDS:
sound, failing, big, a chain of bare references, reached through many offsets). Reading such a
file must follow each target once, not once per referrer.

KEYS is the table: each key the document and interpreter layers follow, with the ways a file
names a target by it. NOT_FOLLOWED names every other name the code spells out, with why it
needs no shapes; `unlisted_names` finds a name in the code that is in neither (a key added to
the code without its shapes), and the work test fails on it.
"""
import os
import re

from pdf_pieces import FONT, HELLO, stream, table
from target_pieces import (BOX, CATALOG, CID_FONT, CONTENT, DOC_ID, FORM, INFO, KINDS, PAGES,
                           RESOURCES, TOUNICODE_DATA, Builder, Target, big_tounicode, deflated,
                           encrypt_dict, encrypted_content, truetype_program)


def page(key=None, value=None, contents=b"4 0 R", resources=RESOURCES):
    entries = {b"Parent": b"2 0 R", b"MediaBox": BOX, b"Contents": contents,
               b"Resources": resources}
    if key is not None:
        entries[key] = value
    return b"<</Type/Page" + b"".join(b"/" + k + b" " + v for k, v in entries.items()) + b">>"


def pages_of(b, count, make):
    """`count` pages (make(k) gives page k's dictionary), the page tree listing them."""
    kids = [b.add(make(k)) for k in range(count)]
    b.tree(kids)


def page_count(size):
    return max(2, size // 512)


# ---- Referrers: each style writes `count` referrers naming one target, then the target.

def chained_sections(b, count, entries, prev):
    """`count` empty table sections chained by /Prev after what `b` wrote, the oldest naming
    `prev`; entries(k) gives section k's own trailer entries. Ends the file."""
    out = bytearray(b.out)
    for k in range(count):
        at = len(out)
        out += b"xref\n0 0\ntrailer\n<</Size %d%s/Prev %d>>\n" % (b.size(), entries(k), prev)
        prev = at
    return bytes(out + b"startxref\n%d\n%%%%EOF\n" % prev)


def right_table(b, trailer=b"/Root 1 0 R", extra=0):
    """Appends a right table of every object written (and `extra` more entries) with its
    trailer; returns where it starts."""
    at = len(b.out)
    b.out += table(b.offsets, extra_rows=[b.offsets[5]] * extra)
    b.out += b"trailer\n<</Size %d%s>>\n" % (b.size() + extra, trailer)
    return at


def sections(key, body, first=None, trailer=b"/Root 1 0 R"):
    """Table sections chained by /Prev, each trailer naming the target by `key`; the oldest is a
    right table of every object. `first(b)` writes objects before them (object 4, say)."""
    def make(kind, size):
        b = Builder()
        if first:
            first(b)
        b.tree()
        count = max(2, size // 140)
        target = Target(b, kind, body, count, size)
        target.write()
        prev = right_table(b, trailer)
        return chained_sections(b, count, lambda k: trailer + b"/%s %s" % (key, target.name(k)),
                                prev)
    return make


def xref_stream_sections(kind, size):
    """Table sections chained by /Prev, each naming one cross-reference stream by /XRefStm: a
    right one, a large array where it should be (failing), one of many entries (big), or one of
    many entries that each section names by its own offset into a run of zeros before its
    header (offsets)."""
    b = Builder(b"1.5")
    b.tree()
    count = max(2, size // 140)
    zeros = len(b.out)
    if kind == "offsets":
        b.out += b"0" * count
    at = len(b.out)
    if kind == "failing":
        b.out += b"9 0 obj\n[" + b"1 " * (size // 2) + b"]\nendobj\n"
    else:
        rows = b"\x00\x00\x00\x00\x00\xff\xff" + b"".join(
            b"\x01" + b.offsets[n].to_bytes(4, "big") + b"\x00\x00" for n in range(1, 6))
        extra = size // 7 if kind in ("big", "offsets") else 0
        rows += b"\x01\x00\x00\x00\x01\x00\x00" * extra
        b.out += (b"9 0 obj<</Type/XRef/W[1 4 2]/Size %d/Length %d>>stream\n" % (
            6 + extra, len(rows)) + rows + b"\nendstream\nendobj\n")
    prev = right_table(b)
    # The newest section names the start of the run: an offset there takes in the whole run.
    named = (lambda k: zeros + count - 1 - k) if kind == "offsets" else (lambda k: at)
    return chained_sections(b, count, lambda k: b"/Root 1 0 R/XRefStm %d" % named(k), prev)


def prev_sections(kind, size):
    """Table sections chained by /Prev, the oldest naming a right table, a large array where a
    section should be (failing) or a table of many entries (big)."""
    b = Builder()
    b.tree()
    count = max(2, size // 140)
    if kind == "failing":
        prev = len(b.out)
        b.out += b"[" + b"1 " * (size // 2) + b"]\n"
    else:
        prev = right_table(b, extra=size // 20 if kind == "big" else 0)
    return chained_sections(b, count, lambda k: b"/Root 1 0 R", prev)


def catalogs(key, body):
    """Sections chained by /Prev, each with its own catalog, each catalog naming the target."""
    def make(kind, size):
        b = Builder()
        b.tree()
        count = max(2, size // 160)
        target = Target(b, kind, body, count, size)
        entry = (lambda k: b"/Pages " + target.name(k)) if key == b"Pages" else (
            lambda k: b"/Pages 2 0 R/" + key + b" " + target.name(k))
        roots = [b.add(b"<</Type/Catalog%s>>" % entry(k)) for k in range(count)]
        target.write()
        prev = right_table(b, b"/Root %d 0 R" % roots[0])
        return chained_sections(b, count, lambda k: b"/Root %d 0 R" % roots[k], prev)
    return make


def pages(key, body):
    """Pages whose own entry `key` names the target."""
    def make(kind, size):
        b = Builder()
        count = page_count(size)
        target = Target(b, kind, body, count, size)
        pages_of(b, count, lambda k: page(key, target.name(k)))
        target.write()
        return b.ending()
    return make


def page_nodes(body):
    """/Pages nodes under the root, each of one page, whose /Kids names the target."""
    def make(kind, size):
        b = Builder()
        count = page_count(size)
        target = Target(b, kind, body, count, size)
        nodes = [b.add(b"<</Type/Pages/Kids %s/Count 1>>" % target.name(k)) for k in range(count)]
        b.tree(nodes)
        target.write()
        return b.ending()
    return make


def resources(entry, body, content=HELLO):
    """Pages whose resources (their own dictionary) name the target: `entry` % name, beside the
    page's font; each page's content (`content`) uses it."""
    def make(kind, size):
        b = Builder(o4=stream(content))
        count = page_count(size)
        target = Target(b, kind, body, count, size)
        pages_of(b, count, lambda k: page(resources=b"<<" + entry % target.name(k) + b">>"))
        target.write()
        return b.ending()
    return make


def fonts(entry, body, font=b"/Type/Font/Subtype/TrueType/BaseFont/Helvetica", content=HELLO):
    """Pages each with its own font (`font` and `entry` % name), which names the target. Fewer
    pages than the other shapes have: the document keeps each font it builds (its widths, its
    code-to-text map), tens of kilobytes from a font dictionary of a hundred bytes."""
    def make(kind, size):
        b = Builder(o4=stream(content))
        count = max(2, size // 2048)
        target = Target(b, kind, body, count, size)
        names = [target.name(k) for k in range(count)]
        own = [b.add(b"<<" + font + entry % name + b">>") for name in names]
        pages_of(b, count, lambda k: page(resources=b"<</Font<</F1 %d 0 R>>>>" % own[k]))
        target.write()
        return b.ending()
    return make


def content_streams(entry, body, filtered=False):
    """Pages each with its own content stream, whose dictionary names the target (`entry` %
    name); with `filtered`, the data are compressed."""
    def make(kind, size):
        b = Builder()
        count = page_count(size)
        target = Target(b, kind, body, count, size)

        def content(k):
            if filtered:
                head, rest = deflated(HELLO)
                return head + entry % target.name(k) + rest
            return b"<<" + entry % target.name(k) + b">>stream\n" + HELLO + b"\nendstream"
        own = [b.add(content(k)) for k in range(count)]
        pages_of(b, count, lambda k: page(contents=b"%d 0 R" % own[k]))
        target.write()
        return b.ending()
    return make


def object_streams(entry, body):
    """A scanned file whose pages are each the one member of its own object stream, whose
    dictionary names the target (`entry` % name)."""
    def make(kind, size):
        b = Builder(b"1.5")
        count = page_count(size)
        target = Target(b, kind, body, count, size)
        kids = [b.number() for _ in range(count)]
        for k, kid in enumerate(kids):
            head = b"%010d 0 " % kid
            b.add(stream(head + page(), entries=b"/Type/ObjStm" + entry % target.name(k)))
        b.tree(kids)
        target.write()
        return b.scanned_ending()
    return make


def members(kind, size):
    """A scanned file whose catalog names no page tree, so that every object is looked at: one
    object stream of many members that all stand at one offset of its data (offsets: each its
    own offset into a run of blanks before it), where the target stands: a page (sound), a
    string that never closes, a large page, a reference into a chain."""
    b = Builder(b"1.5", o1=b"<</Type/Catalog>>")
    b.tree()
    count = page_count(size) * 4
    value = page()
    chain = []
    if kind == "failing":
        value = b"(" + b"x" * size
    elif kind == "big":
        value = page(b"Extra", b"[" + b"1 " * (size // 2) + b"]")
    elif kind == "chain":
        chain = [b.number() for _ in range(size // 8)]
        value = b"%d 0 R" % chain[0]
    numbers = [b.number() for _ in range(count)]
    blanks = count if kind == "offsets" else 0
    head = b"".join(b"%d %d " % (n, k if blanks else 0) for k, n in enumerate(numbers))
    b.add(stream(head + b" " * blanks + value,
                 entries=b"/Type/ObjStm/N %d/First %d" % (count, len(head))))
    for at, to in zip(chain, chain[1:] + [None]):
        b.add(page() if to is None else b"%d 0 R" % to, at)
    return b.scanned_ending()


def labels(entry, body):
    """A page-label tree whose /Kids lists nodes that each name the target (`entry` % name)."""
    def make(kind, size):
        b = Builder()
        count = page_count(size) * 2
        target = Target(b, kind, body, count, size)
        nodes = [b.add(b"<<" + entry % target.name(k) + b">>") for k in range(count)]
        b.add(b"<</Type/Catalog/Pages 2 0 R/PageLabels<</Kids[%s]>>>>" % b" ".join(
            b"%d 0 R" % n for n in nodes), 1)
        b.tree()
        target.write()
        return b.ending()
    return make


def encrypted(b):
    b.add(encrypted_content(), 4)


# ---- The table: key -> the ways a file names a target by it (each a maker(kind, size)).

SOUND_FONT_FILE = (lambda b: b"<</Length1 %d" % len(truetype_program()) + b">>stream\n"
                   + truetype_program() + b"\nendstream")
# Streams that are large by their data, read once for every font or image that names them.
BIG_FONT_FILE = (SOUND_FONT_FILE, lambda size: stream(truetype_program() + b"\0" * size))
BIG_TOUNICODE = (stream(TOUNICODE_DATA), big_tounicode)
BIG_GLOBALS = (stream(b"\x00" * 16), lambda size: stream(b"\x00" * size))
# A property list's entries go to the device at every marked-content sequence that names it: a
# large one is a long one to read, not one of many entries.
PROPERTY_LIST = (b"<</A 1>>", lambda size: b"<</A 1>> %" + b"x" * size + b"\n")
FORM_TABLE = lambda b: b"<</X1 %d 0 R>>" % b.add(FORM)
LABEL = b"[0 <</S/D/P (p)>>]"

KEYS = {
    "Prev": {"sections": prev_sections},
    "XRefStm": {"sections": xref_stream_sections},
    "Root": {"sections": sections(b"Root", CATALOG, trailer=b"")},
    "Info": {"sections": sections(b"Info", INFO)},
    "Encrypt": {"sections": sections(b"Encrypt", encrypt_dict(), first=encrypted,
                                     trailer=b"/Root 1 0 R/ID " + DOC_ID)},
    "ID": {"sections": sections(b"ID", DOC_ID)},
    "Pages": {"catalogs": catalogs(b"Pages", PAGES)},
    "PageLabels": {"catalogs": catalogs(b"PageLabels", b"<</Nums%s>>" % LABEL)},
    "Nums": {"label nodes": labels(b"/Nums %s", LABEL)},
    "Kids": {"page nodes": page_nodes(b"[3 0 R]"),
             "label nodes": labels(b"/Kids %s", b"[<</Nums%s>>]" % LABEL)},
    "Parent": {"pages": pages(b"Parent", PAGES)},
    "Resources": {"pages": pages(b"Resources", RESOURCES)},
    "Contents": {"pages": pages(b"Contents", CONTENT)},
    "MediaBox": {"pages": pages(b"MediaBox", BOX)},
    "CropBox": {"pages": pages(b"CropBox", BOX)},
    "BleedBox": {"pages": pages(b"BleedBox", BOX)},
    "TrimBox": {"pages": pages(b"TrimBox", BOX)},
    "ArtBox": {"pages": pages(b"ArtBox", BOX)},
    "Length": {"content streams": content_streams(b"/Length %s", b"%d" % len(HELLO)),
               "object streams": object_streams(b"/Length %s", b"%d" % (12 + len(page())))},
    "Filter": {"content streams": content_streams(b"/Filter %s", b"/FlateDecode", True)},
    "DecodeParms": {"content streams": content_streams(
        b"/Filter/FlateDecode/DecodeParms %s", b"<</Predictor 1>>", True)},
    "N": {"object streams": object_streams(b"/N %s", b"1")},
    "First": {"object streams": object_streams(b"/First %s", b"12")},
    "Extends": {"object streams": object_streams(
        b"/Extends %s", stream(b"", entries=b"/Type/ObjStm/N 0/First 0"))},
    "member offset": {"members": members},
    "Font": {"resources": resources(b"/Font %s", b"<</F1 5 0 R>>"),
             "font entries": resources(b"/Font<</F1 %s>>", FONT)},
    "XObject": {"resources": resources(b"/Font<</F1 5 0 R>>/XObject %s", FORM_TABLE,
                                       HELLO + b" /X1 Do"),
                "xobject entries": resources(b"/Font<</F1 5 0 R>>/XObject<</X1 %s>>", FORM,
                                             HELLO + b" /X1 Do")},
    "ColorSpace": {"resources": resources(b"/Font<</F1 5 0 R>>/ColorSpace %s",
                                          b"<</C0/DeviceRGB>>", b"/C0 cs 1 0 0 sc " + HELLO),
                   "color space entries": resources(b"/Font<</F1 5 0 R>>/ColorSpace<</C0 %s>>",
                                                    b"[/CalRGB<</WhitePoint[1 1 1]>>]",
                                                    b"/C0 cs 1 0 0 sc " + HELLO)},
    "Properties": {"resources": resources(b"/Font<</F1 5 0 R>>/Properties %s",
                                          b"<</P0<</A 1>>>>", b"/Span /P0 BDC " + HELLO + b" EMC"),
                   "property entries": resources(b"/Font<</F1 5 0 R>>/Properties<</P0 %s>>",
                                                 PROPERTY_LIST,
                                                 b"/Span /P0 BDC " + HELLO + b" EMC")},
    "FontDescriptor": {"fonts": fonts(b"/FontDescriptor %s", b"<</Type/FontDescriptor"
                                      b"/FontName/Helvetica/Flags 32/Descent -200>>")},
    "FontFile2": {"font descriptors": fonts(
        b"/FontDescriptor<</Type/FontDescriptor/FontName/Helvetica/Flags 32/FontFile2 %s>>",
        BIG_FONT_FILE)},
    "ToUnicode": {"fonts": fonts(b"/ToUnicode %s", BIG_TOUNICODE)},
    "Encoding": {"fonts": fonts(b"/Encoding %s", b"<</Type/Encoding/BaseEncoding/WinAnsiEncoding"
                                b"/Differences[72/H]>>")},
    "Widths": {"fonts": fonts(b"/FirstChar 32/LastChar 126/Widths %s",
                              b"[" + b"500 " * 95 + b"]")},
    "DescendantFonts": {"fonts": fonts(b"/DescendantFonts %s", b"[" + CID_FONT + b"]",
                                       b"/Type/Font/Subtype/Type0/BaseFont/Helvetica"
                                       b"/Encoding/Identity-H")},
    "W": {"CID fonts": fonts(b"/DescendantFonts[<</Type/Font/Subtype/CIDFontType2/BaseFont"
                             b"/Helvetica/W %s>>]", b"[0 [500 500 500]]",
                             b"/Type/Font/Subtype/Type0/BaseFont/Helvetica/Encoding/Identity-H")},
}


def jbig2_images(kind, size):
    """Pages each drawing its own JBIG2 image, whose /DecodeParms names the target globals."""
    b = Builder(o4=stream(HELLO + b" q 8 0 0 8 0 0 cm /I1 Do Q"))
    count = page_count(size)
    target = Target(b, kind, BIG_GLOBALS, count, size)
    images = [b.add(stream(b"\x00" * 16, entries=b"/Type/XObject/Subtype/Image/Width 8/Height 8"
                           b"/BitsPerComponent 1/ColorSpace/DeviceGray/Filter/JBIG2Decode"
                           b"/DecodeParms<</JBIG2Globals %s>>" % target.name(k)))
              for k in range(count)]
    pages_of(b, count, lambda k: page(resources=b"<</Font<</F1 5 0 R>>/XObject<</I1 %d 0 R>>>>"
                                      % images[k]))
    target.write()
    return b.ending()


KEYS["JBIG2Globals"] = {"images": jbig2_images}

# Kinds a key's targets cannot take, and why.
NOT_APPLICABLE = {
    ("Prev", "chain"): "its value is an offset: no reference to follow",
    ("XRefStm", "chain"): "its value is an offset: no reference to follow",
    ("Prev", "offsets"): "one chain reaches a section by /Prev once: the chain stops at the "
                         "first section it reaches again, whatever offset leads there",
}

# Names the code spells out that need no shapes: none is a key whose value the reader follows
# to another object.
NOT_FOLLOWED = {
    "operators of content streams": (
        "BDC BI BMC BT CS DP Do EI EMC ET G ID K MP Q RG SC SCN TD TJ TL Td Tf Tj Tm Tz"),
    "names compared as values": (
        "A A85 AESV2 AESV3 ASCII85Decode Catalog DeviceCMYK DeviceGray DeviceN DeviceRGB "
        "FlateDecode Form ICCBased Identity Image JBIG2Decode MacRomanEncoding None ObjStm "
        "OneByteIdentityH OneByteIdentityV PDFDocEncoding Page Pattern StandardEncoding Symbol "
        "Type0 Type3 V2 WinAnsiEncoding XRef ZapfDingbats Fm0"),
    "keys read as they stand (a reference reads as absent)": (
        "Annots BBox BaseEncoding BaseFont BitsPerComponent BPC CF CFM CIDSystemInfo Count "
        "Descent Differences DW DW2 EncryptMetadata F FirstChar FontMatrix FontName H Height IM "
        "ImageMask Index Matrix MCID Metadata O OE Ordering P Predictor R Registry Rotate S Size "
        "St StmF StrF Subtype Type U UE UseCMap UserUnit V W2 WMode Width"),
    "names of CMap data, not of PDF objects": "C CMapName CODE2CID D",
}

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "core")
LAYERS = ("document", "interp", "font")
NAME = re.compile(rb'"([A-Z][A-Za-z0-9]*)"')


def unlisted_names(source=SOURCE):
    """Names spelt out in the document, interpreter and font layers that are neither a key of
    KEYS nor in NOT_FOLLOWED, sorted."""
    known = set(KEYS) | {name for names in NOT_FOLLOWED.values() for name in names.split()}
    found = set()
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(source, layer)):
            for file in files:
                if file.endswith((".cpp", ".h", ".inl")):
                    with open(os.path.join(folder, file), "rb") as f:
                        found.update(m.decode() for m in NAME.findall(f.read()))
    return sorted(found - known)


def shapes():
    """{"key/referrers/kind": maker(size)} for every way of naming and every kind of target."""
    out = {}
    for key, namings in KEYS.items():
        for referrers, make in namings.items():
            for kind in KINDS:
                if (key, kind) not in NOT_APPLICABLE:
                    out[f"{key}/{referrers}/{kind}"] = (
                        lambda size, make=make, kind=kind: make(kind, size))
    return out
