"""The codec functions and the Arcfour, CCITTG4Parser and CCITTFaxDecoder classes."""
import array
import gc
import inspect
import threading

import pytest

import _kordune
from _kordune import (Arcfour, CCITTFaxDecoder, CCITTG4Parser, ascii85decode, asciihexdecode,
                      lzwdecode, lzwdecode_with_earlychange, rldecode)


def test_registration_order():
    names = _kordune.__all__
    start = names.index("ascii85decode")
    assert names[start:start + 8] == [
        "ascii85decode", "asciihexdecode", "lzwdecode", "lzwdecode_with_earlychange",
        "rldecode", "Arcfour", "CCITTG4Parser", "CCITTFaxDecoder"]
    assert names[start - 1] == "safe_rect_list"
    # ImageWriter follows the document step and the font step, and precedes the layout step.
    at = names.index("ImageWriter")
    assert at > names.index("KEYWORD_DICT_END")
    for earlier in ("get_widths",):
        assert earlier not in names or names.index(earlier) < at
    for later in ("LTPage", "extract_text", "Plane"):
        assert later not in names or names.index(later) > at


@pytest.mark.parametrize("function, data, expected", [
    (ascii85decode, b"<~87cURDZ~>", b"Hello"),
    (ascii85decode, b"!!z", bytes(5)),
    (asciihexdecode, b"48 65 6C 6C 6F>", b"Hello"),
    (asciihexdecode, b"ABC", b"\xab\xc0"),
    (rldecode, b"\x02ABC\xfeD\x80", b"ABCDDD"),
    (lzwdecode, bytes.fromhex("800B6050220C0C8501"), b"-----A---B"),
])
def test_functions_decode(function, data, expected):
    assert function(data) == expected
    # Any buffer of unsigned bytes will do.
    assert function(bytearray(data)) == expected
    assert function(memoryview(data)) == expected
    assert function(array.array("B", data)) == expected


def test_lzw_early_change():
    data = bytes.fromhex("800B6050220C0C8501")
    assert lzwdecode_with_earlychange(data) == b"-----A---B"
    assert lzwdecode_with_earlychange(data, 0) == b"-----A---B"
    assert lzwdecode_with_earlychange(data=data, early_change=1) == b"-----A---B"


@pytest.mark.parametrize("function, label", [
    (ascii85decode, "ascii85decode"), (asciihexdecode, "asciihexdecode"),
    (rldecode, "rldecode"), (lzwdecode, "lzwdecode"),
    (lzwdecode_with_earlychange, "lzwdecode_with_earlychange")])
@pytest.mark.parametrize("bad", ["text", [1, 2], array.array("i", [1]), array.array("b", [1]), 3])
def test_functions_refuse_what_is_not_bytes(function, label, bad):
    with pytest.raises(TypeError, match=f"^{label} expects a bytes-like object$"):
        function(bad)


def test_early_change_is_converted_first():
    with pytest.raises(TypeError, match="early_change"):
        lzwdecode_with_earlychange("not bytes", "1")
    with pytest.raises(OverflowError):
        lzwdecode_with_earlychange(b"", 2**31)


def test_function_signatures():
    assert str(inspect.signature(lzwdecode_with_earlychange)) == "(data, early_change=1)"
    for function in (ascii85decode, asciihexdecode, rldecode, lzwdecode):
        assert str(inspect.signature(function)) == "(data)"


def test_arcfour_continues_its_key_stream():
    key = b"Secret"
    whole = Arcfour(key).process(b"Plaintext")
    cipher = Arcfour(key)
    assert cipher.process(b"Pla") + cipher.process(b"intext") == whole
    assert Arcfour(key).process(whole) == b"Plaintext"
    # The published RC4 test vector for the key "Key".
    assert Arcfour(b"Key").process(b"Plaintext").hex() == "bbf316e8d940af0ad3"


@pytest.mark.parametrize("key", [b"", bytes(257)])
def test_arcfour_key_length(key):
    with pytest.raises(ValueError, match="^RC4 key must be 1-256 bytes$"):
        Arcfour(key)
    Arcfour(bytes(256))


def test_arcfour_type_errors():
    with pytest.raises(TypeError, match="^Arcfour expects a bytes-like object$"):
        Arcfour("key")
    with pytest.raises(TypeError, match="^Arcfour.process expects a bytes-like object$"):
        Arcfour(b"k").process("data")


def test_arcfour_refuses_a_second_process_call_while_one_runs():
    cipher = Arcfour(b"k")
    errors = []
    for _ in range(5):
        # The long call runs without the interpreter lock, so this thread gets to call meanwhile.
        worker = threading.Thread(target=cipher.process, args=(bytes(32 << 20),))
        worker.start()
        while worker.is_alive() and not errors:
            try:
                cipher.process(b"x")
            except RuntimeError as error:
                errors.append(str(error))
        worker.join()
        if errors:
            break
    assert errors == ["Already borrowed"]


def test_parser_state_after_construction():
    p = CCITTG4Parser(4)
    assert (p._color, p._curpos, p._curline) == (1, -1, [1, 1, 1, 1])
    assert p._get_bits() == ""
    assert CCITTG4Parser(4, bytealign=True)._curline == [1, 1, 1, 1]


def test_parser_horizontal_hook():
    p = CCITTG4Parser(5)
    p._curline = [0, 0, 0, 0, 0]
    p._color = 1
    p._curpos = 1
    p._do_horizontal(2, 5)
    assert p._curline == [0, 1, 1, 0, 0]
    assert p._curpos == 5
    assert p._color == 1
    assert p._get_bits() == "01100"


def test_parser_vertical_pass_and_reset_hooks():
    p = CCITTG4Parser(8)
    p.feedbytes(bytes([0b00110000, 0b01100000]))  # H W3 B5: the line 11100000 completes
    assert p._curpos == -1
    p._do_vertical(0)  # a0 moves to b1 = 3
    assert p._curpos == 3 and p._get_bits() == "111" and p._color == 0
    p._reset_line()
    assert p._curline == [1] * 8 and p._curpos == -1 and p._color == 1
    p._do_pass()  # the reference line is now all white: b1 = b2 = 8
    assert p._curpos == 8


def test_parser_property_errors():
    p = CCITTG4Parser(3)
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del p._curpos
    with pytest.raises(OverflowError):
        p._color = 200
    with pytest.raises(TypeError, match="^argument 'value': "):
        p._color = "1"
    with pytest.raises(TypeError, match="^argument 'value': "):
        p._curline = "111"
    with pytest.raises(OverflowError):
        p._curline = [1, 300]
    with pytest.raises(TypeError, match="dx"):
        p._do_vertical(1.5)
    with pytest.raises(OverflowError):
        CCITTG4Parser(-1)
    with pytest.raises(TypeError, match="bytealign"):
        CCITTG4Parser(8, 1)
    with pytest.raises(TypeError, match="^CCITTG4Parser.feedbytes expects a bytes-like object$"):
        p.feedbytes("abc")


# Mended: whatever the hooks set, every step stays within the lines.
@pytest.mark.parametrize("line, pos, color", [
    ([], 5, 1), ([0, 1], 7, 0), ([0] * 20, 15, 1), ([0, 0, 0, 0], 2**63 - 1, 1),
    ([0, 0, 0, 0], -2**63, 0), ([9, -3, 127, -128], 2, -7), ([1], -100, 5)])
def test_hooks_never_step_outside_the_lines(line, pos, color):
    p = CCITTG4Parser(4)
    for _ in range(2):
        for step in (lambda: p._do_vertical(-3), lambda: p._do_vertical(2**31 - 1),
                     lambda: p._do_vertical(-2**31), p._do_pass,
                     lambda: p._do_horizontal(2**64 - 1, 2**64 - 1),
                     lambda: p.feedbytes(b"\x5a\xff\x00\x13\x0f")):
            p._curline, p._curpos, p._color = line, pos, color
            step()
            assert len(p._get_bits()) <= max(len(p._curline), 4)
        p._reset_line()


# Mended: widths that cannot be allocated are refused with an error, never an abort.
@pytest.mark.parametrize("width", [2**40, 2**64 - 1])
def test_huge_widths_raise(width):
    with pytest.raises((ValueError, MemoryError)):
        CCITTG4Parser(width)
    with pytest.raises((ValueError, MemoryError)):
        CCITTFaxDecoder(width)


def test_decoder_output_line():
    d = CCITTFaxDecoder(3)
    assert d.close() == b""
    d.output_line(0, [1, 0, 1])
    assert d.close() == b"\xa0"
    assert d.close() == b"\xa0"  # close keeps the rows
    r = CCITTFaxDecoder(3, reversed=True)
    r.output_line(0, [1, 0, 1])
    assert r.close() == b"\x40"
    b = CCITTFaxDecoder(2)
    b.output_line(7, b"\x00\x07")
    b.output_line(0, bytearray(b"\x01\x00\x05\x00\x00\x00\x00\x00\x09"))
    b.output_line(0, (True, 0, 2**63 - 1))
    assert b.close() == b"\x40\xa0\x80\xa0"


# With `reversed`, each cell v becomes 1 - v first and every non-zero result sets its bit, so a
# cell of 2 (or -1, or any other value but 0 and 1) sets its bit either way.
@pytest.mark.parametrize("reversed_, bits, expected", [
    (False, [1, 0, 1], 0xA0),
    (True, [1, 0, 1], 0x40),
    (False, [2, 0, 1], 0xA0),
    (True, [2, 0, 1], 0xC0),
    (True, b"\x02\x00\x01", 0xC0),
    (True, [-1, 1, 0], 0xA0),
    (True, (True, 0, 2**63 - 1), 0x60),
])
def test_output_line_inverts_each_cell_before_packing(reversed_, bits, expected):
    decoder = CCITTFaxDecoder(3, reversed=reversed_)
    decoder.output_line(0, bits)
    assert decoder.close() == bytes([expected])


@pytest.mark.parametrize("bits", ["101", [1, 0.5], [2**64], None, 5])
def test_decoder_output_line_refuses_other_bits(bits):
    with pytest.raises(TypeError, match="^bits must be bytes-like or a sequence of ints$"):
        CCITTFaxDecoder(3).output_line(0, bits)


def test_decoder_feedbytes():
    d = CCITTFaxDecoder(8)
    d.feedbytes(b"\xff")
    assert d.close() == b"\xff" * 8
    d.feedbytes(bytearray(b"\x80"))
    assert d.close() == b"\xff" * 9
    r = CCITTFaxDecoder(8, False, True)
    r.feedbytes(b"\xff")
    assert r.close() == bytes(8)
    with pytest.raises(TypeError, match="^CCITTFaxDecoder.feedbytes expects a bytes-like object$"):
        d.feedbytes([1])


def test_class_signatures():
    assert CCITTG4Parser.__text_signature__ == "(width, bytealign=False)"
    assert CCITTFaxDecoder.__text_signature__ == "(width, bytealign=False, reversed=False)"
    assert Arcfour.__text_signature__ == "(key)"
    # As the module's other classes: "self", which inspect keeps apart from the parameters.
    assert str(inspect.signature(CCITTG4Parser._do_horizontal)) == "(self, n1, n2)"
    assert str(inspect.signature(CCITTG4Parser(1)._do_horizontal)) == "(n1, n2)"
    assert str(inspect.signature(CCITTFaxDecoder.output_line)) == "(self, y, bits)"
    assert str(inspect.signature(Arcfour(b"k").process)) == "(data)"


# Instances made without __init__ hold no engine object: every member raises TypeError.
@pytest.mark.parametrize("cls, calls", [
    (Arcfour, [lambda o: o.process(b"x")]),
    (CCITTG4Parser, [lambda o: o.feedbytes(b"x"), lambda o: o._do_pass(),
                     lambda o: o._do_vertical(0), lambda o: o._do_horizontal(1, 1),
                     lambda o: o._reset_line(), lambda o: o._get_bits(), lambda o: o._color,
                     lambda o: o._curpos, lambda o: o._curline,
                     lambda o: setattr(o, "_color", 1), lambda o: setattr(o, "_curline", [1])]),
    (CCITTFaxDecoder, [lambda o: o.feedbytes(b"x"), lambda o: o.output_line(0, [1]),
                       lambda o: o.close()]),
])
def test_uninitialised_instances_raise(cls, calls):
    obj = cls.__new__(cls)
    for call in calls:
        with pytest.raises(TypeError, match="^_kordune.[A-Za-z0-9]+ object is not initialised$"):
            call(obj)
    del obj
    gc.collect()


def test_methods_refuse_other_selves():
    with pytest.raises(TypeError):
        CCITTG4Parser._get_bits(CCITTFaxDecoder(1))
    with pytest.raises(TypeError):
        Arcfour.process(object(), b"x")
