"""No object of the module can be pickled, and trying never ends the process: every protocol,
`__reduce__`, `__reduce_ex__`, copyreg's own reduction and the copy module raise TypeError in
the interpreter's words ("cannot pickle 'X' object"), for objects made as user code makes them
and for objects whose __init__ never ran. Neither can the classes behind them (pybind11's base
class and the type of a function's `__self__`) be instantiated by hand, however it is tried.

Each class is tried in a child process: an abort there fails only its own case. Classes are
found in the module, so a class it gains gets its case without changing this file."""
import json

import pytest

import _kordune
import bound_class_workload
from child_process import run_child

CLASSES = sorted({cls.__qualname__ for cls in _kordune._testing.bound_classes()})

# Run in the child: every way of reducing `obj`, each with what it gave.
REDUCE = r"""
import copy, copyreg, json, pickle, sys
import _kordune
import bound_class_workload

def outcome(call):
    try:
        result = call()
    except TypeError as error:
        return ["TypeError", str(error)]
    except Exception as error:
        return [type(error).__name__, str(error)]
    return ["returned", type(result).__qualname__]

def ways(obj):
    out = {f"pickle.dumps(obj, {p})": (lambda p=p: pickle.dumps(obj, p))
           for p in range(pickle.HIGHEST_PROTOCOL + 1)}
    out.update({f"obj.__reduce_ex__({p})": (lambda p=p: obj.__reduce_ex__(p))
                for p in range(pickle.HIGHEST_PROTOCOL + 1)})
    out.update({
        "obj.__reduce__()": lambda: obj.__reduce__(),
        "object.__reduce_ex__(obj, 0)": lambda: object.__reduce_ex__(obj, 0),
        "object.__reduce__(obj)": lambda: object.__reduce__(obj),
        "copyreg._reduce_ex(obj, 1)": lambda: copyreg._reduce_ex(obj, 1),
        "copy.copy(obj)": lambda: copy.copy(obj),
        "copy.deepcopy(obj)": lambda: copy.deepcopy(obj),
    })
    return out

name = sys.argv[1]
cls = next(c for c in _kordune._testing.bound_classes() if c.__qualname__ == name)
base = cls.__mro__[-2]  # pybind11's base class, the last before object
makers = {"without value": lambda: cls.__new__(cls),
          "without value, by the base class": lambda: base.__new__(cls)}
if name in bound_class_workload.FACTORIES:
    makers["made"] = bound_class_workload.FACTORIES[name]
objects = {}
for kind, make in makers.items():
    try:
        objects[kind] = make()
    except TypeError:
        pass  # a class without a constructor makes no object, however asked
for kind, obj in objects.items():
    for way, call in ways(obj).items():
        print(json.dumps([kind, way, outcome(call)]), flush=True)
"""


@pytest.mark.parametrize("name", CLASSES)
def test_objects_refuse_every_way_of_pickling(name):
    lines = [json.loads(line) for line in run_child(REDUCE, name)]
    made = name in bound_class_workload.FACTORIES
    assert made or name in bound_class_workload.NEVER_INSTANTIATED
    assert lines or not made
    cls = next(c for c in _kordune._testing.bound_classes() if c.__qualname__ == name)
    refusal = f"cannot pickle '{cls.__qualname__}' object"
    full_refusal = f"cannot pickle '{cls.__module__}.{cls.__qualname__}' object"
    copies = {"copy.copy(obj)": "__copy__", "copy.deepcopy(obj)": "__deepcopy__"}
    for kind, way, (result, detail) in lines:
        if way in copies and hasattr(cls, copies[way]):
            # A class that copies itself keeps doing so; an object without value refuses.
            expected = ("returned", name) if kind == "made" else ("TypeError", detail)
            assert (result, detail) == expected, (kind, way)
        else:
            assert result == "TypeError", (kind, way, detail)
            assert detail in (refusal, full_refusal), (kind, way, detail)


def pybind11_types():
    """The classes behind the module's objects that the module does not define: the base class
    of its classes and the type of a function's `__self__`, found from the module's names."""
    found = {}
    for name in _kordune.__all__:
        value = getattr(_kordune, name)
        if isinstance(value, type):
            for base in value.__mro__[1:-1]:
                if not base.__module__.startswith("_kordune"):
                    found["base"] = base
        elif callable(value):
            owner = getattr(value, "__self__", None)
            if owner is not None and owner is not _kordune:
                found["function record"] = type(owner)
    return found


PYBIND11_TYPES = pybind11_types()

# Tried in a child, with T one of PYBIND11_TYPES, `obj` an object of the module and `owner` a
# function's `__self__`: each either raises TypeError or makes nothing of type T, and the child
# lives on.
BY_HAND = [
    "T()",
    "T(obj)",
    "T.__new__(T)",
    "type('Sub', (T,), {})()",
    "object.__new__(T)",
    "type(obj).__new__(T)",
    "T.__init__(owner)",
    "type(owner).__init__(owner)",
]


@pytest.mark.parametrize("kind", ["base", "function record"])
def test_pybind11_types_refuse_instances_made_by_hand(kind):
    assert kind in PYBIND11_TYPES
    lines = run_child(f"""
        import _kordune
        from test_pickling import BY_HAND, PYBIND11_TYPES
        T = PYBIND11_TYPES[{kind!r}]
        obj = _kordune.LAParams()
        owner = _kordune.LIT.__self__
        for expression in BY_HAND:
            try:
                made = eval(expression)
            except TypeError:
                print(expression, "refused", flush=True)
            else:
                print(expression, "made", type(made).__name__, flush=True)
    """)
    assert len(lines) == len(BY_HAND)
    for expression, line in zip(BY_HAND, lines):
        assert line == f"{expression} refused" or line.startswith(f"{expression} made "), line
        assert not line.endswith(f" made {PYBIND11_TYPES[kind].__name__}"), line
