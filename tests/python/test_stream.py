"""The PDFStream class: made from Python values or met in documents, decoded through them."""
import copy
import inspect
import zlib

import pytest

from _kordune import LIT, PDFDocument, PDFStream, _testing
from pdf_fixtures import flate_stream, pages_pdf

DOC = pages_pdf([b""])


def test_holds_raw_bytes_undecoded_without_a_document():
    attrs = {"Length": 3}
    s = PDFStream(attrs, b"abc")
    assert s.attrs is attrs
    assert s.rawdata == s.get_rawdata() == s.get_data() == b"abc"
    assert s.decipher is None
    assert repr(s) == "PDFStream(3 bytes)"


def test_text_rawdata_is_taken_as_utf8():
    assert PDFStream({}, "é").rawdata == b"\xc3\xa9"


def test_owns_a_copy_of_its_data():
    raw = bytearray(b"abc")
    s = PDFStream({}, bytes(raw))
    raw[0] = 0
    assert s.rawdata == b"abc"


@pytest.mark.parametrize(
    "filter_value",
    [LIT("FlateDecode"), "FlateDecode", [LIT("FlateDecode")]],
    ids=["literal", "str", "array"],
)
def test_decodes_through_a_document(filter_value):
    s = PDFStream({"Filter": filter_value}, zlib.compress(b"inflated"), doc=PDFDocument(DOC))
    assert s.get_data() == b"inflated"
    assert s.rawdata == zlib.compress(b"inflated")


def test_pdfminer_literal_names_a_filter_too():
    from pdfminer.psparser import PSLiteral

    s = PDFStream({"Filter": PSLiteral(b"FlateDecode")}, zlib.compress(b"x"), PDFDocument(DOC))
    assert s.get_data() == b"x"


def test_later_changes_to_attrs_do_not_reach_the_stream():
    s = PDFStream({}, zlib.compress(b"data"), PDFDocument(DOC))
    s.attrs["Filter"] = "FlateDecode"
    assert s.attrs == {"Filter": "FlateDecode"}
    assert s.get_data() == zlib.compress(b"data")


def test_decoding_needs_a_real_document():
    s = PDFStream({}, b"abc", doc=object())
    assert s.rawdata == b"abc"
    with pytest.raises(TypeError, match="PDFDocument"):
        s.get_data()


@pytest.mark.parametrize(
    "args, message",
    [
        (([("Length", 1)], b""), "^argument 'attrs': expected dict, got 'list'$"),
        (({1: 2}, b""), "^argument 'attrs': keys must be str, got 'int'$"),
        (({"Set": {1}}, b""), "^unsupported PDF object type$"),
        (({}, bytearray(b"x")), "^rawdata must be bytes or str$"),
        (({}, None), "^rawdata must be bytes or str$"),
    ],
    ids=["attrs-not-dict", "key-not-str", "value", "bytearray", "none"],
)
def test_construction_errors(args, message):
    with pytest.raises(TypeError, match=message):
        PDFStream(*args)


def test_document_streams_carry_their_document():
    data = pages_pdf([b"/Contents 9 0 R"],
                     extra={9: b"<< /Length 11 /Filter /ASCIIHexDecode >>\nstream\n68656C6C6F>\nendstream"})
    doc = PDFDocument(data)
    s = doc.getobj(9)
    assert s.rawdata == b"68656C6C6F>"
    assert s.get_data() == b"hello"
    assert s.get_data() is not s.get_data()  # decoded afresh every time


def test_stream_objects_and_engine_streams_convert_both_ways():
    # Into the engine: the stream as made, not its Python dict as changed since.
    inner = PDFStream({"Length": 1}, b"z")
    inner.attrs["Changed"] = True
    assert _testing.pdf_object(inner) == ("stream", {"Length": ("int", 1)}, b"z")
    # Out of the engine: a PDFStream with the converted attributes and the given document.
    doc = PDFDocument(DOC)
    made = _testing.object_to_py(("stream", {"Filter": ("name", "FlateDecode")},
                                  zlib.compress(b"out")), doc=doc)[0]
    assert isinstance(made, PDFStream) and made.attrs == {"Filter": "FlateDecode"}
    assert made.get_data() == b"out"


def test_signature_and_docstring():
    assert str(inspect.signature(PDFStream)) == "(attrs, rawdata, doc=None)"
    assert PDFStream.__doc__ == "PDF Stream - dictionary attributes + binary data."
    assert str(inspect.signature(PDFStream.get_data)) == "(self)"


# A page whose content stream leads back to the page (/P), so that its values form a cycle
# through the stream: page -> /Contents -> stream -> /P -> page.
CYCLIC = pages_pdf([b"/Contents 10 0 R"],
                   extra={10: flate_stream(b"BT ET", b"/P 3 0 R /Note (kept)")})


def test_copy_shares_the_data_and_the_attribute_dict():
    doc = PDFDocument(CYCLIC)
    original = doc.get_page(0).attrs["Contents"]
    shallow = copy.copy(original)
    assert type(shallow) is PDFStream and shallow is not original
    assert shallow.attrs is original.attrs
    assert shallow.rawdata == original.rawdata
    assert shallow.get_data() == original.get_data() == b"BT ET"
    made = PDFStream({"Length": 3}, b"abc")
    assert copy.copy(made).attrs is made.attrs and copy.copy(made).get_data() == b"abc"


def test_deepcopy_copies_the_attributes_and_keeps_the_cycles():
    doc = PDFDocument(CYCLIC)
    attrs = doc.get_page(0).attrs
    copied = copy.deepcopy(attrs)
    stream = copied["Contents"]
    assert type(stream) is PDFStream and stream is not attrs["Contents"]
    assert stream.attrs is not attrs["Contents"].attrs
    assert stream.attrs["Note"] == b"kept"
    # The page the stream leads to is copied once, and leads back to the copied stream.
    page = stream.attrs["P"]
    assert page is not attrs["Contents"].attrs["P"] and page["Contents"] is stream
    assert page["Parent"] is copied["Parent"] and copied["Parent"]["Kids"] == [page]
    # The copy still decodes through the document; changing it leaves the original alone.
    assert stream.get_data() == b"BT ET"
    stream.attrs["Note"] = b"changed"
    assert attrs["Contents"].attrs["Note"] == b"kept"
    lone = copy.deepcopy(PDFStream({"Kids": [1, [2]]}, b"abc"))
    assert lone.attrs == {"Kids": [1, [2]]} and lone.rawdata == b"abc"
