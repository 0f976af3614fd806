"""A call of the wrong form to any public function, class or method of the module (an unknown
keyword, a value given twice, too many positional values, a missing one) raises TypeError in
Python's own words: the message a Python function of the same signature gives, which names the
callable and the argument. No such message lists signatures or shows the values given, however
big they are."""
import functools
import inspect

import pytest

import _kordune as k
from layout_fixtures import sample_page

# Every public callable of the module, listed so that each gets its cases: the functions, and
# each class with the members it defines ("__init__" stands for calling the class). A callable
# the module gains fails test_every_public_callable_is_listed until it is listed here.
FUNCTIONS = (
    "safe_int", "safe_float", "safe_matrix", "safe_rgb", "safe_cmyk", "safe_rect",
    "safe_rect_list", "ascii85decode", "asciihexdecode", "lzwdecode",
    "lzwdecode_with_earlychange", "rldecode", "LIT", "KWD", "decode_text", "isnumber",
    "name2unicode", "glyphname2unicode", "latin_encoding", "font_metrics", "get_widths",
    "async_runtime_poc", "extract_pages_async", "extract_pages_async_from_document",
    "extract_tables_stream_from_document", "extract_text", "extract_text_from_path",
    "extract_pages", "extract_pages_from_path", "extract_pages_with_images",
    "extract_pages_with_images_from_path", "process_page", "process_pages",
    "extract_tables_from_document", "_extract_tables_core", "_extract_tables_from_page_objects",
    "repair_pdf", "mult_matrix", "translate_matrix", "apply_matrix_pt", "apply_matrix_rect",
    "format_int_alpha", "format_int_roman", "shorten_str", "reorder_text_for_output",
    "unpad_aes",
)
CLASS_MEMBERS = {
    "LAParams": ("__init__", "__repr__"),
    "Arcfour": ("__init__", "process"),
    "CCITTG4Parser": ("__init__", "feedbytes", "_do_pass", "_do_vertical", "_do_horizontal",
                      "_reset_line", "_get_bits"),
    "CCITTFaxDecoder": ("__init__", "feedbytes", "output_line", "close"),
    "PDFResourceManager": ("__init__", "get_font"),
    "PSLiteral": ("__init__", "__repr__"),
    "PSKeyword": ("__init__", "__repr__"),
    "PSBaseParser": ("__init__", "seek", "tell", "nexttoken"),
    "PSStackParser": ("__init__", "nextobject"),
    "PDFParser": ("__init__", "nextobject", "get_data", "get_path"),
    "PDFDocument": ("__init__", "from_path", "getobj", "get_page", "get_pages", "page_count",
                    "get_page_labels", "page_mediaboxes"),
    "PDFStream": ("__init__", "get_rawdata", "get_data", "__copy__", "__deepcopy__",
                  "__repr__"),
    "PDFPage": ("__repr__",),
    "NumberTree": ("__init__", "lookup", "__iter__"),
    "CMap": ("__init__", "decode", "__repr__"),
    "IdentityCMap": ("__init__", "decode"),
    "IdentityCMapByte": ("__init__", "decode"),
    "UnicodeMap": ("__init__", "get_unichr", "__repr__"),
    "CMapDB": ("is_identity_cmap", "is_identity_cmap_byte", "is_cjk_2byte_cmap", "is_vertical",
               "get_cmap", "get_unicode_map"),
    "EncodingDB": ("get_encoding",),
    "PDFFont": ("__init__", "to_unichr", "char_width"),
    "PDFCIDFont": ("__init__", "get_cmap_from_spec", "to_unichr", "char_width"),
    "ImageWriter": ("__init__", "export_image"),
    "LTPage": ("__len__", "__iter__", "__repr__"),
    "LTChar": ("get_text", "__repr__"),
    "LTTextLineHorizontal": ("__len__", "__iter__", "get_text"),
    "LTTextLineVertical": ("__len__", "__iter__", "get_text"),
    "LTTextBoxHorizontal": ("__len__", "__iter__", "get_text"),
    "LTTextBoxVertical": ("__len__", "__iter__", "get_text"),
    "LTImage": (),
    "LTFigure": ("__len__", "__iter__"),
    "LTRect": ("__init__", "__repr__"),
    "LTLine": ("__init__", "__repr__"),
    "LTCurve": ("__init__", "__repr__"),
    "LTAnno": ("__init__", "get_text", "__repr__"),
    "TextConverter": ("__init__", "_receive_layout", "close"),
    "HTMLConverter": ("__init__", "_receive_layout", "close"),
    "XMLConverter": ("__init__", "_receive_layout", "close"),
    "HOCRConverter": ("__init__", "_receive_layout", "close"),
    "TagExtractor": ("__init__", "write", "begin_tag", "do_tag", "end_tag", "pageno",
                     "increment_pageno", "close"),
    "PyTableStream": ("__iter__", "__next__"),
    "Plane": ("__init__", "add", "extend", "remove", "find", "__iter__", "__len__"),
}
# Members every class has from elsewhere: pybind11's hook for other pybind11 modules, and the
# allocation slot.
NOT_CALLED_HERE = {"_pybind11_conduit_v1_", "__new__"}


def defined_members(cls):
    """The callable members `cls` itself defines, properties and slots aside."""
    members = []
    for name, value in vars(cls).items():
        if name in NOT_CALLED_HERE or isinstance(value, property):
            continue
        if type(value).__name__ in ("wrapper_descriptor", "getset_descriptor",
                                    "member_descriptor") or not callable(getattr(cls, name)):
            continue
        members.append(name)
    return members


def test_every_public_callable_is_listed():
    functions, classes = set(), {}
    for name in k.__all__:
        value = getattr(k, name)
        if isinstance(value, type):
            classes[name] = set(defined_members(value))
        elif callable(value):
            functions.add(name)
    assert functions == set(FUNCTIONS)
    assert classes == {name: set(members) for name, members in CLASS_MEMBERS.items()}


def constructible(cls):
    return "__init__" in CLASS_MEMBERS[cls.__name__]


def layout_objects():
    """One object of each layout class that only the module makes, by class name."""
    found = {}

    def walk(obj):
        found.setdefault(type(obj).__name__, obj)
        if hasattr(type(obj), "__iter__"):
            for item in obj:
                walk(item)
    walk(sample_page())
    return found


LAYOUT_OBJECTS = layout_objects()


def instance_of(cls):
    """An instance to call a method on: made by __new__ alone where the class can be made (a
    call of the wrong form is refused before the instance is looked at), else a real one."""
    return cls.__new__(cls) if constructible(cls) else LAYOUT_OBJECTS[cls.__name__]


def with_leading(signature, name):
    """`signature` with a first positional parameter `name` (the class or the instance that
    Python passes on its own to a bound method)."""
    first = inspect.Parameter(name, inspect.Parameter.POSITIONAL_ONLY)
    return signature.replace(parameters=[first, *signature.parameters.values()])


def public_callables():
    """(name as messages give it, the callable, its signature, the Python function that says
    what Python says for each call) for every listed callable."""
    for name in FUNCTIONS:
        function = getattr(k, name)
        signature = inspect.signature(function)
        yield name, function, signature, python_function(name, signature)
    for class_name, members in CLASS_MEMBERS.items():
        cls = getattr(k, class_name)
        for member in members:
            if member == "__init__":
                signature = inspect.signature(cls)
                yield class_name, cls, signature, python_function(class_name, signature)
                continue
            name = f"{class_name}.{member}"
            kind = type(vars(cls)[member]).__name__
            if kind == "instancemethod":  # called through the class: `self` is a value
                method = getattr(cls, member)
                signature = inspect.signature(method)
                yield name, method, signature, python_function(name, signature)
            else:  # a class method, or a method called on an instance
                leading = "cls" if kind == "classmethod" else "self"
                method = getattr(cls if kind == "classmethod" else instance_of(cls), member)
                signature = inspect.signature(method)
                oracle = python_function(name, with_leading(signature, leading))
                yield name, method, signature, functools.partial(oracle, None)


def python_function(name, signature):
    """A Python function of `signature` (its defaults all None) that Python names `name`."""
    parameters = [p.replace(annotation=p.empty,
                            default=p.empty if p.default is p.empty else None)
                  for p in signature.parameters.values()]
    text = str(signature.replace(parameters=parameters,
                                 return_annotation=inspect.Signature.empty))
    namespace = {}
    exec(f"def function{text}: pass", namespace)  # noqa: S102: a signature of the module's own
    function = namespace["function"]
    function.__code__ = function.__code__.replace(co_name=name, co_qualname=name)
    function.__qualname__ = name
    return function


def wrong_forms(signature):
    """(form, args, kwargs): calls that may not fit `signature`, each with None for values."""
    kinds = [p.kind for p in signature.parameters.values()]
    positional = [p for p in signature.parameters.values()
                  if p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
    forms = [("nothing", (), {})]
    if inspect.Parameter.VAR_KEYWORD not in kinds:
        forms.append(("unknown keyword", (), {"bogus": 1}))
        forms.append(("unknown keyword after values",
                      (None,) * len(positional), {"no_such_argument": None}))
    if inspect.Parameter.VAR_POSITIONAL not in kinds:
        forms.append(("one too many", (None,) * (len(positional) + 1), {}))
        forms.append(("many too many", (None,) * (len(positional) + 5), {}))
    if positional and positional[0].kind is positional[0].POSITIONAL_OR_KEYWORD:
        forms.append(("given twice", (None,), {positional[0].name: None}))
    return forms


CASES = [(name, form, callable_, args, kwargs, function)
         for name, callable_, signature, function in public_callables()
         for form, args, kwargs in wrong_forms(signature)]


def expected_message(function, args, kwargs):
    try:
        function(*args, **kwargs)
    except TypeError as error:
        return str(error)
    return None


@pytest.mark.parametrize("name,form,callable_,args,kwargs,function", CASES,
                         ids=[f"{case[0]}-{case[1]}" for case in CASES])
def test_wrong_call_forms_raise_what_python_raises(name, form, callable_, args, kwargs,
                                                    function):
    expected = expected_message(function, args, kwargs)
    if expected is None:
        pytest.skip("this form fits the signature")
    with pytest.raises(TypeError) as raised:
        callable_(*args, **kwargs)
    assert str(raised.value) == expected


@pytest.mark.parametrize("name", sorted(n for n in CLASS_MEMBERS if not constructible(getattr(k, n))))
def test_classes_without_constructor_refuse_every_call(name):
    cls = getattr(k, name)
    for args, kwargs in (((), {}), ((None,), {}), ((), {"bogus": 1})):
        with pytest.raises(TypeError, match=f"^cannot create '_kordune.{name}' instances$"):
            cls(*args, **kwargs)


BIG = b"x" * 6_000_000


@pytest.mark.parametrize("call", [
    lambda: k.decode_text(BIG, 1),
    lambda: k.isnumber(BIG, 1),
    lambda: k.extract_tables_from_document(BIG, [], None, None, None),
    lambda: k.LAParams(BIG),
    lambda: k.extract_text(BIG, bogus=BIG),
    lambda: k.Plane.add(BIG, BIG, BIG),
    lambda: k.CMapDB.get_cmap(BIG, BIG, BIG),
])
def test_messages_show_no_values(call):
    with pytest.raises(TypeError) as raised:
        call()
    message = str(raised.value)
    assert "xxxx" not in message and len(message) < 200, message[:300]


class Stranger:
    """A value that counts the texts made of it."""
    reprs = 0

    def __repr__(self):
        Stranger.reprs += 1
        return "stranger"


METHODS_THROUGH_CLASS = [(class_name, member) for class_name, members in CLASS_MEMBERS.items()
                         for member in members
                         if member != "__init__"
                         and type(vars(getattr(k, class_name))[member]).__name__ == "instancemethod"]


@pytest.mark.parametrize("class_name,member", METHODS_THROUGH_CLASS,
                         ids=[f"{c}.{m}" for c, m in METHODS_THROUGH_CLASS])
def test_methods_on_something_else_say_so_without_showing_it(class_name, member):
    method = getattr(getattr(k, class_name), member)
    required = [p for p in inspect.signature(method).parameters.values()
                if p.default is p.empty and p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
    Stranger.reprs = 0
    with pytest.raises(TypeError) as raised:
        method(*[Stranger() for _ in required])
    assert str(raised.value) == (f"descriptor '{member}' for '_kordune.{class_name}' objects "
                                 "doesn't apply to a 'Stranger' object")
    assert Stranger.reprs == 0
