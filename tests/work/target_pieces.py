"""Pieces of the files where many referrers name one target: a document writer that numbers its
objects as it goes, the five kinds of target, and the few bodies that need computing (an
encrypted document's keys, a TrueType font program)."""
import hashlib
import struct
import zlib

from pdf_pieces import HELLO, hello_objects, stream, table, write_objects

KINDS = ("sound", "failing", "big", "chain", "offsets")


class Builder:
    """A one-page Hello world document (objects 1 to 5, object 2 written by `tree`) that more
    objects are added to, numbered from 6 on."""

    def __init__(self, version=b"1.4", **changes):
        bodies = hello_objects(**changes)
        self.tree_body = bodies.pop(2)
        self.out, self.offsets = bytearray(b"%PDF-" + version + b"\n"), {}
        write_objects(self.out, bodies, self.offsets)
        self.next = 6

    def number(self):
        self.next += 1
        return self.next - 1

    def add(self, body, number=None):
        number = self.number() if number is None else number
        write_objects(self.out, {number: body}, self.offsets)
        return number

    def tree(self, kids=None):
        """Object 2: the page tree of `kids` (numbers), or the one-page tree."""
        if kids is not None:
            self.tree_body = b"<</Type/Pages/Kids[%s]/Count %d>>" % (
                b" ".join(b"%d 0 R" % k for k in kids), len(kids))
        self.add(self.tree_body, 2)

    def size(self):
        return max(self.offsets) + 1

    def ending(self, trailer=b"/Root 1 0 R"):
        """A right table of every object written, its trailer and startxref."""
        at = len(self.out)
        return bytes(self.out + table(self.offsets) + b"trailer\n<</Size %d%s>>\nstartxref\n%d\n"
                     b"%%%%EOF\n" % (self.size(), trailer, at))

    def scanned_ending(self, trailer=b"/Root 1 0 R"):
        """A trailer and a startxref that leads nowhere: the file is read by scanning it."""
        return bytes(self.out + b"trailer\n<<%s>>\nstartxref\n999999999\n%%%%EOF\n" % trailer)


def bulk(body, size):
    """`body` grown by about `size` bytes that change nothing: entries of no meaning at the front
    of a dictionary (a stream's too), else a comment after the value."""
    if body.startswith(b"<<"):
        return b"<<" + b"".join(b"/K%06d 1" % i for i in range(size // 10)) + body[2:]
    return body + b" %" + b"x" * size + b"\n"


class Target:
    """What `count` referrers of a file name: one object of `kind` (KINDS) whose sound value is
    `body` (bytes, or a function of the builder that writes what the value needs and returns
    it), written after the referrers by `write`. `name(k)` is how referrer k names it. `body`
    may also be a pair (sound value, big(size)): the large value of the key, where its data
    rather than its dictionary are what grows.

      sound    the value
      failing  a dictionary holding a string that never closes, about `size` bytes
      big      the value grown by about `size` bytes that change nothing (bulk), or big(size)
      chain    a chain of about size/8 objects that are bare references, ending in the value
      offsets  the value's object after a run of zeros ("000...0007 0 obj"); referrer k names
               its own object number, which the table places k bytes into that run
    """

    def __init__(self, builder, kind, body, count, size):
        self.big = None
        if isinstance(body, tuple):
            body, self.big = body
        self.builder, self.kind, self.body, self.size = builder, kind, body, size
        self.number = builder.number()
        self.aliases = [builder.number() for _ in range(count)] if kind == "offsets" else []

    def name(self, k):
        return b"%d 0 R" % (self.aliases[k] if self.aliases else self.number)

    def value(self):
        return self.body(self.builder) if callable(self.body) else self.body

    def write(self):
        b, kind, size = self.builder, self.kind, self.size
        if kind == "sound":
            b.add(self.value(), self.number)
        elif kind == "failing":
            b.add(b"<</Title (" + b"x" * size, self.number)
        elif kind == "big":
            b.add(self.big(size) if self.big else bulk(self.value(), size), self.number)
        elif kind == "chain":
            links = [self.number] + [b.number() for _ in range(max(1, size // 8))]
            for at, to in zip(links, links[1:]):
                b.add(b"%d 0 R" % to, at)
            b.add(self.value(), links[-1])
        else:
            value = self.value()
            zeros = len(b.out)
            b.out += b"0" * len(self.aliases)
            b.add(value, self.number)
            b.offsets[self.number] = zeros
            b.offsets.update({alias: zeros + k for k, alias in enumerate(self.aliases)})


# Bodies the table's sound targets hold.
CATALOG = b"<</Type/Catalog/Pages 2 0 R>>"
PAGES = b"<</Type/Pages/Kids[3 0 R]/Count 1>>"
RESOURCES = b"<</Font<</F1 5 0 R>>>>"
BOX = b"[0 0 612 792]"
CONTENT = stream(HELLO)
INFO = b"<</Title (Targets)/Producer (kordune work test)>>"
DOC_ID = b"[<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]"
TOUNICODE_DATA = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  b"/CMapName /T def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                  b"1 beginbfrange <20> <7E> <0020> endbfrange\nendcmap CMapName currentdict "
                  b"/CMap defineresource pop end end")
FORM = stream(b"BT /F1 12 Tf 72 600 Td (in a form) Tj ET",
              entries=b"/Type/XObject/Subtype/Form/BBox[0 0 612 792]"
                      b"/Resources<</Font<</F1 5 0 R>>>>")
CID_FONT = (b"<</Type/Font/Subtype/CIDFontType2/BaseFont/Helvetica/CIDSystemInfo<</Registry(Adobe)"
            b"/Ordering(Identity)/Supplement 0>>/DW 500>>")


def big_tounicode(size):
    """A ToUnicode CMap of about `size` bytes: many one-code ranges."""
    lines = b"".join(b"<%02X> <%02X> <%04X>\n" % (32 + i % 95, 32 + i % 95, 32 + i % 95)
                     for i in range(size // 18))
    return stream(TOUNICODE_DATA.replace(b"1 beginbfrange <20> <7E> <0020> endbfrange",
                                         b"%d beginbfrange\n" % (size // 18) + lines
                                         + b"endbfrange"))


def deflated(data):
    """A stream of `data` compressed, its /Filter left to the caller."""
    packed = zlib.compress(data)
    return b"<</Length %d" % len(packed), b">>stream\n" + packed + b"\nendstream"


def truetype_program():
    """A TrueType font program holding only a 'cmap' table: one byte-encoding subtable that
    maps every code to glyph 1."""
    subtable = struct.pack(">HHH", 0, 262, 0) + bytes([1] * 256)
    cmap = struct.pack(">HHHHI", 0, 1, 1, 0, 12) + subtable
    directory = struct.pack(">IHHHH", 0x00010000, 1, 16, 0, 0)
    record = b"cmap" + struct.pack(">III", 0, len(directory) + 16, len(cmap))
    return directory + record + cmap


PASSWORD_PAD = bytes.fromhex("28bf4e5e4e758a4164004e56fffa01082e2e00b6d0683e802f0ca9fe6453697a")
OWNER_HASH = bytes(range(32))
PERMISSIONS = -44


def rc4(key, data):
    state, j = list(range(256)), 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) % 256])
    return bytes(out)


def document_key():
    """The 40-bit key of a document encrypted for the empty user password (revision 2)."""
    first_id = bytes.fromhex("00112233445566778899aabbccddeeff")
    return hashlib.md5(PASSWORD_PAD + OWNER_HASH + struct.pack("<i", PERMISSIONS)
                       + first_id).digest()[:5]


def encrypt_dict():
    key = document_key()
    return b"<</Filter/Standard/V 1/R 2/Length 40/P %d/O <%s>/U <%s>>>" % (
        PERMISSIONS, OWNER_HASH.hex().encode(), rc4(key, PASSWORD_PAD).hex().encode())


def encrypted_content(objid=4):
    """Object 4, the page's content, encrypted with the document's key."""
    key = hashlib.md5(document_key() + struct.pack("<I", objid)[:3] + b"\0\0").digest()[:10]
    return stream(rc4(key, HELLO))
