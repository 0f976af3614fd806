"""The originals the damaged copies are made from: files from real writers (the font test
documents and tests/data/damage_originals) and files in the layouts this folder's writer gives
(styled_pdf.py), each named with the style it stands for. The long ones (14 pages, each with
words of its own) have many objects after any place a damage strikes; their copies all hold an
attached file or a page showing a header, which is where readers lose a host's later objects."""
import pathlib
from typing import NamedTuple

from styled_pdf import Layout, write_object_stream_pdf, write_pdf, write_updated_pdf

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
COPIES_EACH = 250
LONG_COPIES_EACH = 750

PAGES = [
    ["Amber river carries seven quiet boats", "past the old mill at dawn."],
    ["Copper lantern glows above the narrow", "harbour street tonight."],
    ["Silver meadow rests beneath the mountain", "after the long rain."],
]
REVISED = ["Copper lantern revised and moved", "to the eastern quay."]


class Original(NamedTuple):
    name: str
    style: str
    data: bytes
    copies: int = COPIES_EACH
    long: bool = False  # its copies start with an attachment or a header shown in a page's text


def long_pages():
    """The pages of leaves_long.roff, each a list of lines."""
    text = (DATA / "damage_originals" / "leaves_long.roff").read_text()
    pages = [[]]
    for line in text.splitlines():
        if line == ".bp":
            pages.append([])
        elif not line.startswith("."):
            pages[-1].append(line)
    return pages


def _file(folder, name, style):
    return Original(name, style, (DATA / folder / (name + ".pdf")).read_bytes())


def _long_file(name, style):
    data = (DATA / "damage_originals" / (name + ".pdf")).read_bytes()
    return Original(name, style, data, LONG_COPIES_EACH, True)


def originals():
    real = [
        _file("fonts", "pdftex_type1", "pdfTeX, classic table, one page"),
        _file("fonts", "libreoffice_truetype", "LibreOffice, classic table, one page"),
        _file("damage_originals", "pdflatex", "pdfTeX, object streams, cross-reference stream"),
        _file("damage_originals", "lualatex", "LuaTeX, object streams, cross-reference stream"),
        _file("damage_originals", "dvipdfmx", "dvipdfmx, object streams, cross-reference stream"),
        _file("damage_originals", "ghostscript", "Ghostscript, classic table, compressed content"),
        _file("damage_originals", "cairo", "cairo, classic table"),
        _file("damage_originals", "qpdf_qdf", "qpdf QDF, uncompressed content, indirect lengths"),
        _file("damage_originals", "qpdf_objstm", "qpdf, object streams, cross-reference stream"),
        _file("damage_originals", "mutool", "MuPDF, decompressed, indented dictionaries"),
    ]
    written = [
        Original("same_line_lf", "headers after endobj on the same line, LF, content on many lines",
                 write_pdf(PAGES, Layout("after", b"\n"))),
        Original("indented_lf", "indented headers, LF, content on one line",
                 write_pdf(PAGES, Layout("indent", b"\n"), one_line=True)),
        Original("own_line_cr", "headers on their own lines, CR, content on many lines",
                 write_pdf(PAGES, Layout("own", b"\r"))),
        Original("same_line_crlf", "headers after endobj on the same line, CR LF, content on one line",
                 write_pdf(PAGES, Layout("after", b"\r\n"), one_line=True)),
        Original("update_lf", "an incremental update, headers on their own lines, LF",
                 write_updated_pdf(PAGES, REVISED, Layout("own", b"\n"), one_line=True)),
        Original("object_streams_lf", "uncompressed object stream and cross-reference stream, LF",
                 write_object_stream_pdf(PAGES)),
    ]
    long_real = [
        _long_file("pdflatex_long", "pdfTeX, 14 pages, object streams, cross-reference stream"),
        _long_file("lualatex_long", "LuaTeX, 14 pages, object streams, cross-reference stream"),
        _long_file("dvipdfmx_long", "dvipdfmx, 14 pages, object streams, cross-reference stream"),
        _long_file("ghostscript_long", "Ghostscript, 14 pages, classic table, compressed content"),
        _long_file("qpdf_qdf_long", "qpdf QDF, 14 pages, uncompressed content, indirect lengths"),
        _long_file("mutool_long", "MuPDF, 14 pages, decompressed, classic table"),
    ]
    pages = long_pages()
    long_written = [
        Original("long_own_lf", "14 pages, headers on their own lines, LF, content on many lines",
                 write_pdf(pages, Layout("own", b"\n")), LONG_COPIES_EACH, True),
        Original("long_after_crlf", "14 pages, headers after endobj on the same line, CR LF, content on one line",
                 write_pdf(pages, Layout("after", b"\r\n"), one_line=True), LONG_COPIES_EACH, True),
    ]
    return real + written + long_real + long_written
