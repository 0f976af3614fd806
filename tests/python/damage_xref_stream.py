"""A file's last cross-reference stream written again after edits, as a writer that kept it right
would: each in-use entry moved with the bytes it points at. Draft.replace keeps classic tables
right as it goes; a cross-reference stream's entries are binary and compressed, so they are
rewritten once, after the last edit, uncompressed."""
import re
import zlib

from pdf_sites import FILTER, streams

_W = re.compile(rb"/W[ \t\r\n\f\0]*\[([^\]]*)\]")
_INDEX = re.compile(rb"/Index[ \t\r\n\f\0]*\[([^\]]*)\]")
_SIZE = re.compile(rb"/Size[ \t\r\n\f\0]+(\d+)")
_PARMS = re.compile(rb"/DecodeParms[ \t\r\n\f\0]*<<[^>]*>>")
_LENGTH = re.compile(rb"/Length[ \t\r\n\f\0]+\d+")


def last_xref_stream(data):
    """The file's last cross-reference stream (a Stream), or None."""
    found = [s for s in streams(data) if s.kind() == "XRef"]
    return found[-1] if found else None


def entries(data, s):
    """[(number, type, field 2, field 3)] of the stream `s` of `data`."""
    raw = data[s.data_start:s.data_end]
    if FILTER.search(s.dictionary):
        raw = zlib.decompress(raw)
    if _PARMS.search(s.dictionary):  # the long originals' writers use no predictor
        raise ValueError("a cross-reference stream with /DecodeParms")
    widths = [int(w) for w in _W.search(s.dictionary).group(1).split()]
    index = _INDEX.search(s.dictionary)
    runs = [int(x) for x in index.group(1).split()] if index else [0, int(_SIZE.search(s.dictionary).group(1))]
    numbers = [n for first, count in zip(runs[0::2], runs[1::2]) for n in range(first, first + count)]
    out, at = [], 0
    for number in numbers:
        fields = []
        for w in widths:
            fields.append(int.from_bytes(raw[at:at + w], "big"))
            at += w
        out.append((number, fields[0] if widths[0] else 1, fields[1], fields[2]))
    return out


def refit(draft, original):
    """Rewrites the last cross-reference stream of `draft` (the one `original` ended with) so that
    its entries point where the draft's edits moved their objects. No-op for a file without one."""
    old = last_xref_stream(original)
    if old is None:
        return
    s = next((t for t in streams(draft.data) if t.header == draft.moved(old.header)), None)
    if s is None:
        raise ValueError("the cross-reference stream was not found where the edits moved it")
    moved = [(n, kind, draft.moved(field) if kind == 1 else field, third)
             for n, kind, field, third in entries(original, old)]
    widths = [int(w) for w in _W.search(old.dictionary).group(1).split()]
    widths[0] = max(widths[0], 1)
    widths[1] = max(widths[1], (max(f for _, _, f, _ in moved).bit_length() + 7) // 8)
    body = b"".join(b"".join(value.to_bytes(width, "big") for value, width in zip((kind, field, third), widths))
                    for _, kind, field, third in moved)
    dictionary = _PARMS.sub(b"", FILTER.sub(b"", s.dictionary, count=1), count=1)
    dictionary = _W.sub(b"/W [%d %d %d]" % tuple(widths), dictionary, count=1)
    dictionary = _LENGTH.sub(b"/Length %d" % len(body), dictionary, count=1)
    # `dictionary` ends in ">>" followed by at most "st" of the keyword; the keyword is written again.
    dictionary = dictionary[:dictionary.rindex(b">>") + 2]
    eol = b"\r\n" if draft.data[s.data_start - 2:s.data_start] == b"\r\n" else b"\n"
    draft.replace(s.dict_start, s.data_end, dictionary + eol + b"stream" + eol + body, table_follows=True)
