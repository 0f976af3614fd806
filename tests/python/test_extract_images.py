"""extract_pages_with_images: the pages of extract_pages, and the images inside their figures
written as files, numbered across the whole call."""
import io
import zlib

import pytest

from _kordune import (extract_pages, extract_pages_with_images,
                      extract_pages_with_images_from_path)
from extract_fixtures import image_object, image_pages_pdf
from test_image_writer import CCITT_CODE, RGB_2X2, RGB_2X2_BMP, bmp


def jpeg_bytes():
    image = pytest.importorskip("PIL.Image")
    out = io.BytesIO()
    image.new("RGB", (8, 8), (200, 30, 60)).save(out, "JPEG")
    return out.getvalue()


def files(directory):
    return {path.name: path.read_bytes() for path in sorted(directory.iterdir())}


def images_of(page):
    return [(figure.name, [type(i).__name__ for i in figure]) for figure in page
            if type(figure).__name__ == "LTFigure"]


def test_images_are_written_in_page_order(tmp_path):
    photo = jpeg_bytes()
    images = [
        # A JPEG behind FlateDecode: written as the JPEG it holds.
        image_object(b"/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                     b"/Filter [/FlateDecode /DCTDecode]", zlib.compress(photo)),
        None,
        # One RGB pixel: a 24-bit BMP.
        image_object(b"/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                     b"\x10\x20\x30"),
        # 3 x 2, one bit per pixel: a 1-bit BMP.
        image_object(b"/Width 3 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray",
                     b"\xa0\x40"),
    ]
    pdf = image_pages_pdf(images)
    pages = extract_pages_with_images(pdf, str(tmp_path / "out" / "deeper"))
    assert files(tmp_path / "out" / "deeper") == {
        "Im0_1.jpg": photo,
        "Im2_2.bmp": bmp(1, 1, 24, [b"\x30\x20\x10"]),
        "Im3_3.bmp": bmp(3, 2, 1, [b"\xa0", b"\x40"]),
    }
    image = pytest.importorskip("PIL.Image")
    with image.open(tmp_path / "out" / "deeper" / "Im0_1.jpg") as decoded:
        assert decoded.size == (8, 8)
    with image.open(tmp_path / "out" / "deeper" / "Im3_3.bmp") as decoded:
        assert list(decoded.getdata()) == [255, 0, 255, 0, 255, 0]
    # The pages are those extract_pages gives, with the images in their figures.
    plain = extract_pages(pdf)
    assert [p.pageid for p in pages] == [p.pageid for p in plain] == [1, 2, 3, 4]
    assert [images_of(p) for p in pages] == [images_of(p) for p in plain]
    assert images_of(pages[0]) == [("Im0", ["LTImage"])]
    assert images_of(pages[1]) == []
    # The path form writes the same files.
    path = tmp_path / "doc.pdf"
    path.write_bytes(pdf)
    extract_pages_with_images_from_path(str(path), str(tmp_path / "again"))
    assert files(tmp_path / "again") == files(tmp_path / "out" / "deeper")


def test_selection_and_images_that_cannot_be_written(tmp_path):
    pdf = image_pages_pdf([
        image_object(b"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                     b"/Filter /FlateDecode", b"not zlib"),
        image_object(b"/Filter /DCTDecode /Width 1 /Height 1", b"\xff\xd8one"),
        image_object(b"/Filter /DCTDecode /Width 1 /Height 1", b"\xff\xd8two"),
    ])
    pages = extract_pages_with_images(pdf, str(tmp_path / "all"))
    # The first image cannot be decoded: its page comes back all the same, without a file.
    assert images_of(pages[0]) == [("Im0", ["LTImage"])]
    assert sorted(files(tmp_path / "all").values()) == [b"\xff\xd8one", b"\xff\xd8two"]
    pages = extract_pages_with_images(pdf, str(tmp_path / "sel"), page_numbers=[2, 1], maxpages=1)
    assert [p.pageid for p in pages] == [2]
    assert files(tmp_path / "sel") == {"Im1_1.jpg": b"\xff\xd8one"}
    # An empty selection still makes the directory.
    assert extract_pages_with_images(pdf, str(tmp_path / "none"), page_numbers=[]) == []
    assert files(tmp_path / "none") == {}


def test_output_directory(tmp_path):
    pdf = image_pages_pdf([image_object(b"/Filter /DCTDecode /Width 1 /Height 1", b"\xff\xd8x")])
    (tmp_path / "keep.txt").write_bytes(b"kept")
    extract_pages_with_images(pdf, str(tmp_path))
    assert files(tmp_path) == {"Im0_1.jpg": b"\xff\xd8x", "keep.txt": b"kept"}
    # A second call numbers from 1 again and overwrites.
    extract_pages_with_images(pdf, str(tmp_path))
    assert sorted(files(tmp_path)) == ["Im0_1.jpg", "keep.txt"]
    with pytest.raises(ValueError, match=r"^Failed to extract pages: io error: Not a directory"):
        extract_pages_with_images(pdf, str(tmp_path / "keep.txt"))
    with pytest.raises(ValueError, match=r"^Failed to extract pages: io error: Not a directory"):
        extract_pages_with_images(pdf, str(tmp_path / "keep.txt" / "below"))


ICC_RGB = b"<< /N 3 /Length 3 >>\nstream\nicc\nendstream"
SIZE_2X2 = b"/Width 2 /Height 2 /BitsPerComponent 8 /Filter /FlateDecode "
UNFILTERED_2X2 = b"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray"
GREY_2X2_BMP = bmp(2, 2, 8, [b"\x10\x20", b"\x30\x40"])


@pytest.mark.parametrize("entries, data, objects, expected", [
    # A mask whose data inflates to 00 0A: the stray newline is cut.
    (b"/Width 1 /Height 1 /ImageMask true /Filter /FlateDecode", zlib.compress(b"\0\n"), {},
     ("Im0_1.bmp", bmp(1, 1, 1, [b"\0"]))),
    # The colour space by reference to an ICC-based space, or its profile by reference.
    (SIZE_2X2 + b"/ColorSpace 40 0 R", zlib.compress(RGB_2X2),
     {40: b"[/ICCBased 41 0 R]", 41: ICC_RGB}, ("Im0_1.bmp", RGB_2X2_BMP)),
    (SIZE_2X2 + b"/ColorSpace [/ICCBased 41 0 R]", zlib.compress(RGB_2X2), {41: ICC_RGB},
     ("Im0_1.bmp", RGB_2X2_BMP)),
    # Calibrated RGB, written inline or given by reference.
    (SIZE_2X2 + b"/ColorSpace [/CalRGB << /WhitePoint [0.95 1 1.09] >>]",
     zlib.compress(RGB_2X2), {}, ("Im0_1.bmp", RGB_2X2_BMP)),
    (SIZE_2X2 + b"/ColorSpace 40 0 R", zlib.compress(RGB_2X2),
     {40: b"[/CalRGB << /WhitePoint [0.95 1 1.09] >>]"}, ("Im0_1.bmp", RGB_2X2_BMP)),
    # CCITT fax data, passed on encoded: its bytes, never a picture of them.
    (b"/Width 16 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
     b"/DecodeParms << /K -1 /Columns 16 >>", CCITT_CODE, {}, ("Im0_1.bin", CCITT_CODE)),
    # An indexed space by reference: palette indices, as for a named one (one bit each here).
    (b"/Width 16 /Height 2 /BitsPerComponent 1 /ColorSpace 40 0 R", b"\x0f\xf0\x3c\xc3",
     {40: b"[/Indexed /DeviceRGB 1 <000000ffffff>]"}, ("Im0_1.bin", b"\x0f\xf0\x3c\xc3")),
    # Samples far past what the image holds: no file, as the class reports the limit error.
    (SIZE_2X2 + b"/ColorSpace /DeviceGray", zlib.compress(RGB_2X2 * 4), {}, None),
    # The same stored without a filter is never decoded, so no limit applies: the picture takes
    # the samples it needs, whether the data runs one byte past the stray-byte allowance
    # (4 + 4 / 16 + 16) or is many times too long.
    (UNFILTERED_2X2, b"\x10\x20\x30\x40" + b"\n" * 17, {}, ("Im0_1.bmp", GREY_2X2_BMP)),
    (UNFILTERED_2X2, b"\x10\x20\x30\x40" * 12, {}, ("Im0_1.bmp", GREY_2X2_BMP)),
], ids=["mask-newline", "space-ref-icc", "profile-ref", "calrgb", "calrgb-ref", "ccitt",
        "indexed-ref", "past-limit", "unfiltered-past-allowance", "unfiltered-many-times"])
def test_images_of_ordinary_documents(tmp_path, entries, data, objects, expected):
    pdf = image_pages_pdf([image_object(entries, data)], objects)
    pages = extract_pages_with_images(pdf, str(tmp_path))
    assert images_of(pages[0]) == [("Im0", ["LTImage"])]
    assert files(tmp_path) == (dict([expected]) if expected else {})
