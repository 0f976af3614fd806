"""Damages to the file's keywords: one cut short (maybe with the rest of its line, so it is glued
to the next), misspelt by a byte, glued to its neighbour, dropped, or shown as text where it is
no keyword (in a string of a page's text, in a comment, in a stream's data)."""
from typing import NamedTuple

from damage_random import chance, pick, site_near
from pdf_sites import FILTER, KEYWORDS, LINE_END, content_streams, headers_in, keyword_positions, line_end, top_level_headers

_BLANKS = b" \t\r\n\f\0"
SHOWN_LINE = b"0 -40 Td "  # a string shown after the page's text starts a line below its last
_MISSPELLINGS = b"abcdefghijklmnopqrstuvwxyz0123456789 "
# Every keyword, those that end streams and hold files twice as often: where readers differ.
AIMED = KEYWORDS + ("endobj", "endstream", "%%EOF", "%PDF-")


class Damage(NamedTuple):
    kind: str
    detail: str
    site: int

    def label(self, site=False):
        return self.kind + (f"({self.detail})" if self.detail else "") + (f"@{self.site}" if site else "")


def keyword_damage(draft, rng, table_follows):
    op = pick(rng, ("cut", "misspelt", "glued", "dropped", "shown", "shown"))
    if op == "shown":
        return shown(draft, rng, pick(rng, AIMED))
    target = _target(draft, rng)
    if target is None:
        return None
    return _STRIKES[op](draft, rng, *target, table_follows)


def _target(draft, rng):
    """(keyword, position): two times in three after a damage, one of the two keywords right
    after it (those that end its stream or its object); else any."""
    data = draft.data
    if draft.site is not None and chance(rng, 2 / 3):
        nearby = sorted((p, k) for k in KEYWORDS for p in keyword_positions(data, k) if p >= draft.site)[:2]
        if not nearby:
            return None
        at, keyword = pick(rng, nearby)
        return keyword, at
    keyword = pick(rng, AIMED)
    at = site_near(rng, keyword_positions(data, keyword), None)
    return None if at is None else (keyword, at)


def _cut(draft, rng, keyword, at, table_follows):
    """Cut after 1 to all but one of its bytes; half the time the rest of its line goes too."""
    end = at + len(keyword)
    keep = rng.randrange(1, len(keyword))
    if chance(rng, 0.5):
        line = LINE_END.search(draft.data, end)
        draft.replace(at + keep, line.end() if line else len(draft.data), b"", table_follows)
        return Damage(keyword + "-cut-line", str(keep), at)
    draft.replace(at + keep, end, b"", table_follows)
    return Damage(keyword + "-cut", str(keep), at)


def _misspelt(draft, rng, keyword, at, table_follows):
    i = rng.randrange(len(keyword))
    options = bytes(b for b in _MISSPELLINGS if b != ord(keyword[i]))
    new = options[rng.randrange(len(options))]
    draft.replace(at + i, at + i + 1, bytes([new]), table_follows)
    return Damage(keyword + "-misspelt", f"{i}:{chr(new)}", at)


def _dropped(draft, rng, keyword, at, table_follows):
    draft.replace(at, at + len(keyword), b"", table_follows)
    return Damage(keyword + "-dropped", "", at)


def _glued(draft, rng, keyword, at, table_follows):
    """The blanks after it, or before it, taken out."""
    data, end = draft.data, at + len(keyword)
    if chance(rng, 0.5):
        blank_end = end
        while blank_end < len(data) and data[blank_end] in _BLANKS:
            blank_end += 1
        if blank_end == end:
            return None
        draft.replace(end, blank_end, b"", table_follows)
        return Damage(keyword + "-glued", "next", at)
    blank_start = at
    while blank_start > 0 and data[blank_start - 1] in _BLANKS:
        blank_start -= 1
    if blank_start == at or blank_start == 0:
        return None
    draft.replace(blank_start, at, b"", table_follows)
    return Damage(keyword + "-glued", "previous", blank_start)


_STRIKES = {"cut": _cut, "misspelt": _misspelt, "dropped": _dropped, "glued": _glued}


def shown_text(rng, keyword, data):
    """The keyword as a writer's text would hold it, alone or with what usually follows it."""
    if keyword == "obj":
        numbers = [m.group(1) for m in headers_in(data)] or [b"1"]
        return pick(rng, (b"%s 0 obj" % pick(rng, numbers), b"%s 0 obj << >> endobj" % pick(rng, numbers)))
    return pick(rng, {
        "endobj": (b"endobj",),
        "stream": (b"stream", b"<< /Length 10 >> stream"),
        "endstream": (b"endstream", b"endstream endobj"),
        "xref": (b"xref", b"xref 0 1"),
        "trailer": (b"trailer", b"trailer << /Root 1 0 R >>"),
        "startxref": (b"startxref", b"startxref 0"),
        "%%EOF": (b"%%EOF", b"%%EOF endstream"),
        "%PDF-": (b"%PDF-1.4", b"%PDF-1.7", b"saved as %PDF-1.5"),
    }[keyword])


def shown(draft, rng, keyword):
    """The keyword written as text by the document's own writer: the table stays right."""
    data = draft.data
    text = shown_text(rng, keyword, data)
    comment = text if text.startswith(b"%") else b"% " + text
    place = pick(rng, ("string", "comment", "data"))
    if place == "comment" and chance(rng, 0.5):
        headers = [h for h in top_level_headers(data) if h == 0 or data[h - 1] in b"\r\n"]
        at = site_near(rng, headers, draft.site)
        if at is None:
            return None
        draft.insert(at, comment + line_end(data), table_follows=True)
        return Damage(keyword + "-in-comment", "between objects", at)
    streams = [s for s in content_streams(data) if s[0].length]
    if not streams:
        return None
    s, decoded = streams[rng.randrange(len(streams))]
    eol = line_end(decoded) if LINE_END.search(decoded) else b"\n"
    last_et = decoded.rindex(b"ET")
    if place == "string":
        # On a line of its own, so that a reader showing it glues it to no word of the page.
        decoded = decoded[:last_et] + SHOWN_LINE + b"(" + text + b") Tj" + pick(rng, (b" ", eol)) + decoded[last_et:]
    elif place == "comment":
        decoded = decoded[:last_et] + eol + comment + eol + decoded[last_et:]
    elif chance(rng, 0.5):
        decoded = text + eol + decoded
    else:
        decoded = decoded.rstrip(_BLANKS) + eol + text
    rewrite_stream(draft, s, decoded)
    return Damage(keyword + "-in-" + place, "", s.data_start)


def rewrite_stream(draft, s, new_data):
    """The stream holding `new_data` unencoded, with its /Length right."""
    data = draft.data
    head = data[s.dict_start:s.data_start]
    edits = []
    a, b = s.length
    if s.dict_start <= a < s.data_start:
        head = head[:a - s.dict_start] + b"%d" % len(new_data) + head[b - s.dict_start:]
    else:
        edits.append((a, b, b"%d" % len(new_data)))
    head = FILTER.sub(b"", head, count=1)
    edits.append((s.dict_start, s.data_end, head + new_data))
    for start, end, new in sorted(edits, reverse=True):
        draft.replace(start, end, new, table_follows=True)

