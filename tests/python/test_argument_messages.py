"""Argument errors in Python's words (issue 72): each names the argument, what it takes and, for a
value inside it, the value's place; none names a type of the binding layer. A file object in text
mode is refused before it is read, and a read() that gives anything but bytes is refused too."""
import inspect
import io
import pathlib
import re
import tempfile

import pytest

import _kordune as k
from pdf_fixtures import make_pdf, pages_pdf
from table_fixtures import LETTER, grid_content, letter_geometry, table_pdf

PDF = table_pdf([grid_content("a")])
IDENTITY = (1, 0, 0, 1, 0, 0)
BINDING_NAMES = re.compile(r"Py(String|Bool|Dict|Tuple|List|Any)\b")
TEXT_MODE = "the file object is in text mode: open the file in binary mode ('rb')"
GEOMETRIES = ("geometries is a list of (page_bbox, mediabox, initial_doctop, force_crop) tuples "
              "or of dicts with those keys")
SEGMENTS = "a sequence of segments, each a command and its points, such as ('l', (x, y))"


class Reader:
    """A file object whose read() gives `result`."""

    def __init__(self, result):
        self.result = result

    def read(self):
        return self.result


def text_spooled(reader):
    """reader() of a tempfile.SpooledTemporaryFile in text mode, which is no io.TextIOBase."""
    with tempfile.SpooledTemporaryFile(mode="w+") as text:
        text.write("%PDF-1.7")
        text.seek(0)
        return reader(text)


def setter(obj, name, value):
    def call():
        setattr(obj, name, value)
    return call


def cases(tmp):
    """(call, exception, message): each call fails at its one bad argument."""
    doc = k.PDFDocument(PDF)
    html = lambda **kw: k.HTMLConverter(None, io.BytesIO(), **kw)  # noqa: E731
    tables = lambda settings: k.extract_tables_from_document(  # noqa: E731
        doc, [letter_geometry()], settings)
    curve = k.LTCurve(1.0, [(0, 0)])
    return {
        # str
        "str": (lambda: k.extract_text(PDF, password=b"x"), TypeError,
                "argument 'password': expected str, got 'bytes'"),
        "str-codec": (lambda: k.XMLConverter(None, io.BytesIO(), codec=None), TypeError,
                      "argument 'codec': expected str, got 'NoneType'"),
        "str-or-bytes": (lambda: k.LIT(5), TypeError,
                         "argument 'name': expected str or bytes, got 'int'"),
        "str-tag": (lambda: k.TagExtractor(None, io.BytesIO()).begin_tag(5, None), TypeError,
                    "argument 'tag': expected str or PSLiteral, got 'int'"),
        # bool
        "bool": (lambda: k.extract_text(PDF, caching=1), TypeError,
                 "argument 'caching': expected bool, got 'int'"),
        "bool-init": (lambda: k.LAParams(detect_vertical=1), TypeError,
                      "argument 'detect_vertical': expected bool, got 'int'"),
        "bool-setter": (setter(k.LAParams(), "all_texts", "yes"), TypeError,
                        "argument 'all_texts': expected bool, got 'str'"),
        # dict
        "dict": (lambda: html(rect_colors=True), TypeError,
                 "argument 'rect_colors': expected dict, got 'bool'"),
        "dict-attrs": (lambda: k.PDFStream([("Length", 1)], b""), TypeError,
                       "argument 'attrs': expected dict, got 'list'"),
        "dict-value": (lambda: html(text_colors={"char": 1}), TypeError,
                       "argument 'text_colors': key 'char': expected str, got 'int'"),
        # dict keys
        "keys-settings": (lambda: tables({1: 2}), TypeError,
                          "argument 'table_settings': keys must be str, got 'int'"),
        "keys-text-settings": (lambda: tables({"text_settings": {b"x": 1}}), TypeError,
                               "argument 'table_settings': key 'text_settings': keys must be "
                               "str, got 'bytes'"),
        "keys-attrs": (lambda: k.PDFStream({1: 2}, b""), TypeError,
                       "argument 'attrs': keys must be str, got 'int'"),
        "keys-nested": (lambda: k.PDFStream({"Kids": [{"A": {2: 1}}]}, b""), TypeError,
                        "argument 'attrs': key 'Kids': item 0: key 'A': keys must be str, "
                        "got 'int'"),
        "keys-spec": (lambda: k.PDFCIDFont(None, {1: "x"}), TypeError,
                      "argument 'spec': keys must be str, got 'int'"),
        "keys-colors": (lambda: html(rect_colors={1: "red"}), TypeError,
                        "argument 'rect_colors': keys must be str, got 'int'"),
        # A key is named by its start: a key of megabytes makes no message of megabytes.
        "long-key": (lambda: html(text_colors={"char" * 500_000: 1}), TypeError,
                     f"argument 'text_colors': key '{'char' * 15}'...: expected str, got 'int'"),
        "keys-widths": (lambda: k.get_widths([1, {2: 3}]), TypeError,
                        "argument 'seq': item 1: keys must be str, got 'int'"),
        # values under a key
        "settings-number": (lambda: tables({"snap_tolerance": None}), TypeError,
                            "argument 'table_settings': key 'snap_tolerance': must be real "
                            "number, not NoneType"),
        "settings-bool": (lambda: tables({"text_settings": {"keep_blank_chars": 1}}), TypeError,
                          "argument 'table_settings': key 'text_settings': key "
                          "'keep_blank_chars': expected bool, got 'int'"),
        "settings-count": (lambda: tables({"min_words_horizontal": -2}), OverflowError,
                           "argument 'table_settings': key 'min_words_horizontal': expected an "
                           "int from 0 up, got -2"),
        # tuple
        "tuple": (lambda: k.Plane([0, 0, 1, 1]), TypeError,
                  "argument 'bbox': expected a tuple of 4 numbers, got 'list'"),
        "tuple-point": (lambda: k.apply_matrix_pt(IDENTITY, [1, 1]), TypeError,
                        "argument 'v': expected a tuple of 2 numbers, got 'list'"),
        "tuple-box": (lambda: k._extract_tables_core(doc, 0, [0, 0, 612, 792], LETTER), TypeError,
                      "argument 'page_bbox': expected a tuple of 4 numbers, got 'list'"),
        "tuple-ints": (lambda: k.ImageWriter(str(tmp)).export_image(
            "i", k.PDFStream({}, b""), srcsize=[1, 2]), TypeError,
            "argument 'srcsize': expected a tuple of 2 ints, got 'list'"),
        "tuple-item": (lambda: k.mult_matrix(IDENTITY, (1, 0, 0, 1, 0, "x")), TypeError,
                       "argument 'm0': item 5: must be real number, not str"),
        "tuple-pair": (setter(curve, "dashing_style", [[1], 0]), TypeError,
                       "argument 'dashing_style': expected a tuple (pattern, phase), got 'list'"),
        "tuple-pattern": (setter(curve, "dashing_style", (5, 0)), TypeError,
                          "argument 'dashing_style': the pattern: expected a sequence of "
                          "numbers, got 'int'"),
        # a list (sequence) of ...
        "list": (lambda: k.LTCurve(1.0, 5), TypeError,
                 "argument 'pts': expected a sequence of tuples of 2 numbers, got 'int'"),
        "list-str": (lambda: k.LTCurve(1.0, "ab"), TypeError,
                     "argument 'pts': expected a sequence of tuples of 2 numbers, got 'str' "
                     "(a str is not taken as a sequence)"),
        "list-item": (lambda: k.LTLine(1.0, [(0, 0), [1, 1]]), TypeError,
                      "argument 'pts': item 1: expected a tuple of 2 numbers, got 'list'"),
        "list-strs": (lambda: k.ImageWriter(str(tmp)).export_image(
            "i", k.PDFStream({}, b""), colorspace=["DeviceRGB", 1]), TypeError,
            "argument 'colorspace': item 1: expected str, got 'int'"),
        "list-ints": (setter(k.CCITTG4Parser(4), "_curline", 5), TypeError,
                      "argument 'value': expected a sequence of ints, got 'int'"),
        "list-geometries": (lambda: k.extract_tables_from_document(doc, [LETTER]), TypeError,
                            "argument 'geometries': item 0: force_crop: expected bool, got "
                            f"'float' ({GEOMETRIES})"),
        "list-geometry-dict": (lambda: k.extract_tables_from_document(
            doc, [dict(letter_geometry(), initial_doctop="0")]), TypeError,
            f"argument 'geometries': item 0: initial_doctop: must be real number, not str "
            f"({GEOMETRIES})"),
        "list-geometry-box-item": (lambda: k.extract_tables_from_document(
            doc, [((0, "0", 612, 792), LETTER, 0.0, False)]), TypeError,
            f"argument 'geometries': item 0: page_bbox: item 1: must be real number, not str "
            f"({GEOMETRIES})"),
        "box-item": (lambda: k._extract_tables_from_page_objects({}, LETTER, (0, 0, "612", 792)),
                     TypeError, "argument 'mediabox': item 2: must be real number, not str"),
        "list-points": (lambda: tables({"explicit_vertical_lines": [1, {"pts": [(0, 0), 5]}]}),
                        TypeError, "argument 'table_settings': key 'explicit_vertical_lines': "
                        "item 1: key 'pts': item 1: expected an (x, y) tuple, got 'int'"),
        "list-segments": (setter(curve, "original_path", 5), TypeError,
                          f"argument 'original_path': expected {SEGMENTS}, got 'int'"),
        "list-segment-item": (setter(curve, "original_path", [("m", (0, 0)), ("l", [1, 1])]),
                              TypeError, "argument 'original_path': segment 1: item 1: "
                              "expected a tuple of 2 numbers, got 'list'"),
        "list-command": (setter(curve, "original_path", [(1, (0, 0))]), TypeError,
                         "argument 'original_path': segment 0: the command: expected str, got "
                         "'int'"),
        # path-like where a str is taken
        "path": (lambda: k.PDFDocument.from_path(pathlib.Path(tmp / "a.pdf")), TypeError,
                 "argument 'path': expected str, got 'PosixPath'"),
        "path-text": (lambda: k.extract_text_from_path(pathlib.Path(tmp / "a.pdf")), TypeError,
                      "argument 'path': expected str, got 'PosixPath'"),
        "path-dir": (lambda: k.ImageWriter(pathlib.Path(tmp)), TypeError,
                     "argument 'output_dir': expected str, got 'PosixPath'"),
        # negative and too large integers
        "negative-index": (lambda: doc.get_page(-1), OverflowError,
                           "argument 'index': expected an int from 0 up, got -1"),
        "huge-index": (lambda: doc.get_page(-10**5000), OverflowError,
                       "argument 'index': expected an int from 0 up, got a negative int of "
                       "16610 bits"),
        "large-index": (lambda: doc.get_page(2**64), OverflowError,
                        "argument 'index': expected an int from 0 to 18446744073709551615, got "
                        "18446744073709551616"),
        "negative-objid": (lambda: doc.getobj(-1), OverflowError,
                           "argument 'objid': expected an int from 0 to 4294967295, got -1"),
        "negative-page-index": (lambda: k._extract_tables_core(doc, -1, LETTER, LETTER),
                                OverflowError,
                                "argument 'page_index': expected an int from 0 up, got -1"),
        "negative-pos": (lambda: k.PSBaseParser(b"x").seek(-1), OverflowError,
                         "argument 'pos': expected an int from 0 up, got -1"),
        "negative-cid": (lambda: k.UnicodeMap().get_unichr(-1), OverflowError,
                         "argument 'cid': expected an int from 0 to 4294967295, got -1"),
        "signed-range": (lambda: k.TextConverter(None, io.BytesIO(), pageno=2**31), OverflowError,
                         "argument 'pageno': expected an int from -2147483648 to 2147483647, got "
                         "2147483648"),
        "negative-page-number": (lambda: k.extract_text(PDF, page_numbers=[-10**5000]),
                                 OverflowError, "argument 'page_numbers': a page index cannot "
                                 "be negative (the first page is 0), got a negative int of "
                                 "16610 bits"),
        # classes of the module
        "class": (lambda: k.extract_pages_async_from_document(PDF), TypeError,
                  "argument 'doc': expected PDFDocument, got 'bytes'"),
        "class-laparams": (lambda: k.extract_text(PDF, laparams={}), TypeError,
                           "argument 'laparams': expected LAParams or None, got 'dict'"),
        "class-ltpage": (lambda: k.TextConverter(None, io.BytesIO())._receive_layout(None),
                         TypeError, "argument 'ltpage': expected LTPage, got 'NoneType'"),
        # file objects whose read() gives no bytes
        "read-list": (lambda: k.repair_pdf(Reader(list(PDF))), TypeError,
                      "the file object's read() returned list, not bytes"),
        "read-str": (lambda: k.PDFParser(Reader(PDF.decode("latin-1"))), TypeError,
                     "the file object's read() returned str, not bytes: open the file in binary "
                     "mode ('rb')"),
        "read-int": (lambda: k.PSStackParser(Reader(5)), TypeError,
                     "the file object's read() returned int, not bytes"),
        "read-none": (lambda: k.PSBaseParser(Reader(None)), TypeError,
                      "the file object's read() returned NoneType, not bytes"),
        # file objects in text mode
        "text-stringio": (lambda: k.PSBaseParser(io.StringIO("%PDF-1.7")), TypeError, TEXT_MODE),
        "text-spooled": (lambda: text_spooled(k.repair_pdf), TypeError, TEXT_MODE),
    }


CASE_IDS = list(cases(pathlib.Path(".")))


@pytest.mark.parametrize("name", CASE_IDS)
def test_issue72_argument_errors_say_what_is_taken(name, tmp_path):
    call, error, message = cases(tmp_path)[name]
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    assert str(info.value) == message


def test_issue72_no_message_names_the_binding_layer(tmp_path):
    messages = []
    for call, error, _ in cases(tmp_path).values():
        with pytest.raises(error) as info:
            call()
        messages.append(str(info.value))
    assert [m for m in messages if BINDING_NAMES.search(m)] == []


# ------------------------------------------------------------------------ text-mode files

BINARY_PDF = make_pdf(
    {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [] /Count 0 >>"},
    header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
DEBIAN_PDF = pathlib.Path("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf")
READERS = {"PDFParser": k.PDFParser, "repair_pdf": k.repair_pdf,
           "PSBaseParser": k.PSBaseParser, "PSStackParser": k.PSStackParser}


def pdf_files(tmp_path):
    path = tmp_path / "binary.pdf"
    path.write_bytes(BINARY_PDF)
    return [path] + ([DEBIAN_PDF] if DEBIAN_PDF.is_file() else [])


@pytest.mark.parametrize("reader", list(READERS))
def test_issue72_text_mode_file_is_refused_before_it_is_read(reader, tmp_path):
    for path in pdf_files(tmp_path):
        # Its own read() would fail first, on the binary comment line.
        with open(path, encoding="utf-8") as text, pytest.raises(UnicodeDecodeError):
            text.read()
        with open(path) as text:
            with pytest.raises(TypeError) as info:
                READERS[reader](text)
            assert type(info.value) is TypeError
            assert str(info.value) == TEXT_MODE
            assert text.tell() == 0
        with open(path, "rb") as binary:
            READERS[reader](binary)  # the same file in binary mode is read


def test_issue72_binary_files_and_bytes_like_read_results_are_taken(tmp_path):
    path = tmp_path / "binary.pdf"
    path.write_bytes(BINARY_PDF)
    with open(path, "rb") as binary:
        assert k.PDFParser(binary).get_data() == BINARY_PDF
    with tempfile.SpooledTemporaryFile() as spooled:
        spooled.write(BINARY_PDF)
        spooled.seek(0)
        assert k.PDFParser(spooled).get_data() == BINARY_PDF
    for result in (BINARY_PDF, bytearray(BINARY_PDF), memoryview(BINARY_PDF)):
        assert k.PDFParser(Reader(result)).get_data() == BINARY_PDF


# ----------------------------------------------- every argument of every public call, swept

def valid_values(tmp):
    """A usable value for each parameter name; a call gets these for all but the one tried."""
    doc = k.PDFDocument(PDF)
    return {
        "data": PDF, "path": str(tmp / "a.pdf"), "password": "", "page_numbers": None,
        "maxpages": 0, "caching": True, "laparams": None, "output_dir": str(tmp), "doc": doc,
        "geometries": [letter_geometry()], "page_index": 0, "page_bbox": LETTER,
        "mediabox": LETTER, "initial_doctop": 0.0, "force_crop": False, "objects": {},
        "table_settings": None, "page": doc.get_page(0), "m": IDENTITY, "m1": IDENTITY,
        "m0": IDENTITY, "v": (1, 2), "rect": (0, 0, 1, 1), "early_change": 1, "value": 3,
        "name": "A", "obj": 1, "s": "abc", "size": 2, "text": "x", "seq": [], "a": 1, "b": 1,
        "c": 1, "d": 1, "e": 1, "f": 1, "k": 1, "r": 1, "g": 1, "key": b"k", "width": 8,
        "bytealign": False, "reversed": False, "y": 0, "bits": [1], "dx": 0, "n1": 0, "n2": 0,
        "rsrcmgr": None, "codec": "utf-8", "pageno": 1, "stripcontrol": False,
        "imagewriter": None, "scale": 1.0, "fontscale": 1.0, "layoutmode": "normal",
        "showpageno": True, "pagemargin": 50, "debug": 0, "rect_colors": None,
        "text_colors": None, "ltpage": k.extract_pages(PDF)[0], "tag": "P", "_props": None,
        "vertical": False, "srcsize": None, "colorspace": None, "line_overlap": 0.5,
        "char_margin": 2.0, "line_margin": 0.5, "word_margin": 0.1, "boxes_flow": 0.5,
        "detect_vertical": False, "all_texts": False, "linewidth": 1.0, "pts": [(0, 0)],
        "stroke": False, "fill": False, "evenodd": False, "stroking_color": None,
        "non_stroking_color": None, "dashing": None, "spec": {}, "strict": False, "cid": 1,
        "descriptor": {}, "widths": {}, "default_width": 0.0, "fp": PDF, "objid": 1,
        "attrs": {}, "rawdata": b"", "pos": 0, "bbox": (0, 0, 100, 100), "gridsize": 50,
        "objs": [], "diff": None, "index": 0,
    }


# Where a value's own call takes a value of another kind under a shared name.
OWN_VALUES = {("ImageWriter.export_image", "bits"): 8,
              ("ImageWriter.export_image", "name"): "img",
              ("ImageWriter.export_image", "stream"): k.PDFStream({}, b""),
              ("PSKeyword.__init__", "name"): b"x"}

# TypeErrors whose words are fixed, and that name their function or value instead.
FIXED = [
    r"^[\w.]+ expects a bytes-like object$", r"^decode_text expects bytes-like object$",
    r"^expected bytes-like object$", r"^data must be a bytes-like object$",
    r"^expected bytes-like object, file-like object, or path-like$",
    r"^the file object's read\(\) returned \w+, not bytes",
    r"^rawdata must be bytes or str$", r"^spec must be a dict$", r"^widths must be a dict$",
    r"^get_widths expects a sequence$", r"^bits must be bytes-like or a sequence of ints$",
    r"^unsupported PDF object type$", r"^'\w+' object cannot be converted to 'Sequence'$",
]

# Not swept: the copy protocol hands __deepcopy__ its memo, whose own item assignment fails.
NOT_SWEPT = {"PDFStream.__deepcopy__", "async_runtime_poc"}

WRONG = [1, -1, 2**70, 1.5, True, "s", b"b", [1], (1,), {1: 2}, {"k": 1}, [[1]], [{1: 2}],
         pathlib.Path("x.pdf"), object(), None, [(1, "a")], [(0.0, 0.0, 612.0, 792.0)]]


def instance(cls, tmp):
    makers = {
        "PDFDocument": lambda: k.PDFDocument(PDF), "PSBaseParser": lambda: k.PSBaseParser(PDF),
        "LTCurve": lambda: k.LTCurve(1.0, [(0, 0)]), "LTLine": lambda: k.LTLine(1.0, [(0, 0)]),
        "LTRect": lambda: k.LTRect(1.0, [(0, 0)]), "CCITTG4Parser": lambda: k.CCITTG4Parser(8),
        "CCITTFaxDecoder": lambda: k.CCITTFaxDecoder(8), "Arcfour": lambda: k.Arcfour(b"k"),
        "Plane": lambda: k.Plane((0, 0, 100, 100)), "PDFCIDFont": lambda: k.PDFCIDFont(None, {}),
        "PDFFont": lambda: k.PDFFont({}, {}), "NumberTree": lambda: k.NumberTree({}),
        "ImageWriter": lambda: k.ImageWriter(str(tmp)),
        "TagExtractor": lambda: k.TagExtractor(None, io.BytesIO()),
        "PDFStream": lambda: k.PDFStream({}, b""),
    }
    for name in ("HTMLConverter", "XMLConverter", "HOCRConverter", "TextConverter"):
        makers[name] = lambda name=name: getattr(k, name)(None, io.BytesIO())
    return makers[cls.__name__]() if cls.__name__ in makers else cls()


def public_calls(tmp):
    """(qualified name, parameters, call(**kwargs)) of every function, constructor and method
    of the module that takes arguments, and ("<Class>.<property>", ["value"], set) for every
    settable property."""
    for name in sorted(dir(k)):
        if name.startswith("__") or name == "_testing":
            continue
        obj = getattr(k, name)
        if not isinstance(obj, type):
            if callable(obj) and name not in NOT_SWEPT:
                yield name, list(inspect.signature(obj).parameters.values()), obj
            continue
        for member, raw in sorted(vars(obj).items()):
            qual = f"{name}.{member}"
            if isinstance(raw, property):
                if raw.fset is not None:
                    target = instance(obj, tmp)
                    yield qual, ["value"], (
                        lambda _target=target, _member=member, **kw:
                        setattr(_target, _member, kw["value"]))
                continue
            bound = getattr(obj, member)
            if member.startswith("_pybind") or not callable(bound) or qual in NOT_SWEPT:
                continue
            try:
                params = list(inspect.signature(bound).parameters.values())
            except (TypeError, ValueError):
                continue
            if any(p.kind == p.VAR_KEYWORD for p in params):
                continue  # no constructor of its own
            if params and params[0].name == "self":
                if len(params) == 1:
                    continue  # nothing to sweep
                if member == "__init__":
                    yield qual, params[1:], lambda _cls=obj, **kw: _cls(**kw)
                else:
                    target = instance(obj, tmp)
                    yield qual, params[1:], (
                        lambda _target=target, _member=member, **kw:
                        getattr(_target, _member)(**kw))
            else:
                yield qual, params, bound


def kwargs_with(qual, params, valid, tried, wrong):
    kwargs = {}
    for p in params:
        if p.name == tried:
            kwargs[p.name] = wrong
        elif (qual, p.name) in OWN_VALUES:
            kwargs[p.name] = OWN_VALUES[(qual, p.name)]
        elif p.name == "outfp":
            kwargs[p.name] = io.BytesIO()  # a converter writes its head at once
        elif p.name in valid:
            kwargs[p.name] = valid[p.name]
        elif p.default is p.empty:
            raise AssertionError(f"{qual}: no valid value for {p.name!r} in valid_values")
    return kwargs


def test_issue72_every_argument_error_names_its_argument(tmp_path):
    (tmp_path / "a.pdf").write_bytes(PDF)
    valid = valid_values(tmp_path)
    wrong_messages, swept = [], 0
    for qual, params, call in public_calls(tmp_path):
        for p in params:
            if not isinstance(p, str) and p.kind in (p.VAR_POSITIONAL, p.VAR_KEYWORD):
                continue
            name = p if isinstance(p, str) else p.name
            for wrong in WRONG:
                if isinstance(p, str):
                    kwargs = {"value": wrong}
                else:
                    kwargs = kwargs_with(qual, params, valid, name, wrong)
                swept += 1
                try:
                    call(**kwargs)
                    continue
                except (TypeError, OverflowError) as error:
                    message = str(error)
                except Exception:  # a ValueError, an AttributeError: no argument error
                    continue
                # A setter names its property, or "value" where the property is internal.
                names = {name, qual.rsplit(".", 1)[1]} if isinstance(p, str) else {name}
                named = any(message.startswith(f"argument '{n}': ") for n in names)
                fixed = any(re.search(pattern, message) for pattern in FIXED)
                if BINDING_NAMES.search(message) or not (named or fixed):
                    wrong_messages.append(f"{qual}({name}={wrong!r}): {message}")
    assert swept > 2000
    assert wrong_messages == []


# The names with no argument to sweep: classes without a constructor, methods or settable
# properties that take one, and functions of no argument.
NO_ARGUMENTS = {"LTChar", "LTFigure", "LTImage", "LTPage", "LTTextBoxHorizontal",
                "LTTextBoxVertical", "LTTextLineHorizontal", "LTTextLineVertical", "PDFPage",
                "PyTableStream"}


def test_issue72_sweep_reaches_every_public_name(tmp_path):
    reached = {qual.split(".")[0] for qual, _, _ in public_calls(tmp_path)}
    callables = {name for name in dir(k) if not name.startswith("__") and name != "_testing"
                 and callable(getattr(k, name))}
    assert callables - reached - NOT_SWEPT == NO_ARGUMENTS
