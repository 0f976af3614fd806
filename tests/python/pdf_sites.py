"""Where things stand in a PDF's bytes, found by pattern as a damaging hand would find them:
keywords, object headers, streams with their /Length and data, line ends. Nothing here trusts
the cross-reference data, so it works on files already damaged."""
import bisect
import functools
import re
import zlib

KEYWORDS = ("obj", "endobj", "stream", "endstream", "xref", "trailer", "startxref", "%%EOF", "%PDF-")

# "obj" and "stream" alone, not inside "endobj" and "endstream"; "xref" not inside "startxref".
_AFTER_NO_LETTER = ("obj", "stream", "xref")
HEADER = re.compile(rb"(?<![0-9])(\d+)[ \t\r\n\f\0]+(\d+)[ \t\r\n\f\0]+obj")
_BEFORE_OBJ = re.compile(rb"(?<![0-9])(\d+)[ \t\r\n\f\0]+(\d+)[ \t\r\n\f\0]+\Z")
_INTEGER_BODY = re.compile(rb"[ \t\r\n\f\0]*(\d+)[ \t\r\n\f\0]*endobj")
_STREAM = re.compile(rb">>[ \t\r\n\f\0]*(?<![a-z])stream(\r\n|\n|\r)?")
_LENGTH = re.compile(rb"/Length[ \t\r\n\f\0]+(\d+)(?:[ \t\r\n\f\0]+(\d+)[ \t\r\n\f\0]+R)?")
FILTER = re.compile(rb"/Filter[ \t\r\n\f\0]*(\[[^\]]*\]|/[A-Za-z0-9]+)")
LINE_END = re.compile(rb"\r\n|\r|\n")


def keyword_positions(data, keyword):
    word = keyword.encode()
    alone = keyword in _AFTER_NO_LETTER
    out, at = [], data.find(word)
    while at >= 0:
        if not (alone and at > 0 and 97 <= data[at - 1] <= 122):
            out.append(at)
        at = data.find(word, at + len(word))
    return out


class Stream:
    """One stream: `header` is its object header's position, `dict_start` where its dictionary
    opens, `data_start`/`data_end` its data (by /Length when that lands on "endstream", else up
    to the next "endstream"), `length` the span of its /Length number (in the dictionary or in
    the object it refers to), `dictionary` its bytes."""

    def __init__(self, header, dict_start, data_start, data_end, length, dictionary):
        self.header, self.dict_start = header, dict_start
        self.data_start, self.data_end = data_start, data_end
        self.length, self.dictionary = length, dictionary

    def kind(self):
        for name in (b"/ObjStm", b"/XRef", b"/EmbeddedFile"):
            if re.search(rb"/Type[ \t\r\n\f\0]*" + re.escape(name) + rb"(?![A-Za-z])", self.dictionary):
                return name[1:].decode()
        return None

    def flate(self):
        """True when /FlateDecode is its only filter, False when it has none; None otherwise."""
        m = FILTER.search(self.dictionary)
        if not m:
            return False
        names = re.findall(rb"/([A-Za-z0-9]+)", m.group(1))
        return True if names == [b"FlateDecode"] and b"/DecodeParms" not in self.dictionary else None


def _length_span(dictionary, dict_start, numbers):
    """The span of the /Length number: in the dictionary, or in the object it refers to
    (`numbers` maps (number, generation) to the span of each object holding one integer)."""
    m = _LENGTH.search(dictionary)
    if not m:
        return None
    if m.group(2) is None:
        return (dict_start + m.start(1), dict_start + m.end(1))
    return numbers.get((m.group(1), m.group(2)))


class _Header:
    """An object header found from its "obj": the span and the two numbers."""

    def __init__(self, start, end, number, generation):
        self._span, self._numbers = (start, end), (number, generation)

    def start(self):
        return self._span[0]

    def end(self):
        return self._span[1]

    def group(self, *which):
        picked = tuple(self._numbers[i - 1] for i in which)
        return picked[0] if len(picked) == 1 else picked


def headers_in(data):
    """Every object header ("12 0 obj"), found from its keyword: far quicker on binary data
    than a pattern starting at every digit."""
    for at in keyword_positions(data, "obj"):
        m = _BEFORE_OBJ.search(data, max(0, at - 40), at)
        if m:
            yield _Header(m.start(), at + 3, m.group(1), m.group(2))


@functools.lru_cache(maxsize=8)
def streams(data):
    """Every stream not inside the data of an earlier one, in file order (a tuple)."""
    found, covered = [], 0
    headers = list(headers_in(data))
    starts = [h.start() for h in headers]
    numbers = {}
    for h in headers:
        body = _INTEGER_BODY.match(data, h.end())
        if body:
            numbers[h.group(1, 2)] = body.span(1)
    for m in _STREAM.finditer(data):
        if m.start() < covered:
            continue
        i = bisect.bisect_left(starts, m.start()) - 1
        if i < 0 or starts[i] < m.start() - 4096:
            continue
        header = headers[i]
        dictionary = data[header.end():m.start() + 2]
        data_start = m.end()
        span = _length_span(dictionary, header.end(), numbers)
        data_end = None
        if span:
            end = data_start + int(data[span[0]:span[1]])
            if re.match(rb"[ \t\r\n\f\0]*endstream", data[end:end + 20]):
                data_end = end
        if data_end is None:
            end = data.find(b"endstream", data_start)
            if end < 0:
                continue
            data_end = end - (2 if data[end - 2:end] == b"\r\n" else 1 if data[end - 1:end] in (b"\r", b"\n") else 0)
        found.append(Stream(header.start(), header.end(), data_start, data_end, span, dictionary))
        covered = data_end
    return tuple(found)


@functools.lru_cache(maxsize=512)
def _inflate(raw):
    try:
        return zlib.decompress(raw)
    except zlib.error:
        return None


def content_streams(data):
    """(stream, its decoded data) for each stream that shows text, flate-encoded or plain."""
    out = []
    for s in streams(data):
        flate = s.flate()
        # Font programs, images and forms hold other data.
        if s.kind() or flate is None or b"/Length1" in s.dictionary or b"/Subtype" in s.dictionary:
            continue
        raw = data[s.data_start:s.data_end]
        decoded = _inflate(raw) if flate else raw
        if decoded is None:
            continue
        if b"BT" in decoded and re.search(rb"T[Jj]|'", decoded) and b"ET" in decoded:
            out.append((s, decoded))
    return out


def line_end(data):
    """The line end the file uses most."""
    crlf = data.count(b"\r\n")
    lf, cr = data.count(b"\n") - crlf, data.count(b"\r") - crlf
    return max((crlf, b"\r\n"), (lf, b"\n"), (cr, b"\r"))[1]


def top_level_headers(data):
    """Positions of object headers that begin a line or follow "endobj", outside stream data."""
    inside = [(s.data_start, s.data_end) for s in streams(data)]
    starts = [a for a, _ in inside]
    out = []
    for m in headers_in(data):
        i = bisect.bisect_right(starts, m.start()) - 1
        if i >= 0 and m.start() < inside[i][1]:
            continue
        before = data[max(0, m.start() - 8):m.start()].rstrip(b" \t")
        if not before or before.endswith((b"\n", b"\r", b"endobj")):
            out.append(m.start())
    return out


_PAGE = re.compile(rb"/Type[ \t\r\n\f\0]*/Page(?![A-Za-z])")
_FIRST = re.compile(rb"/First[ \t\r\n\f\0]+(\d+)")


def page_numbers(data):
    """(number, position) of each page object: a top-level one's header, or the object stream
    that holds it."""
    out = [(int(m.group(1)), m.start()) for m in headers_in(data)
           if _PAGE.search(data, m.end(), max(m.end(), data.find(b"endobj", m.end())))]
    for s in streams(data):
        first = _FIRST.search(s.dictionary)
        flate = s.flate()
        if s.kind() != "ObjStm" or not first or flate is None:
            continue
        body = _inflate(data[s.data_start:s.data_end]) if flate else data[s.data_start:s.data_end]
        if body is None:
            continue
        start = int(first.group(1))
        pairs = re.findall(rb"\d+", body[:start])
        offsets = [(int(n), start + int(o)) for n, o in zip(pairs[0::2], pairs[1::2])]
        for i, (number, at) in enumerate(offsets):
            end = offsets[i + 1][1] if i + 1 < len(offsets) else len(body)
            if _PAGE.search(body, at, end):
                out.append((number, s.header))
    return sorted(out, key=lambda p: p[1])
