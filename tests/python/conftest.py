import os
import sys

import pytest

STUBS = os.path.join(os.path.dirname(__file__), "stubs")
if STUBS not in sys.path:
    sys.path.insert(0, STUBS)


@pytest.fixture
def without_pdfminer(monkeypatch):
    """Hides the pdfminer stand-in, as on a machine without the outside package."""
    for name in list(sys.modules):
        if name == "pdfminer" or name.startswith("pdfminer."):
            monkeypatch.delitem(sys.modules, name)
    monkeypatch.setitem(sys.modules, "pdfminer", None)
    yield
