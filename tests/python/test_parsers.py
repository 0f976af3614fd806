"""The parser classes PSBaseParser, PSStackParser and PDFParser."""
import inspect
import io
import os
import re
import socket

import pytest

from _kordune import (KWD, LIT, PDFParser, PSBaseParser, PSKeyword, PSLiteral, PSStackParser,
                      repair_pdf)


def drain(read):
    out = []
    with pytest.raises(Exception) as end:
        while True:
            out.append(read())
    return out, end.value


def test_tokens_with_positions_then_eof():
    from pdfminer.psexceptions import PSEOF

    parser = PSBaseParser(b"/Name 12 (str) 1.5 true <41> R")
    tokens, end = drain(parser.nexttoken)
    assert tokens == [(0, LIT("Name")), (6, 12), (9, b"str"), (15, 1.5), (19, True), (24, b"A"),
                      (29, KWD(b"R"))]
    assert tokens[0][1] is LIT("Name") and tokens[-1][1] is KWD("R")
    assert type(end) is PSEOF and str(end) == "Unexpected EOF"
    with pytest.raises(PSEOF):  # and again
        parser.nexttoken()


def test_seek_and_tell():
    from pdfminer.psexceptions import PSEOF

    parser = PSBaseParser(b"1 22 333 4444")
    assert parser.tell() == 0
    parser.nexttoken()
    assert parser.tell() == 1
    parser.seek(5)
    assert parser.nexttoken() == (5, 333)
    parser.seek(100)
    assert parser.tell() == 100
    with pytest.raises(PSEOF):
        parser.nexttoken()
    with pytest.raises(OverflowError):
        parser.seek(-1)
    with pytest.raises(TypeError):
        parser.seek("1")


def test_syntax_errors():
    from pdfminer.psexceptions import PSSyntaxError

    with pytest.raises(PSSyntaxError, match="^unexpected end of input$"):
        PSBaseParser(b"(never closed").nexttoken()
    with pytest.raises(PSSyntaxError, match="^unexpected end of input$"):
        PSStackParser(b"[1 (open").nextobject()


def test_without_pdfminer_errors_are_value_errors(without_pdfminer):
    with pytest.raises(ValueError, match="^Unexpected EOF$"):
        PSBaseParser(b"").nexttoken()
    with pytest.raises(ValueError, match="^unexpected end of input$"):
        PSBaseParser(b"(x").nexttoken()
    with pytest.raises(ValueError, match="^Unexpected EOF$"):
        PSStackParser(b"").nextobject()
    with pytest.raises(ValueError, match="^unexpected end of input$"):
        PDFParser(b"").nextobject()


def test_stack_parser_builds_values():
    from pdfminer.psexceptions import PSEOF

    values, end = drain(PSStackParser(b"[1 2] << /K /V >> { 3 dup } 7 def").nextobject)
    assert values == [(0, [1, 2]), (6, {"K": LIT("V")}), (18, [3]), (28, 7)]
    assert type(end) is PSEOF


def test_pdf_parser_reads_objects_and_references():
    from pdfminer.pdftypes import PDFObjRef
    from pdfminer.psexceptions import PSSyntaxError

    parser = PDFParser(b"1 0 R 5 6 << /Type /Page /Kids [3 0 R] >>")
    (pos, ref) = parser.nextobject()
    assert pos == 0 and isinstance(ref, PDFObjRef) and (ref.objid, ref.genno) == (1, 0)
    assert ref.doc is None
    # After 5, the 6 and the << were read ahead to look for a reference: the next two calls
    # report the position past them, where reading stood.
    five, six, (pos, value) = parser.nextobject(), parser.nextobject(), parser.nextobject()
    assert (five, six, pos) == ((5, 5), (12, 6), 12)
    assert value[LIT("Type")] is LIT("Page")
    assert [r.objid for r in value[LIT("Kids")]] == [3]
    for _ in range(2):  # the end of the input, every time
        with pytest.raises(PSSyntaxError, match="^unexpected end of input$"):
            parser.nextobject()


def test_references_past_what_object_numbers_hold_read_as_none():
    parser = PDFParser(b"4294967296 0 R -1 0 R 5 4294967296 R [4294967301 0 R 7 0 R]")
    values = [parser.nextobject()[1] for _ in range(4)]
    assert values[:3] == [None, None, None]
    assert values[3][0] is None and values[3][1].objid == 7


@pytest.mark.parametrize(
    "make_input, has_path",
    [
        (lambda p: p.read_bytes(), False),
        (lambda p: str(p), True),
        (lambda p: p, True),
        (lambda p: open(p, "rb"), True),
        (lambda p: io.BytesIO(p.read_bytes()), False),
    ],
    ids=["bytes", "str-path", "pathlib", "named-file", "bytesio"],
)
@pytest.mark.parametrize("cls", [PSBaseParser, PSStackParser, PDFParser])
def test_inputs(tmp_path, make_input, has_path, cls):
    path = tmp_path / "input.ps"
    path.write_bytes(b"42 /X")
    source = make_input(path)
    parser = cls(source)
    read = parser.nexttoken if cls is PSBaseParser else parser.nextobject
    assert read() == (0, 42)
    path.write_bytes(b"changed")  # the parser works on its own copy
    assert read()[1] is LIT("X")
    if cls is PDFParser:
        assert parser.get_data() == b"42 /X"
        assert parser.get_path() == (str(path) if has_path else None)
    if hasattr(source, "close"):
        source.close()


def test_bad_input():
    with pytest.raises(TypeError, match="^expected bytes-like object, file-like object, or path-like$"):
        PSBaseParser(42)


def test_paths_that_name_no_readable_file_say_why(tmp_path):
    # Nothing here is opened: a FIFO would wait for a writer.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    loop = tmp_path / "loop"
    os.symlink(loop, loop)
    with socket.socket(socket.AF_UNIX) as listener:
        listener.bind(str(tmp_path / "sock"))
        cases = [
            (tmp_path / "missing.pdf", "No such file or directory"),
            (tmp_path, "Is a directory"),
            (fifo, r"not a regular file \(a FIFO\)"),
            (tmp_path / "sock", r"not a regular file \(a socket\)"),
            ("/dev/null", r"not a regular file \(a device\)"),
            (loop, "Too many levels of symbolic links"),
            ("", "No such file or directory"),
        ]
        for path, cause in cases:
            for call in (repair_pdf, PSBaseParser, PSStackParser, PDFParser):
                for given in (str(path), path):  # a str or a path object
                    with pytest.raises(ValueError,
                                       match=f"^failed to read {re.escape(str(path))}: {cause}$"):
                        call(given)


@pytest.mark.parametrize(
    "member, signature",
    [
        (PSBaseParser, "(fp)"),
        (PSStackParser, "(fp)"),
        (PDFParser, "(fp)"),
        (PSBaseParser.seek, "(self, pos)"),
        (PSBaseParser.nexttoken, "(self)"),
        (PDFParser.get_path, "(self)"),
    ],
)
def test_signatures(member, signature):
    assert str(inspect.signature(member)) == signature


def test_docstrings():
    assert PSBaseParser.__doc__ == "PostScript base parser."
    assert PSStackParser.__doc__ == "PostScript stack parser."
    assert PDFParser.__doc__ == "PDF object parser."
