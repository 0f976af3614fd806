"""Documents for the extraction tests: pages of text in Helvetica, pages drawing images, and
the real PDFs installed by Debian documentation packages."""
import pathlib

from pdf_fixtures import pages_pdf, stream

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
ENCRYPTED = ROOT / "tests" / "data" / "encrypted"
REAL_PDFS = [p for p in (
    pathlib.Path("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"),
    pathlib.Path("/usr/share/doc/libtasn1-doc/libtasn1.pdf"),
    pathlib.Path("/usr/share/doc/camlidl/camlidl-1.04.doc.pdf"),
) if p.exists()]

FONT = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"


def text_content(lines):
    body = b"".join(b"(%s) Tj T* " % line.encode("latin-1") for line in lines)
    return b"BT /F1 12 Tf 14 TL 72 720 Td " + body + b"ET"


def text_pdf(pages):
    """One page per item of `pages`, each showing its lines at the top of the page.

    The text extraction of such a page is its lines, each ending in "\\n", then "\\n\\f" (the
    box's end and the page's form feed); a page without lines gives "\\f" alone."""
    font = 3 + len(pages)
    extra = {font: FONT}
    entries = []
    for i, lines in enumerate(pages):
        number = font + 1 + i
        extra[number] = stream(text_content(lines))
        entries.append(b"/Contents %d 0 R" % number)
    return pages_pdf(entries, extra=extra, pages_entries=(
        b"/MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >>" % font))


def expected_text(pages):
    return "".join("".join(line + "\n" for line in lines) + ("\n\f" if lines else "\f")
                   for lines in pages)


def numbered_pages(count):
    return [[f"Page {i} heading", "alpha beta gamma", f"line {i * 7} of text"]
            for i in range(count)]


def image_object(entries, data):
    return stream(data, b"/Type /XObject /Subtype /Image " + entries)


def image_pages_pdf(images, objects=None):
    """Page i shows "page i" and draws the image XObject /Im<i> (one item of `images`: the
    stream object's body, or None for a page without image). `objects` adds objects (numbered
    from 40: colour spaces, profiles)."""
    font = 3 + len(images)
    extra = {font: FONT, **(objects or {})}
    entries = []
    for i, image in enumerate(images):
        content = b"BT /F1 12 Tf 72 720 Td (page %d) Tj ET" % i
        xobjects = b""
        if image is not None:
            number = font + 1 + 2 * i
            extra[number] = image
            content += b" q 100 0 0 50 72 600 cm /Im%d Do Q" % i
            xobjects = b"/XObject << /Im%d %d 0 R >>" % (i, number)
        contents = font + 2 + 2 * i
        extra[contents] = stream(content)
        entries.append(b"/Contents %d 0 R /Resources << /Font << /F1 %d 0 R >> %s >>"
                       % (contents, font, xobjects))
    return pages_pdf(entries, extra=extra)


def encrypted_fixtures():
    """(file, user password) of the encrypted fixtures; "" for an empty user password."""
    out = []
    name = None
    for line in (ENCRYPTED / "manifest.txt").read_text().splitlines():
        if line.startswith("fixture "):
            name = line.split()[1]
        elif line.startswith("user_password "):
            value = line.split()[1]
            out.append((name, "" if value == "-" else bytes.fromhex(value).decode("utf-8")))
    return out

