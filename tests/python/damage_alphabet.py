"""The ordinary damages a copy may suffer, one call each: a keyword's (keyword_damages.py), a
/Length made wrong, a line end added or removed, the whole file passed between LF and CR LF,
another PDF attached among the file's objects (damage_attachments.py), and a page's text showing
another object's header in a stream whose /Length is wrong."""
import re

from damage_attachments import attachment
from damage_random import chance, pick, site_near
from keyword_damages import SHOWN_LINE, Damage, keyword_damage, rewrite_stream
from pdf_sites import LINE_END, content_streams, headers_in, line_end, page_numbers, streams


def length_damage(draft, rng, table_follows):
    """A /Length off by 1 to 50, halved, doubled or 0; the stream near the last damage (the one
    holding it or the last before it) two times in three."""
    candidates = [s for s in streams(draft.data) if s.length]
    if not candidates:
        return None
    before = [s for s in candidates if draft.site is not None and s.header <= draft.site]
    s = before[-1] if before and chance(rng, 2 / 3) else pick(rng, candidates)
    a, b = s.length
    old = int(draft.data[a:b])
    how = pick(rng, ("short", "short", "long", "long", "halved", "doubled", "zero"))
    by = rng.randrange(1, 51)
    new = {"short": max(0, old - by), "long": old + by, "halved": old // 2, "doubled": old * 2, "zero": 0}[how]
    draft.replace(a, b, b"%d" % new, table_follows)
    return Damage("length-" + how, "%+d" % (new - old), s.data_end)


def line_end_damage(draft, rng, table_follows):
    data = draft.data
    if chance(rng, 0.5):
        ends = [m.span() for m in LINE_END.finditer(data)]
        span = site_near(rng, ends, None if draft.site is None else (draft.site, 0))
        if span is None:
            return None
        draft.replace(span[0], span[1], b"", table_follows)
        return Damage("line-end-removed", "", span[0])
    spaces = [m.start() for m in re.finditer(rb" |\r\n|\r|\n", data)]
    at = site_near(rng, spaces, draft.site)
    eol = line_end(data)
    draft.insert(at, eol, table_follows)
    return Damage("line-end-added", repr(eol)[2:-1], at)


def transfer(draft, rng, table_follows):
    """The whole file passed in text mode: every LF made CR LF, or every CR LF made LF."""
    data = draft.data
    if line_end(data) == b"\r\n":
        draft.data = data.replace(b"\r\n", b"\n")
        return Damage("crlf-to-lf", "", 0)
    draft.data = re.sub(rb"(?<!\r)\n", b"\r\n", data)
    return Damage("lf-to-crlf", "", 0)


def header_in_text(draft, rng, table_follows):
    """A page's text shows another object's header ("(endstream endobj 5 0 obj << /Type /Page >>)
    Tj"), written by the document's writer, then the stream's /Length made wrong: too long by 1 to
    50 two times in three, else too short. The number is a page's, one before the stream when
    there is one."""
    data = draft.data
    shown = [s for s in content_streams(data) if s[0].length]
    if not shown:
        return None
    s, decoded = pick(rng, shown)
    pages = page_numbers(data)
    before = [n for n, at in pages if at < s.header]
    numbers = before or [n for n, _ in pages] or [int(m.group(1)) for m in headers_in(data)]
    text = b"endstream endobj %d 0 obj << /Type /Page >>" % pick(rng, numbers)
    last_et = decoded.rindex(b"ET")
    rewrite_stream(draft, s, decoded[:last_et] + SHOWN_LINE + b"(" + text + b") Tj " + decoded[last_et:])
    # The stream that shows the text; where its data are compressed, the one at the same header.
    s = (next((t for t in streams(draft.data) if text in draft.data[t.data_start:t.data_end]), None)
         or next(t for t in streams(draft.data) if t.header == s.header))
    if s.length is None:  # its /Length is no number written in its dictionary
        return Damage("header-in-text", "%s,length+0" % text.split(b" ")[2].decode(), s.data_start)
    a, b = s.length
    by = rng.randrange(1, 51) * (1 if chance(rng, 2 / 3) else -1)
    new = max(0, s.data_end - s.data_start + by)
    draft.replace(a, b, b"%d" % new, table_follows)
    return Damage("header-in-text", "%s,length%+d" % (text.split(b" ")[2].decode(), by), s.data_start)


KINDS = ((keyword_damage,) * 5 + (length_damage,) * 3 + (line_end_damage, transfer) + (attachment,) * 2
         + (header_in_text,))


def random_damage(draft, rng, table_follows):
    """One damage of a kind drawn at random; None when the file offers it no place."""
    return pick(rng, KINDS)(draft, rng, table_follows)
