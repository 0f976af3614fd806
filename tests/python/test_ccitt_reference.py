"""CCITTFaxDecoder against an outside Group 4 encoder: libtiff's tiffcp -c g4.

Bilevel pictures are written as uncompressed TIFF files (min-is-white: a 1 bit is black), tiffcp
re-encodes them with Group 4, and the decoder must give back every pixel.
"""
import random
import shutil
import struct
import subprocess

import pytest

from _kordune import CCITTFaxDecoder

pytestmark = pytest.mark.skipif(shutil.which("tiffcp") is None,
                                reason="tiffcp (libtiff-tools) is not installed")


def tiff_bytes(width, height, packed):
    """A little-endian TIFF with one uncompressed strip of 1-bit min-is-white rows."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, 1), (262, 3, 0),
               (273, 4, 0), (277, 3, 1), (278, 4, height), (279, 4, len(packed))]
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(entries) + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        if tag == 273:
            value = data_offset
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, 1, value)
    out += struct.pack("<I", 0)
    return bytes(out + packed)


def g4_strip(path):
    """The compressed data of a single-strip Group 4 TIFF, checked to be what the test expects."""
    data = path.read_bytes()
    assert data[:4] == b"II*\x00"
    (ifd,) = struct.unpack_from("<I", data, 4)
    (count,) = struct.unpack_from("<H", data, ifd)
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        if kind == 3 and n == 1:
            value &= 0xFFFF
        tags[tag] = (n, value)
    assert tags[259][1] == 4  # Group 4
    assert tags.get(266, (1, 1))[1] == 1  # most significant bit first
    assert tags[273][0] == 1 and tags[279][0] == 1  # one strip
    offset, length = tags[273][1], tags[279][1]
    return data[offset:offset + length]


def pack(rows, width):
    out = bytearray()
    for row in rows:
        for start in range(0, width, 8):
            byte = 0
            for i, bit in enumerate(row[start:start + 8]):
                byte |= bit << (7 - i)
            out.append(byte)
    return bytes(out)


def pictures():
    rnd = random.Random(29)
    yield "noise", 61, [[rnd.random() < 0.4 for _ in range(61)] for _ in range(23)]
    # Shapes: rectangles, a diagonal, a circle, long runs; many vertical and pass codes.
    w, h = 203, 90
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            black = (20 <= x < 90 and 10 <= y < 30) or abs(x - 2 * y) < 3 or \
                    (x - 150) ** 2 + (y - 45) ** 2 < 900 or (y % 17 == 0 and x > 100)
            row.append(black)
        rows.append(row)
    yield "shapes", w, rows
    # Runs beyond the make-up codes: several extended make-up codes in one run.
    w = 5300
    rows = [[False] * w, [True] * w, [x >= 2600 for x in range(w)],
            [x < 1 or x > 5290 for x in range(w)], [x % 2 == 0 for x in range(w)]]
    yield "wide", w, rows
    yield "narrow", 1, [[bool(y % 3)] for y in range(9)]


@pytest.mark.parametrize("name, width, rows", list(pictures()), ids=[p[0] for p in pictures()])
def test_decodes_tiffcp_group4_pixel_for_pixel(tmp_path, name, width, rows):
    bits = [[int(b) for b in row] for row in rows]
    packed = pack(bits, width)
    plain = tmp_path / f"{name}.tif"
    plain.write_bytes(tiff_bytes(width, len(rows), packed))
    coded = tmp_path / f"{name}-g4.tif"
    subprocess.run(["tiffcp", "-c", "g4", "-r", str(len(rows)), str(plain), str(coded)],
                   check=True, capture_output=True)
    strip = g4_strip(coded)
    assert strip and strip != packed
    # With `reversed`, black pixels are 1 bits, as in the min-is-white picture.
    decoder = CCITTFaxDecoder(width, reversed=True)
    decoder.feedbytes(strip)
    assert decoder.close() == packed
    # Fed in small pieces, the decoder gives the same rows.
    pieces = CCITTFaxDecoder(width, reversed=True)
    for i in range(0, len(strip), 3):
        pieces.feedbytes(strip[i:i + 3])
    assert pieces.close() == packed
    # Without `reversed` white pixels are the 1 bits.
    plain_decoder = CCITTFaxDecoder(width)
    plain_decoder.feedbytes(strip)
    row_bytes = (width + 7) // 8
    inverted = pack([[1 - b for b in row] for row in bits], width)
    assert plain_decoder.close() == inverted
    assert len(inverted) == row_bytes * len(rows)
