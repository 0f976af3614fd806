"""The ImageWriter class: image streams of a document exported as JPEG, BMP, JBIG2 and raw files."""
import gc
import inspect
import io
import struct
import threading
import zlib

import pytest

from _kordune import ImageWriter, PDFDocument, PDFStream
from pdf_fixtures import make_pdf, stream


def bmp(width, height, bits, rows):
    """A BMP written from the format description: rows top-down, each already in file order
    (blue, green, red for 24-bit pixels), padded here to four bytes and stored bottom-up."""
    palette = {1: [(0, 0, 0, 0), (255, 255, 255, 0)], 8: [(i, i, i, 0) for i in range(256)],
               24: []}[bits]
    line = ((bits * width + 7) // 8 + 3) // 4 * 4
    pixels = b"".join(row.ljust(line, b"\0") for row in reversed(rows))
    offset = 54 + 4 * len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 0, 0,
                        len(palette), 0) +
            b"".join(bytes(entry) for entry in palette) + pixels)


def jpeg(size=(8, 8)):
    image = pytest.importorskip("PIL.Image")
    out = io.BytesIO()
    image.new("RGB", size, (200, 30, 60)).save(out, "JPEG")
    return out.getvalue()


def pillow_open(path):
    image = pytest.importorskip("PIL.Image")
    return image.open(path)


# JBIG2 segments: page information and an immediate generic region for page 1, and a symbol
# dictionary for the globals stream.
PAGE_INFO = bytes.fromhex("00000001" "30" "00" "01" "00000013") + bytes(19)
REGION = bytes.fromhex("00000002" "26" "00" "01" "00000003" "aabbcc")
SYMBOLS = bytes.fromhex("00000000" "00" "00" "00" "00000002" "0102")


def jbig2_segments(data):
    """(number, type, page, data length) of each segment of a stand-alone JBIG2 file."""
    assert data[:13] == bytes.fromhex("974a42320d0a1a0a" "01" "00000001")
    pos, out = 13, []
    while pos < len(data):
        number, flags, refs = struct.unpack_from(">IBB", data, pos)
        assert refs == 0
        pos += 6
        if flags & 0x40:
            (page,) = struct.unpack_from(">I", data, pos)
            pos += 4
        else:
            page = data[pos]
            pos += 1
        (length,) = struct.unpack_from(">I", data, pos)
        pos += 4 + length
        out.append((number, flags & 0x3F, page, length))
    assert pos == len(data)
    return out


@pytest.fixture
def fixture_pdf():
    """A document with one image stream per case (objects 2 to 9)."""
    photo = jpeg()
    objects = {
        1: b"<< /Type /Catalog >>",
        # 2: the JPEG behind FlateDecode (an 8 x 8 RGB image: 192 bytes of samples).
        2: stream(zlib.compress(photo), b"/Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
                  b"/ColorSpace /DeviceRGB /Filter [/FlateDecode /DCTDecode]"),
        # 3: one RGB pixel.
        3: stream(b"\x10\x20\x30", b"/Subtype /Image /Width 1 /Height 1"),
        # 4: 3 x 2, one bit per pixel: rows 101 and 010.
        4: stream(b"\xa0\x40", b"/Subtype /Image /Width 3 /Height 2"),
        # 5: 3 x 2 grey, Flate-compressed with PNG predictors (Up on the second row).
        5: stream(zlib.compress(b"\x00\x00\x80\xff\x02\x10\x10\x00"),
                  b"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >>"),
        # 6: JBIG2 data without globals.
        6: stream(PAGE_INFO + REGION, b"/Filter /JBIG2Decode"),
        # 7: ASCIIHex data that decodes to more than a 2 x 2 grey image can hold, even with
        # the 4 / 16 + 16 stray bytes that may follow its samples.
        7: stream(b"00" * 21 + b">", b"/Filter /ASCIIHexDecode"),
    }
    return PDFDocument(make_pdf(objects)), photo


def test_exports_the_images_of_a_document(tmp_path, fixture_pdf):
    doc, photo = fixture_pdf
    w = ImageWriter(str(tmp_path / "out"))
    # The JPEG comes out as stored, although it is larger than the image's samples.
    assert w.export_image("Im0", doc.getobj(2), (8, 8), 8, ["DeviceRGB"]) == "Im0_1.jpg"
    assert (tmp_path / "out/Im0_1.jpg").read_bytes() == photo
    with pillow_open(tmp_path / "out/Im0_1.jpg") as image:
        assert image.size == (8, 8)

    cases = [
        (3, (1, 1), 8, ["DeviceRGB"], bmp(1, 1, 24, [b"\x30\x20\x10"]), [(16, 32, 48)]),
        (4, (3, 2), 1, [], bmp(3, 2, 1, [b"\xa0", b"\x40"]), [255, 0, 255, 0, 255, 0]),
        (5, (3, 2), 8, ["DeviceGray"], bmp(3, 2, 8, [b"\x00\x80\xff", b"\x10\x90\xff"]),
         [0, 128, 255, 16, 144, 255]),
    ]
    for number, (objid, size, bits, colorspace, expected, pixels) in enumerate(cases, start=2):
        name = w.export_image(f"Im{objid}", doc.getobj(objid), size, bits, colorspace)
        assert name == f"Im{objid}_{number}.bmp"
        data = (tmp_path / "out" / name).read_bytes()
        assert data == expected
        with pillow_open(tmp_path / "out" / name) as image:
            assert image.size == size
            assert list(image.getdata()) == pixels
    assert len(bmp(1, 1, 24, [b"\0\0\0"])) == 58 and len(bmp(3, 2, 1, [b"", b""])) == 70


def test_jbig2_files_with_and_without_globals(tmp_path, fixture_pdf):
    doc, _ = fixture_pdf
    w = ImageWriter(str(tmp_path))
    name = w.export_image("Im6", doc.getobj(6), None, 1, None)
    assert name == "Im6_1.jb2"
    assert jbig2_segments((tmp_path / name).read_bytes()) == [
        (1, 48, 1, 19), (2, 38, 1, 3), (3, 49, 1, 0), (4, 51, 0, 0)]
    # Globals, compressed and ending in newlines, go in front of the image's segments.
    globals_stream = PDFStream({"Filter": "FlateDecode"}, zlib.compress(SYMBOLS + b"\n\n"))
    image = PDFStream({"Filter": "JBIG2Decode", "DecodeParms": {"JBIG2Globals": globals_stream}},
                      PAGE_INFO + REGION)
    name = w.export_image("Im7", image)
    assert name == "Im7_2.jb2"
    data = (tmp_path / name).read_bytes()
    assert jbig2_segments(data) == [(0, 0, 0, 2), (1, 48, 1, 19), (2, 38, 1, 3), (3, 49, 1, 0),
                                    (4, 51, 0, 0)]
    assert data[13:13 + 11 + 2] == SYMBOLS


def test_limits_and_their_errors(tmp_path, fixture_pdf):
    doc, _ = fixture_pdf
    w = ImageWriter(str(tmp_path))
    with pytest.raises(ValueError, match=r"^Failed to export image: decode error: decoded data "
                                         r"exceeds expected size \(21 > 20\)$"):
        w.export_image("Im7", doc.getobj(7), (2, 2), 8, ["DeviceGray"])
    # 10,000 bytes expected, 10,641 allowed: the inflater stops at its second piece.
    bomb = PDFStream({"Filter": "FlateDecode"}, zlib.compress(bytes(100000)))
    with pytest.raises(ValueError, match=r"exceeds expected size \(16384 > 10641\)$"):
        w.export_image("Im8", bomb, (100, 100), 8, ["G"])
    with pytest.raises(ValueError, match="^Failed to export image: decode error: FlateDecode "
                                         "error: incorrect header check$"):
        w.export_image("Im9", PDFStream({"Filter": "FlateDecode"}, b"junk"), (2, 2), 8, ["G"])
    two = PDFStream({"Filter": ["JBIG2Decode", "JBIG2Decode"],
                     "DecodeParms": {"JBIG2Globals": PDFStream({}, SYMBOLS)}}, PAGE_INFO)
    with pytest.raises(ValueError, match="^Failed to export image: invalid argument: There should "
                                         "never be more than one JBIG2Globals associated with a "
                                         "JBIG2 embedded image$"):
        w.export_image("Im10", two)
    assert list(tmp_path.iterdir()) == []
    # Too large to decode: written raw, untouched.
    raw = PDFStream({"Filter": "FlateDecode"}, b"not even zlib")
    assert w.export_image("Big", raw, (20000, 20000), 8, ["DeviceRGB"]) == "Big_1.bin"
    assert (tmp_path / "Big_1.bin").read_bytes() == b"not even zlib"


RGB_2X2 = bytes(range(10, 130, 10))  # 2 x 2 RGB samples
RGB_2X2_BMP = bmp(2, 2, 24, [b"\x1e\x14\x0a\x3c\x32\x28", b"\x5a\x50\x46\x78\x6e\x64"])
CCITT_CODE = bytes(range(1, 23))


def test_rows_through_the_class(tmp_path):
    """One-image documents' cases as a caller of the class meets them: the names it passes
    follow the same family rules as the names the layout device passes."""
    w = ImageWriter(str(tmp_path))
    flate = {"Filter": "FlateDecode"}
    cases = [
        # A 1 x 1 mask whose data inflates to 00 0A: the stray newline is cut.
        (PDFStream({**flate, "ImageMask": True}, zlib.compress(b"\0\n")), (1, 1), 1, None,
         ".bmp", bmp(1, 1, 1, [b"\0"])),
        # An ICC-based space as the layout device names it, with its profile's N of 3.
        (PDFStream(flate, zlib.compress(RGB_2X2)), (2, 2), 8, ["ICCBased", "DeviceRGB"], ".bmp",
         RGB_2X2_BMP),
        (PDFStream(flate, zlib.compress(RGB_2X2)), (2, 2), 8, ["CalRGB"], ".bmp", RGB_2X2_BMP),
        (PDFStream(flate, zlib.compress(b"\x10\x20\x30\x40")), (2, 2), 8, ["CalGray"], ".bmp",
         bmp(2, 2, 8, [b"\x10\x20", b"\x30\x40"])),
        # CCITT fax data is passed on encoded: never a picture.
        (PDFStream({"Filter": "CCITTFaxDecode", "DecodeParms": {"K": -1, "Columns": 16}},
                   CCITT_CODE), (16, 16), 1, ["DeviceGray"], ".bin", CCITT_CODE),
        # Palette indices, one byte per pixel whatever the base space.
        (PDFStream(flate, zlib.compress(b"\0\1\1\0")), (2, 2), 8, ["Indexed", "DeviceRGB"],
         ".bin", b"\0\1\1\0"),
        (PDFStream(flate, zlib.compress(RGB_2X2)), (2, 2), 8, ["Lab"], ".bin", RGB_2X2),
    ]
    for number, (stream_, size, bits, colorspace, extension, content) in enumerate(cases, 1):
        name = w.export_image("Im", stream_, size, bits, colorspace)
        assert name == f"Im_{number}{extension}"
        assert (tmp_path / name).read_bytes() == content, name
    # Three times the samples of a space whose family the names do not tell is no stray tail.
    with pytest.raises(ValueError, match=r"exceeds expected size \(48 > 33\)$"):
        w.export_image("Im", PDFStream(flate, zlib.compress(bytes(48))), (4, 4), 8,
                       ["ICCBased"])


def test_class_behaviour(tmp_path):
    w = ImageWriter(str(tmp_path / "a" / "b"))  # the whole chain is created
    assert (tmp_path / "a" / "b").is_dir()
    dct = PDFStream({"Filter": "DCTDecode"}, b"\xff\xd8jpeg")
    assert w.export_image("Im0", dct) == "Im0_1.jpg"
    assert w.export_image("Im0", dct) == "Im0_2.jpg"
    assert w.export_image("Im 0", PDFStream({}, b"\x00"), (0, 0), 1) == "Im_0_3.bin"
    assert w.export_image("Im0", PDFStream({}, bytes(12)), (2, 2), 8, ["DeviceRGB"]) == "Im0_4.bmp"
    # Another writer on the same directory numbers on its own and overwrites.
    other = ImageWriter(str(tmp_path / "a" / "b"))
    assert other.export_image("Im0", PDFStream({}, b"new")) == "Im0_1.bin"
    assert ImageWriter.__text_signature__ == "(output_dir)"
    assert str(inspect.signature(w.export_image)) == \
        "(name, stream, srcsize=None, bits=8, colorspace=None)"


def test_argument_errors(tmp_path):
    blocker = tmp_path / "file"
    blocker.write_bytes(b"")
    with pytest.raises(ValueError,
                       match="^Failed to create ImageWriter: io error: Not a directory"):
        ImageWriter(str(blocker / "sub"))
    with pytest.raises(TypeError, match="output_dir"):
        ImageWriter(tmp_path)
    w = ImageWriter(str(tmp_path))
    s = PDFStream({}, b"x")
    with pytest.raises(TypeError, match="^argument 'name'"):
        w.export_image(1, s)
    with pytest.raises(TypeError, match="stream"):
        w.export_image("a", b"x")
    with pytest.raises(TypeError, match="^argument 'srcsize'"):
        w.export_image("a", s, [1, 2])
    with pytest.raises(ValueError, match="expected tuple of length 2, but got tuple of length 3"):
        w.export_image("a", s, (1, 2, 3))
    with pytest.raises(OverflowError):
        w.export_image("a", s, (2**31, 1))
    with pytest.raises(TypeError, match="^argument 'bits'"):
        w.export_image("a", s, None, "8")
    with pytest.raises(TypeError, match="^argument 'colorspace'"):
        w.export_image("a", s, None, 8, "DeviceRGB")
    with pytest.raises(TypeError, match="^argument 'colorspace'"):
        w.export_image("a", s, None, 8, [1])
    assert list(tmp_path.iterdir()) == [blocker]


def test_uninitialised_objects_raise(tmp_path):
    raw = ImageWriter.__new__(ImageWriter)
    with pytest.raises(TypeError, match="^_kordune.ImageWriter object is not initialised$"):
        raw.export_image("a", PDFStream({}, b"x"))
    w = ImageWriter(str(tmp_path))
    with pytest.raises(TypeError, match="^argument 'stream': _kordune.PDFStream object is not "
                                        "initialised$"):
        w.export_image("a", PDFStream.__new__(PDFStream))
    del raw
    gc.collect()


def test_threads_share_one_sequence(tmp_path):
    w = ImageWriter(str(tmp_path))
    names = []

    def export():
        for _ in range(25):
            names.append(w.export_image("Im", PDFStream({}, b"x")))

    threads = [threading.Thread(target=export) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(names) == sorted(f"Im_{i}.bin" for i in range(1, 101))
