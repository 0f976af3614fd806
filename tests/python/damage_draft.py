"""A copy being damaged: its bytes, and the edits that a writer would have made with the
cross-reference table kept right (each classic table entry, /Prev and startxref follows the
bytes it points at) or that damage made after writing (nothing follows)."""
import re

_TABLE_ENTRY = re.compile(rb"(?<![0-9])(\d{10}) (\d{5}) n")
_POINTER = re.compile(rb"(startxref[ \t\r\n\f\0]+|/Prev[ \t\r\n\f\0]+)(\d+)")


class Draft:
    def __init__(self, data):
        self.data = bytes(data)
        self.site = None  # where the last damage struck; the next may strike near it
        # Whether objects are put in after the fact: the table then follows no insertion.
        self.stale = False
        self.edits = []  # (start, end, size) of each replacement, in order

    def moved(self, offset):
        """Where the byte at `offset` of the first data stands now, after every edit."""
        for start, end, size in self.edits:
            offset = _moved(offset, start, end, size)
        return offset

    def replace(self, start, end, new, table_follows):
        """Replaces data[start:end] by `new`."""
        self.data = self.data[:start] + new + self.data[end:]
        self.edits.append((start, end, len(new)))
        if table_follows:
            self.data = _moved_pointers(self.data, start, end, len(new))

    def insert(self, at, new, table_follows):
        self.replace(at, at, new, table_follows)


def _moved(offset, start, end, size):
    if offset < start:
        return offset
    if offset >= end:
        return offset + size - (end - start)
    return min(offset, start + size)


def _moved_pointers(data, start, end, size):
    """Table entries, /Prev and startxref values moved by the replacement of data[start:end]
    (already done) with `size` bytes; a value keeps its width (zero-padded) when it can."""
    after = start + size

    def entry(m):
        return b"%010d %s n" % (_moved(int(m.group(1)), start, end, size), m.group(2))

    def pointer(m):
        value = b"%d" % _moved(int(m.group(2)), start, end, size)
        return m.group(1) + value.rjust(len(m.group(2)), b"0")

    # Only the bytes outside the new ones hold the file's own pointers, all after the first
    # "xref" in a file with a classic table.
    first = data.find(b"xref")
    if first < 0:
        return data
    head, new, tail = data[:start], data[start:after], data[after:]
    if len(head) > first:
        head = head[:first] + _POINTER.sub(pointer, _TABLE_ENTRY.sub(entry, head[first:]))
    skip = max(0, first - after)
    tail = tail[:skip] + _POINTER.sub(pointer, _TABLE_ENTRY.sub(entry, tail[skip:]))
    return head + new + tail
