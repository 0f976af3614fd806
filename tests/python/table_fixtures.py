"""Documents with ruled tables for the table tests: grids of single lines or of one rectangle
per cell, pages of plain text, and page geometries of US Letter pages."""
from pdf_fixtures import make_pdf, stream

LETTER = (0.0, 0.0, 612.0, 792.0)
XS = (72, 192, 312, 432)
YS = (700, 680, 660, 640)


def grid_content(tag, rules="lines", xs=XS, ys=YS):
    """A ruled 3 x 3 grid whose cell (r, c) shows "<tag> r<r>c<c>" (Helvetica 10 as /F1)."""
    out = ["0.5 w"]
    if rules == "rects":
        for r in range(len(ys) - 1):
            for c in range(len(xs) - 1):
                out.append("%g %g %g %g re S" % (xs[c], ys[r + 1], xs[c + 1] - xs[c],
                                                 ys[r] - ys[r + 1]))
    else:
        for x in xs:
            out.append("%g %g m %g %g l S" % (x, ys[0], x, ys[-1]))
        for y in ys:
            out.append("%g %g m %g %g l S" % (xs[0], y, xs[-1], y))
    for r in range(len(ys) - 1):
        for c in range(len(xs) - 1):
            out.append("BT /F1 10 Tf %g %g Td (%s r%dc%d) Tj ET"
                       % (xs[c] + 4, ys[r] - 14, tag, r, c))
    return " ".join(out).encode()


def grid_rows(tag):
    """The rows of grid_content(tag) as the table finder reads them."""
    return [["%s r%dc%d" % (tag, r, c) for c in range(3)] for r in range(3)]


def text_content(text):
    return b"BT /F1 10 Tf 72 700 Td (" + text.encode() + b") Tj ET"


def table_pdf(contents, page_entries=None):
    """One page per content stream, Helvetica as /F1, US Letter media box."""
    count = len(contents)
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(count))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /Resources << /Font << /F1 3 0 R >> >> "
           b"/MediaBox [0 0 612 792] >>" % (kids, count),
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    for i, content in enumerate(contents):
        entries = (page_entries or {}).get(i, b"")
        objects[4 + 2 * i] = b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R %s >>" % (5 + 2 * i,
                                                                                     entries)
        objects[5 + 2 * i] = stream(content)
    return make_pdf(objects)


def letter_geometry(initial_doctop=0.0, force_crop=False):
    return {"page_bbox": LETTER, "mediabox": LETTER, "initial_doctop": initial_doctop,
            "force_crop": force_crop}


def repeated_grid_pdf(count, tag="cell", tail=b""):
    """`count` pages that all show grid_content(tag), then `tail`, through one shared content
    stream: a long document that is quick to build."""
    kids = b" ".join(b"%d 0 R" % (5 + i) for i in range(count))
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /Resources << /Font << /F1 3 0 R >> >> "
           b"/MediaBox [0 0 612 792] >>" % (kids, count),
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        4: stream(grid_content(tag) + tail),
    }
    for i in range(count):
        objects[5 + i] = b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"
    return make_pdf(objects)
