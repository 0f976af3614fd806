import importlib
import inspect
import subprocess
import sys

import _kordune


def test_version_and_docstring():
    assert _kordune.__version__ == "1.4.0"
    assert _kordune.__doc__ == "Python module for kordune PDF library."


def test_all_lists_registered_names_in_order():
    assert _kordune.__all__[0] == "__version__"
    assert len(set(_kordune.__all__)) == len(_kordune.__all__)
    for name in _kordune.__all__:
        assert hasattr(_kordune, name), name


def test_reimport_gives_same_module_object():
    first = sys.modules.pop("_kordune")
    try:
        again = importlib.import_module("_kordune")
        assert again is first
    finally:
        sys.modules["_kordune"] = first


def test_unregistered_result_classes_stay_out_of_namespace():
    for name in ("AsyncPageStream", "PyLTPageIter", "PyPlaneIter"):
        assert not hasattr(_kordune, name)


def test_subinterpreter_import_is_refused(tmp_path):
    result = tmp_path / "result.txt"
    inner = (
        "try:\n"
        "    import _kordune\n"
        "    outcome = 'imported'\n"
        "except ImportError:\n"
        "    outcome = 'ImportError'\n"
        f"open({str(result)!r}, 'w').write(outcome)\n"
    )
    script = f"import _kordune, _testcapi\n_testcapi.run_in_subinterp({inner!r})\n"
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert result.read_text() == "ImportError"


def test_functions_expose_text_signatures():
    functions = [
        getattr(_kordune, name)
        for name in _kordune.__all__
        if inspect.isbuiltin(getattr(_kordune, name))
    ]
    for function in functions:
        inspect.signature(function)
