"""The module constants and where the document names sit in the registration order."""
import _kordune
from _kordune import KWD, PSKeyword, decode_text


def test_pdf_doc_encoding_is_the_text_of_every_byte():
    table = _kordune.PDFDocEncoding
    assert type(table) is str and len(table) == 256
    assert table[0x41] == "A"
    assert table[0x80] == "\u2022"
    assert table[0x18] == "\u02d8"
    assert table[0xA0] == "\u20ac"
    assert table[0xAD] == "\x00"
    assert table[0x09] == "\t"
    assert all(table[i] == decode_text(bytes([i])) for i in range(256))


def test_inf_is_the_largest_32_bit_int():
    assert type(_kordune.INF) is int
    assert _kordune.INF == 2147483647


def test_matrix_identity_is_a_tuple_of_floats():
    matrix = _kordune.MATRIX_IDENTITY
    assert type(matrix) is tuple
    assert matrix == (1, 0, 0, 1, 0, 0)
    assert all(type(x) is float for x in matrix)


KEYWORDS = {
    "KEYWORD_PROC_BEGIN": b"{",
    "KEYWORD_PROC_END": b"}",
    "KEYWORD_ARRAY_BEGIN": b"[",
    "KEYWORD_ARRAY_END": b"]",
    "KEYWORD_DICT_BEGIN": b"<<",
    "KEYWORD_DICT_END": b">>",
}


def test_keyword_constants_are_the_interned_keywords():
    for name, spelling in KEYWORDS.items():
        keyword = getattr(_kordune, name)
        assert type(keyword) is PSKeyword
        assert keyword.name == spelling
        assert keyword is KWD(spelling)
        assert keyword is KWD(spelling.decode())


DOCUMENT_STEP = [
    "PSLiteral", "PSKeyword", "NumberTree",
    "LIT", "KWD", "decode_text", "isnumber",
    "PDFDocEncoding", "INF", "MATRIX_IDENTITY",
    *KEYWORDS,
]


def test_document_names_are_registered_in_order():
    names = _kordune.__all__
    positions = [names.index(name) for name in DOCUMENT_STEP]
    assert positions == sorted(positions)
    assert names.index("PDFDocEncoding") == names.index("isnumber") + 1
    constants = names.index("PDFDocEncoding")
    assert names[constants:constants + 9] == DOCUMENT_STEP[7:]


def test_testing_probes_stay_out_of_all():
    assert "_testing" not in _kordune.__all__
