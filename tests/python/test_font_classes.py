"""The font, CMap and encoding classes and the font functions."""

import array
import collections
import gc
import inspect
import weakref

import pytest

import _kordune as k

EMBEDDED_CMAP = b"""/CIDInit /ProcSet findresource begin
begincmap
/CMapName /Kd-Embedded-H def
1 begincodespacerange <00> <ff> endcodespacerange
1 begincidchar <41> 7 endcidchar
2 begincidrange <20> <22> 5 <8140> <8142> 100 endcidrange
endcmap"""

# A one-byte code 81 followed by two-byte codes that start with 81.
CONFLICTING_CMAP = b"""begincmap
1 begincidchar <81> 1 endcidchar
1 begincidrange <8140> <8141> 2 endcidrange
endcmap"""


def cid_font_cmap(encoding):
    return k.PDFCIDFont(None, {"Encoding": encoding}).cmap


def embedded_cmap(data):
    return cid_font_cmap(k.PDFStream({}, data))


def test_font_names_are_registered_in_order():
    names = k.__all__
    start = names.index("CMap")
    assert names[start - 1] == "KEYWORD_DICT_END"
    assert names[start : start + 13] == [
        "CMap",
        "IdentityCMap",
        "IdentityCMapByte",
        "UnicodeMap",
        "CMapDB",
        "EncodingDB",
        "PDFFont",
        "PDFCIDFont",
        "name2unicode",
        "glyphname2unicode",
        "latin_encoding",
        "font_metrics",
        "get_widths",
    ]


@pytest.mark.parametrize(
    "function, expected",
    [
        (k.CMapDB.is_identity_cmap, "(name)"),
        (k.CMapDB.get_cmap, "(name)"),
        (k.CMapDB.get_unicode_map, "(name, vertical=False)"),
        (k.EncodingDB.get_encoding, "(name, diff=None)"),
        (k.CMap.decode, "(self, data)"),
        (k.IdentityCMap, "(vertical=False)"),
        (k.UnicodeMap.get_unichr, "(self, cid)"),
        (k.PDFFont, "(descriptor, widths, default_width=0.0)"),
        (k.PDFCIDFont, "(rsrcmgr, spec, strict=False)"),
        (k.PDFCIDFont.get_cmap_from_spec, "(self, spec, strict=False)"),
        (k.get_widths, "(seq)"),
        (k.font_metrics, "()"),
    ],
)
def test_signatures(function, expected):
    assert str(inspect.signature(function)) == expected


@pytest.mark.parametrize(
    "name, identity, identity_byte, cjk, vertical",
    [
        ("Identity-H", True, False, False, False),
        ("Identity-V", True, False, False, True),
        ("DLIdent-H", True, False, False, False),
        ("DLIdent-V", True, False, False, True),
        ("OneByteIdentityH", False, True, False, False),
        ("OneByteIdentityV", False, True, False, True),
        ("Identity-H\0", False, False, False, False),
        ("identity-h", False, False, False, False),
        ("H", False, False, True, False),
        ("V", False, False, True, True),
        ("UniJIS-UCS2-H", False, False, True, False),
        ("90ms-RKSJ-V", False, False, True, True),
        ("", False, False, False, False),
    ],
)
def test_cmap_db_predicates(name, identity, identity_byte, cjk, vertical):
    assert k.CMapDB.is_identity_cmap(name) is identity
    assert k.CMapDB.is_identity_cmap_byte(name) is identity_byte
    assert k.CMapDB.is_cjk_2byte_cmap(name) is cjk
    assert k.CMapDB.is_vertical(name) is vertical


@pytest.mark.parametrize(
    "name, cls, data, cids",
    [
        ("Identity-V", k.IdentityCMap, b"\x00\x41\x01", (65,)),
        ("Identity-H", k.IdentityCMap, b"\x12\x34\x00\x01", (0x1234, 1)),
        ("DLIdent-H", k.IdentityCMap, b"", ()),
        ("Identity-H\0", k.IdentityCMap, b"\x00\x41", (65,)),  # the NUL is removed
        ("\0OneByteIdentityH", k.IdentityCMapByte, b"AB", (65, 66)),
        ("OneByteIdentityV", k.IdentityCMapByte, b"\xff", (255,)),
    ],
)
def test_get_cmap_of_identity_names_reads_no_file(monkeypatch, without_pdfminer, name, cls, data, cids):
    monkeypatch.delenv("CMAP_PATH", raising=False)
    cmap = k.CMapDB.get_cmap(name)
    assert type(cmap) is cls
    assert cmap.decode(data) == cids
    assert not hasattr(cmap, "vertical")


@pytest.mark.parametrize("cls", [k.CMapDB, k.EncodingDB])
def test_lookup_classes_cannot_be_instantiated(cls):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)


@pytest.mark.parametrize(
    "cls",
    [k.CMap, k.IdentityCMap, k.IdentityCMapByte, k.UnicodeMap, k.CMapDB, k.EncodingDB, k.PDFFont, k.PDFCIDFont],
)
def test_classes_are_final(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


UNINITIALISED_USES = [
    (k.CMap, [lambda o: o.decode(b""), lambda o: o.attrs, lambda o: o.code2cid, repr]),
    (k.IdentityCMap, [lambda o: o.decode(b"")]),
    (k.IdentityCMapByte, [lambda o: o.decode(b"")]),
    (k.UnicodeMap, [lambda o: o.get_unichr(1), lambda o: o.cid2unichr, repr]),
    (k.PDFFont, [lambda o: o.to_unichr(1), lambda o: o.char_width(1)]),
    (
        k.PDFCIDFont,
        [lambda o: o.cmap, lambda o: o.get_cmap_from_spec({}), lambda o: o.to_unichr(1), lambda o: o.char_width(1)],
    ),
]


@pytest.mark.parametrize("cls, uses", UNINITIALISED_USES)
def test_instances_made_without_init_refuse_every_use(cls, uses):
    obj = cls.__new__(cls)
    gc.collect()  # a collection must cope with the instance too
    for use in uses:
        with pytest.raises(TypeError, match="not initialised"):
            use(obj)
    del obj
    gc.collect()


def test_methods_refuse_a_receiver_of_another_class():
    with pytest.raises(TypeError, match="CMap"):
        k.CMap.decode(k.IdentityCMap(), b"")
    with pytest.raises(TypeError, match="UnicodeMap"):
        k.UnicodeMap.get_unichr(k.CMap(), 1)


def test_empty_cmap():
    cmap = k.CMap()
    assert cmap.attrs == {}
    assert cmap.code2cid == {}
    assert cmap.decode(b"\x00\x41\xff") == ()
    assert repr(cmap) == "<CMap: ?>"
    assert cmap.code2cid is cmap.code2cid
    assert cmap.attrs is cmap.attrs


@pytest.mark.parametrize(
    "data",
    [b"A\x81\x41", bytearray(b"A\x81\x41"), memoryview(b"A\x81\x41"), array.array("B", b"A\x81\x41")],
)
def test_decode_takes_bytes_like_objects(data):
    cmap = embedded_cmap(EMBEDDED_CMAP)
    assert cmap.decode(data) == (7, 101)
    assert k.IdentityCMap().decode(data) == (0x4181,)
    assert k.IdentityCMapByte().decode(data) == (0x41, 0x81, 0x41)


def test_decode_copies_strided_views_in_order():
    assert k.IdentityCMapByte().decode(memoryview(b"a-b-c")[::2]) == (97, 98, 99)


@pytest.mark.parametrize(
    "cls, label",
    [(k.CMap, "CMap.decode"), (k.IdentityCMap, "IdentityCMap.decode"), (k.IdentityCMapByte, "IdentityCMapByte.decode")],
)
@pytest.mark.parametrize("data", ["text", 5, None, array.array("i", [1]), memoryview(b"ab").cast("b")])
def test_decode_refuses_other_arguments(cls, label, data):
    with pytest.raises(TypeError) as error:
        cls().decode(data)
    assert str(error.value) == f"{label} expects a bytes-like object"


@pytest.mark.parametrize("cls", [k.IdentityCMap, k.IdentityCMapByte])
def test_identity_maps_take_only_a_bool(cls):
    cls(True)
    cls(vertical=False)
    with pytest.raises(TypeError, match="^argument 'vertical': "):
        cls(1)


def test_cmap_views_of_an_embedded_cmap():
    cmap = embedded_cmap(EMBEDDED_CMAP)
    assert type(cmap) is k.CMap
    assert repr(cmap) == "<CMap: Kd-Embedded-H>"
    assert cmap.attrs == {"CMapName": "Kd-Embedded-H"}
    assert cmap.code2cid == {
        0x41: 7,
        0x20: 5,
        0x21: 6,
        0x22: 7,
        0x81: {0x40: 100, 0x41: 101, 0x42: 102},
    }
    # Explicit codes first, then each range in order.
    assert list(cmap.code2cid) == [0x41, 0x20, 0x21, 0x22, 0x81]


def test_code2cid_is_cached_and_changes_stay_in_the_view():
    cmap = embedded_cmap(EMBEDDED_CMAP)
    view = cmap.code2cid
    view[0x41] = "changed"
    assert cmap.code2cid is view
    assert cmap.code2cid[0x41] == "changed"
    assert cmap.decode(b"A") == (7,)
    assert embedded_cmap(EMBEDDED_CMAP).code2cid[0x41] == 7


def test_code2cid_through_a_cid_fails_and_caches_nothing():
    cmap = embedded_cmap(CONFLICTING_CMAP)
    for _ in range(2):
        with pytest.raises(TypeError):
            cmap.code2cid
    assert cmap.decode(b"\x81\x40") == (2,)


def test_code2cid_of_a_two_byte_range_over_the_whole_code_space():
    view = cid_font_cmap("UniJIS-UCS2-H").code2cid
    assert len(view) == 256
    assert all(len(row) == 256 for row in view.values())
    assert view[0x12][0x34] == 0x1234
    assert view[0xFF][0xFF] == 0xFFFF


def test_cached_views_take_part_in_cycle_collection():
    cmap = k.CMap()
    cmap.attrs["self"] = cmap
    cmap.code2cid["self"] = cmap
    unicode_map = k.UnicodeMap()
    unicode_map.cid2unichr["self"] = unicode_map
    refs = [weakref.ref(cmap), weakref.ref(unicode_map)]
    del cmap, unicode_map
    gc.collect()
    assert [ref() for ref in refs] == [None, None]


def test_empty_unicode_map():
    unicode_map = k.UnicodeMap()
    assert repr(unicode_map) == "<UnicodeMap: ?>"
    assert unicode_map.cid2unichr == {}
    assert unicode_map.cid2unichr is unicode_map.cid2unichr
    assert unicode_map.get_unichr(1) is None
    assert unicode_map.get_unichr(cid=2**32 - 1) is None


@pytest.mark.parametrize(
    "cid, error",
    [(-1, OverflowError), (2**32, OverflowError), ("1", TypeError), (1.0, TypeError), (None, TypeError)],
)
def test_cid_arguments(cid, error):
    calls = [
        k.UnicodeMap().get_unichr,
        k.PDFFont({}, {}).to_unichr,
        k.PDFFont({}, {}).char_width,
        k.PDFCIDFont(None, {}).to_unichr,
        k.PDFCIDFont(None, {}).char_width,
    ]
    for call in calls:
        with pytest.raises(error) as raised:
            call(cid)
        if error is TypeError:
            assert str(raised.value).startswith("argument 'cid': ")


def test_pdf_font_widths():
    font = k.PDFFont({}, {"65": 500, 66: None, "x": 1, 67: "wide"}, 1000)
    assert font.char_width(65) == 0.5
    assert [font.char_width(cid) for cid in (66, 67, 68)] == [1.0, 1.0, 1.0]
    assert font.to_unichr(65) == "65"
    assert font.to_unichr(2**32 - 1) == "4294967295"


@pytest.mark.parametrize(
    "widths, cid, width",
    [
        ({"+7": 250}, 7, 0.25),
        ({"-7": 250}, 7, 0.0),
        ({" 7": 250}, 7, 0.0),
        ({"7.0": 250}, 7, 0.0),
        ({"4294967296": 250, 0: 1}, 0, 0.001),
        ({7: 100, "7": 300}, 7, 0.3),  # the later key for the same CID wins
        ({True: 900}, 1, 0.9),
        ({7: 1.5e3}, 7, 1.5),
        ({7: True}, 7, 0.001),
        ({7.0: 100}, 7, 0.0),
        ({7: [1]}, 7, 0.0),
    ],
)
def test_pdf_font_reads_widths_leniently(widths, cid, width):
    assert k.PDFFont("any descriptor", widths).char_width(cid) == pytest.approx(width)


def test_pdf_font_accepts_dict_subclasses():
    class Widths(dict):
        def items(self):
            raise AssertionError("not called")

    assert k.PDFFont(None, Widths({5: 2000}), default_width=0).char_width(5) == 2.0


def test_pdf_font_argument_errors():
    with pytest.raises(TypeError, match="^widths must be a dict$"):
        k.PDFFont({}, [(65, 500)])
    # The default width is checked first.
    with pytest.raises(TypeError, match="^argument 'default_width': "):
        k.PDFFont({}, [], "wide")
    with pytest.raises(TypeError):
        k.PDFFont({})


def test_pdf_cid_font_argument_errors():
    with pytest.raises(TypeError, match="^spec must be a dict$"):
        k.PDFCIDFont(None, [("Encoding", "Identity-H")])
    # strict is checked first, and only for being a bool.
    with pytest.raises(TypeError, match="^argument 'strict': "):
        k.PDFCIDFont(None, [], strict=1)
    k.PDFCIDFont(object(), {}, strict=True)
    with pytest.raises(TypeError, match="^argument 'spec': keys must be str, got 'int'$"):
        k.PDFCIDFont(None, {1: "x"})
    with pytest.raises(TypeError, match="unsupported PDF object type"):
        k.PDFCIDFont(None, {"Encoding": object()})


def test_pdf_cid_font_cmap_is_a_new_copy_each_time():
    font = k.PDFCIDFont(None, {"Encoding": k.PDFStream({}, EMBEDDED_CMAP)})
    first = font.cmap
    first.code2cid[0x41] = "changed"
    second = font.cmap
    assert second is not first
    assert second.code2cid[0x41] == 7
    spec_cmap = font.get_cmap_from_spec({"Encoding": "Identity-V"})
    assert type(spec_cmap) is k.CMap
    assert spec_cmap.code2cid == second.code2cid
    with pytest.raises(TypeError, match="^argument 'strict': "):
        font.get_cmap_from_spec(None, strict="yes")


@pytest.mark.parametrize(
    "encoding, cls, cids",
    [
        ("Identity-V", k.IdentityCMap, (0x4142,)),
        ("OneByteIdentityH", k.IdentityCMapByte, (0x41, 0x42)),
        ("Kd-Unknown-H", k.CMap, ()),
    ],
)
def test_pdf_cid_font_cmap_classes(encoding, cls, cids):
    cmap = cid_font_cmap(encoding)
    assert type(cmap) is cls
    assert cmap.decode(b"AB") == cids


def test_pdf_cid_font_text_and_widths():
    font = k.PDFCIDFont(None, {"Subtype": "Type1", "BaseFont": "Helvetica"})
    assert font.to_unichr(65) == "A"
    assert font.char_width(65) == pytest.approx(0.667)
    font = k.PDFCIDFont(None, {"Widths": [500, 600], "FirstChar": 65})
    assert font.char_width(66) == pytest.approx(0.6)


@pytest.mark.parametrize(
    "seq, widths",
    [
        ([1, [500, 600], 10, 12, 300], {1: 500.0, 2: 600.0, 10: 300.0, 11: 300.0, 12: 300.0}),
        ((5, [100.5]), {5: 100.5}),
        ([5, ["x", 200]], {6: 200.0}),
        ([3, 1, 50], {}),
        ([], {}),
        ("ab", {}),
    ],
)
def test_get_widths(seq, widths):
    assert k.get_widths(seq) == widths


def test_get_widths_resolves_items():
    class Ref:
        def resolve(self):
            return [700]

    class Broken:
        def resolve(self):
            raise RuntimeError("unresolvable")

    assert k.get_widths([9, Ref()]) == {9: 700.0}
    with pytest.raises(TypeError, match="unsupported PDF object type"):
        k.get_widths([9, Broken()])


def test_get_widths_errors():
    with pytest.raises(TypeError, match="^get_widths expects a sequence$"):
        k.get_widths(5)
    with pytest.raises(TypeError):
        k.get_widths({1: [2]})

    class Failing:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            raise LookupError("no item")

    with pytest.raises(LookupError, match="no item"):
        k.get_widths(Failing())


class Named:
    def __init__(self, name):
        self.name = name


def test_get_encoding_bases():
    win_ansi = k.EncodingDB.get_encoding("WinAnsiEncoding")
    assert win_ansi[0x41] == "A"
    assert win_ansi[0x80] == "\u20ac"
    assert k.EncodingDB.get_encoding("StandardEncoding")[0x27] == "\u2019"
    assert k.EncodingDB.get_encoding("Nonsense") == k.EncodingDB.get_encoding("StandardEncoding")
    assert k.EncodingDB.get_encoding("MacRomanEncoding")[0x80] == "\u00c4"
    assert all(isinstance(code, int) and 0 <= code <= 255 for code in win_ansi)


@pytest.mark.parametrize("diff", [5, None, "AB", 1.5])
def test_get_encoding_ignores_a_diff_that_is_not_a_sequence_of_entries(diff):
    assert k.EncodingDB.get_encoding("WinAnsiEncoding", diff) == k.EncodingDB.get_encoding("WinAnsiEncoding")


def test_get_encoding_differences():
    diff = [65, k.LIT("B"), "space", 300, Named("C"), Named(b"D"), 32, k.KWD(b"Euro"), Named(5), 1.5, True, Named("x.notaglyph")]
    encoding = k.EncodingDB.get_encoding("WinAnsiEncoding", diff=diff)
    assert encoding[65] == "B"
    assert encoding[66] == "C"
    assert encoding[67] == "D"
    assert encoding[32] == "\u20ac"
    assert encoding[68] == "D"  # unchanged base
    assert encoding[1] == "x"  # True counts as code 1; "x.notaglyph" reads as "x"


@pytest.mark.parametrize("make", [list, tuple, collections.deque])
def test_get_encoding_reads_differences_from_any_sequence(make):
    diff = [65, k.LIT("Alpha"), k.LIT("Beta"), 300, 32, Named("Euro")]
    encoding = k.EncodingDB.get_encoding("WinAnsiEncoding", make(diff))
    assert (encoding[65], encoding[66], encoding[32]) == ("\u0391", "\u0392", "\u20ac")


@pytest.mark.parametrize("make", [iter, lambda items: (item for item in items), set,
                                  lambda items: dict.fromkeys(items),
                                  lambda items: map(lambda item: item, items)],
                         ids=["iterator", "generator", "set", "dict", "map"])
def test_get_encoding_refuses_differences_it_cannot_read_in_order(make):
    # Never dropped in silence: an iterable that is no sequence raises, naming the argument.
    with pytest.raises(TypeError, match="^argument 'diff': expected a sequence of codes and "
                                        "glyph names \\(a list or a tuple\\), not '"):
        k.EncodingDB.get_encoding("WinAnsiEncoding", make([65, k.LIT("Alpha")]))


def test_get_encoding_propagates_sequence_errors():
    class Failing:
        def __len__(self):
            raise ValueError("no length")

        def __getitem__(self, index):
            return 1

    with pytest.raises(ValueError, match="no length"):
        k.EncodingDB.get_encoding("WinAnsiEncoding", Failing())


@pytest.mark.parametrize(
    "name, text",
    [("A", "A"), ("uni0041", "A"), ("u1F600", "\U0001f600"), ("f_f_i", "ffi"), ("A.sc", "A"), ("uni00410042", "AB")],
)
def test_name2unicode(name, text):
    assert k.name2unicode(name) == text


@pytest.mark.parametrize("name", ["notdef", "", ".notdef", "nosuchglyph", "uD800"])
def test_name2unicode_errors(name):
    with pytest.raises(KeyError) as error:
        k.name2unicode(name)
    assert error.value.args == (f'Could not convert unicode name "{name}" to character',)


def test_glyphname2unicode():
    table = k.glyphname2unicode()
    assert table["A"] == "A"
    assert table["Euro"] == "\u20ac"
    assert all(isinstance(text, str) and len(text) == 1 for text in table.values())
    table["A"] = "changed"
    assert k.glyphname2unicode()["A"] == "A"


def test_latin_encoding():
    rows = k.latin_encoding()
    assert len(rows) == 230
    assert rows[0] == ("A", 65, 65, 65, 65)
    assert rows[1] == ("AE", 225, 174, 198, 198)
    assert rows[-1] == ("zero", 48, 48, 48, 48)
    assert ("Aacute", None, 231, 193, 193) in rows
    assert [row[0] for row in rows] == sorted(row[0] for row in rows)


FONT_NAMES = {
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique", "Symbol", "Times-Bold",
    "Times-BoldItalic", "Times-Italic", "Times-Roman", "ZapfDingbats", "Arial", "Arial,Italic",
    "Arial,Bold", "Arial,BoldItalic", "CourierNew", "CourierNew,Italic", "CourierNew,Bold",
    "CourierNew,BoldItalic", "TimesNewRoman", "TimesNewRoman,Italic", "TimesNewRoman,Bold",
    "TimesNewRoman,BoldItalic",
}  # fmt: skip


def test_font_metrics():
    metrics = k.font_metrics()
    assert set(metrics) == FONT_NAMES
    descriptor, widths = metrics["Arial,Bold"]
    assert descriptor == {"FontName": "Arial,Bold", "Ascent": 718.0, "Descent": -207.0}
    assert widths == metrics["Helvetica-Bold"][1]
    assert metrics["Helvetica"][1]["A"] == 667
    assert type(metrics["Courier"][1][" "]) is int
    metrics["Helvetica"][1]["A"] = 0
    assert k.font_metrics()["Helvetica"][1]["A"] == 667
