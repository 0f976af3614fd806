"""Every class of the module survives the cycle collector at any moment of an object's
life, and an object without a value (made by __new__, or whose __init__ never ran) raises
TypeError from every member instead of crashing. Classes are found in the module, so classes
added later are covered without changing these tests."""
import inspect
import os
import subprocess
import sys
import textwrap

import pytest

import _kordune
import bound_class_workload
from pdf_fixtures import pages_pdf

HERE = os.path.dirname(os.path.abspath(__file__))
NOT_INITIALISED = "object is not initialised"


def module_classes():
    # Every bound class, also those handed out by methods but never named by the module.
    found = {cls.__qualname__: cls for cls in _kordune._testing.bound_classes()}
    named = [n for n in _kordune.__all__ if isinstance(getattr(_kordune, n), type)]
    assert set(named) <= set(found)
    return found


CLASSES = module_classes()


def run_child(code):
    """Runs `code` in a new interpreter (a crash there fails only this test)."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        [HERE, os.path.join(HERE, "stubs")] + sys.path)
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, f"exit {result.returncode}\n{result.stderr[-3000:]}"
    return result.stdout


def test_every_class_has_a_workload_factory():
    # The workload below must build objects of every class, new ones included.
    covered = set(bound_class_workload.FACTORIES) | bound_class_workload.NEVER_INSTANTIATED
    assert sorted(set(CLASSES) - covered) == []


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_objects_survive_collection_at_every_allocation(seed):
    assert run_child(f"""
        import bound_class_workload
        bound_class_workload.run({seed}, 1500)
        print("done")
    """).strip() == "done"


# Sequences each of which once killed the interpreter.
REPRODUCERS = {
    "planes at default thresholds": """
        import _kordune as k
        keep = [k.Plane((0, 0, 1, 1)) for i in range(100000)]
    """,
    "documents at default thresholds": """
        import _kordune as k
        from pdf_fixtures import pages_pdf
        pdf = pages_pdf([b""])
        res = []
        for i in range(20000):
            d = k.PDFDocument(pdf)
            res.append({"n": d.page_count()})
    """,
    "python subclasses made while the collector runs at every allocation": """
        import gc
        import _kordune as k
        gc.set_threshold(1)
        for cls in (k.NumberTree, k.PDFDocument, k.PDFStream):
            for i in range(20):
                sub = type("Sub", (cls,), {})
                obj = sub.__new__(sub)  # the first instance of each new subclass
                obj.me = obj
                del obj, sub
    """,
    "streams at threshold 1": """
        import gc
        import _kordune as k
        gc.set_threshold(1)
        keep = [k.PDFStream({}, b"") for i in range(2000)]
    """,
}


@pytest.mark.parametrize("name", sorted(REPRODUCERS))
def test_collection_during_construction(name):
    assert run_child(textwrap.dedent(REPRODUCERS[name]) + "print('ok')\n") == "ok\n"


def constructible(cls):
    try:
        cls.__new__(cls)
    except TypeError:
        return False
    return True


def members(cls):
    """(name, kind) of the members the class defines itself, for its instances."""
    out = []
    for name, value in vars(cls).items():
        if name in ("__init__", "__new__") or name.startswith("_pybind11"):
            continue
        if isinstance(value, property):
            out.append((name, "property"))
        elif callable(value) and not isinstance(value, (classmethod, staticmethod)):
            out.append((name, "method"))
    return out


def call_member(obj, name, kind):
    if kind == "property":
        return getattr(obj, name)
    method = getattr(obj, name)
    try:
        params = list(inspect.signature(method).parameters.values())
    except (TypeError, ValueError):
        params = []
    required = [p for p in params if p.default is p.empty
                and p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD)]
    return method(*[0] * len(required))


UNINITIALISED_CASES = [
    (name, member, kind)
    for name, cls in sorted(CLASSES.items()) if constructible(cls)
    for member, kind in members(cls)
]


@pytest.mark.parametrize("class_name, member, kind", UNINITIALISED_CASES)
def test_members_of_an_object_without_value_raise(class_name, member, kind):
    cls = CLASSES[class_name]
    obj = cls.__new__(cls)
    with pytest.raises(TypeError, match=NOT_INITIALISED):
        call_member(obj, member, kind)


@pytest.mark.parametrize("class_name", sorted(n for n, c in CLASSES.items() if constructible(c)))
def test_python_subclass_without_value(class_name):
    cls = CLASSES[class_name]
    try:
        sub = type("Sub", (cls,), {})
    except TypeError:
        pytest.skip("final class")
    obj = sub.__new__(sub)
    obj.me = obj  # a cycle through the instance dict, for the collector
    for member, kind in members(cls):
        with pytest.raises(TypeError, match=NOT_INITIALISED):
            call_member(obj, member, kind)
    del obj


@pytest.mark.parametrize("class_name",
                         sorted(n for n, c in CLASSES.items() if not constructible(c)))
def test_classes_without_constructor_refuse_new_as_a_call(class_name):
    cls = CLASSES[class_name]
    with pytest.raises(TypeError) as by_new:
        cls.__new__(cls)
    with pytest.raises(TypeError) as by_call:
        cls()
    assert str(by_new.value) == str(by_call.value)
    assert str(by_call.value) == f"cannot create '_kordune.{class_name}' instances"


def test_issue_examples():
    doc = _kordune.PDFDocument.__new__(_kordune.PDFDocument)
    for call in (doc.page_count, lambda: doc.getobj(1), lambda: doc.info, lambda: doc.catalog,
                 doc.get_pages):
        with pytest.raises(TypeError, match="^_kordune.PDFDocument object is not initialised$"):
            call()
    stream = _kordune.PDFStream.__new__(_kordune.PDFStream)
    with pytest.raises(TypeError, match=NOT_INITIALISED):
        stream.get_data()
    # An object without a value is refused wherever it is passed, not only as `self`.
    with pytest.raises(TypeError, match=NOT_INITIALISED):
        _kordune.PDFStream({"Inner": stream}, b"")
    with pytest.raises(TypeError, match=NOT_INITIALISED):
        _kordune.PDFStream({}, b"x", doc).get_data()
    plane = _kordune.Plane.__new__(_kordune.Plane)
    with pytest.raises(TypeError, match=NOT_INITIALISED):
        len(plane)
    with pytest.raises(TypeError):
        _kordune.PDFPage.__new__(_kordune.PDFPage)
    # A failed __init__ leaves the object without a value; a later successful one gives it one.
    doc = _kordune.PDFDocument.__new__(_kordune.PDFDocument)
    with pytest.raises(ValueError, match="^Failed to parse PDF: "):
        doc.__init__(b"not a pdf")
    with pytest.raises(TypeError, match=NOT_INITIALISED):
        doc.page_count()
    doc.__init__(pages_pdf([b""]))
    assert doc.page_count() == 1
