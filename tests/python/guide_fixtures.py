"""The sample report that the README's Python examples read as "report.pdf": a page of text
in two fonts, a page with a ruled table, and a page of images, one of each kind of file the
image export writes."""
import zlib

from pdf_fixtures import make_pdf, stream

HEADING = "Quarterly report"
BODY = ["Sales rose in every region.", "Details follow on the next pages."]
CAPTION = "Table 1: sales by region"
TABLE = [["Region", "Q1", "Q2"], ["North", "120", "135"], ["South", "98", "110"]]
FIGURES = "Figures"

# The image resources of the last page, in drawing order, with the file each one becomes.
JPEG = b"\xff\xd8\xff\xe0 JPEG data as stored \xff\xd9"
CHART = bytes(range(0, 256, 32))  # 4 x 2 grey samples
LOGO = b"\x00\x01\x01\x00"  # 2 x 2 palette indices
IMAGES = [
    ("Photo", b"/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
              b"/Filter /DCTDecode", JPEG, "Photo_1.jpg"),
    ("Chart", b"/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
              b"/Filter /FlateDecode", zlib.compress(CHART), "Chart_2.bmp"),
    ("Logo", b"/Width 2 /Height 2 /BitsPerComponent 8 "
             b"/ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>]", LOGO, "Logo_3.bin"),
]


def show(font, size, x, y, text):
    return b"BT /%s %d Tf %g %g Td (%s) Tj ET" % (font, size, x, y, text.encode("latin-1"))


def text_page():
    parts = [show(b"F2", 18, 72, 720, HEADING)]
    parts += [show(b"F1", 12, 72, 690 - 16 * i, line) for i, line in enumerate(BODY)]
    return b" ".join(parts)


def table_page(xs=(72, 192, 312, 432), ys=(700, 680, 660, 640)):
    """TABLE in a grid ruled with single lines, under a caption."""
    parts = [show(b"F2", 12, 72, 720, CAPTION), b"0.5 w"]
    parts += [b"%d %d m %d %d l S" % (x, ys[0], x, ys[-1]) for x in xs]
    parts += [b"%d %d m %d %d l S" % (xs[0], y, xs[-1], y) for y in ys]
    for r, row in enumerate(TABLE):
        parts += [show(b"F1", 10, xs[c] + 4, ys[r] - 14, cell) for c, cell in enumerate(row)]
    return b" ".join(parts)


def image_page():
    parts = [show(b"F2", 12, 72, 720, FIGURES)]
    for i, (name, _, _, _) in enumerate(IMAGES):
        parts.append(b"q 100 0 0 50 72 %d cm /%s Do Q" % (600 - 80 * i, name.encode()))
    return b" ".join(parts)


# The report's page labels, from its /PageLabels tree: roman numbers, then "Fig-" and a number.
LABELS = ["i", "ii", "Fig-1"]


def report_pdf(rotate=0):
    """The report; with `rotate`, every page carries that /Rotate (from the page tree root)."""
    contents = [text_page(), table_page(), image_page()]
    count = len(contents)
    xobjects = b" ".join(b"/%s %d 0 R" % (name.encode(), 5 + 2 * count + i)
                         for i, (name, _, _, _) in enumerate(IMAGES))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R "
           b"/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (Fig-) >>] >> >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] /Rotate %d "
           b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> /XObject << %s >> >> >>"
           % (b" ".join(b"%d 0 R" % (5 + 2 * i) for i in range(count)), count, rotate,
              xobjects),
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
           b"/Encoding /WinAnsiEncoding >>",
    }
    for i, content in enumerate(contents):
        objects[5 + 2 * i] = b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>" % (6 + 2 * i)
        objects[6 + 2 * i] = stream(content)
    for i, (_, entries, data, _) in enumerate(IMAGES):
        objects[5 + 2 * count + i] = stream(data, b"/Type /XObject /Subtype /Image " + entries)
    return make_pdf(objects)


# The lines a form XObject draws: the layout keeps them as loose characters of its figure.
FORM_LINES = ["This is line 1.", "And this is line 2."]


def form_text_pdf():
    """One page whose text is all drawn by a form XObject: the first of FORM_LINES in one
    string, the words of the second placed one by one, as many generators write them."""
    words = b" ".join(b"(%s) Tj 40 0 Td" % word.encode() for word in FORM_LINES[1].split())
    form = b" ".join([show(b"F1", 12, 72, 700, FORM_LINES[0]),
                      b"BT /F1 12 Tf 72 680 Td %s ET" % words])
    return make_pdf({
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Fm0 5 0 R >>"
           b" >> >>",
        4: stream(b"q /Fm0 Do Q"),
        5: stream(form, b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font"
                        b" << /F1 6 0 R >> >>"),
        6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    })


def text_boxes_of_file(path):
    """What a worker process sends back instead of layout objects: each text box's page, box
    and text, as plain values."""
    import _kordune

    return [(page.pageid, tuple(item.bbox), item.get_text())
            for page in _kordune.extract_pages_from_path(path)
            for item in page if hasattr(item, "get_text")]
