"""Flate data that every machine makes alike: one block of fixed Huffman codes, literals only.
A zlib library's own output may differ between its versions and builds (zlib-ng), and a damaged
copy must be the same bytes everywhere."""
import zlib


def _reversed_bits(value, width):
    out = 0
    for _ in range(width):
        out, value = (out << 1) | (value & 1), value >> 1
    return out


# Each byte's code, its bits in the order the stream packs them (first bit lowest), and width.
_CODES = [(_reversed_bits(0x30 + b, 8), 8) if b < 144 else (_reversed_bits(0x190 + b - 144, 9), 9)
          for b in range(256)]


def deflate_fixed(data):
    """A zlib stream (header, one final block with fixed codes, Adler-32) that inflates to `data`."""
    out = bytearray(b"\x78\x01")
    bits, width = 0b011, 3  # BFINAL 1, BTYPE 01: fixed codes
    for b in data:
        code, n = _CODES[b]
        bits |= code << width
        width += n
        while width >= 8:
            out.append(bits & 0xFF)
            bits, width = bits >> 8, width - 8
    width += 7  # the end-of-block code is seven zero bits
    out += bits.to_bytes((width + 7) // 8, "little")
    return bytes(out) + zlib.adler32(data).to_bytes(4, "big")
