"""The commands the tool tests run: tools/*.py by this interpreter, scripts/run.sh in a copy of
the tree whose set-up only says where it ran (with this interpreter standing in for .venv's, so
no set-up or build runs), and the C++ tools of the release build, when it has made them."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import _kordune
from extract_fixtures import ROOT

TOOLS = ROOT / "tools"
# Where scripts/test.sh's release build puts kordune_text and kordune_objects.
CPP_TOOLS = ROOT / "build" / "release" / "tools"
CPP_TOOL_NAMES = ("kordune_text", "kordune_objects")
# The folder of the module these tests run with.
MODULE_FOLDER = pathlib.Path(_kordune.__file__).parent


def child_env():
    return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}


def run(args, cwd=None, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, env=child_env(),
                          cwd=cwd, timeout=120, **kwargs)


def tool(name):
    return [sys.executable, TOOLS / name]


def cpp_tool(name):
    """The C++ tool `name` as built; the test is skipped where it was not."""
    path = CPP_TOOLS / name
    if not os.access(path, os.X_OK):
        pytest.skip(f"{path} is not built (scripts/test.sh's release build makes it)")
    return [path]


def make_checkout(tree):
    """A copy of the scripts and tools in `tree` whose set-up prints the folder it ran in."""
    (tree / "scripts").mkdir(parents=True)
    for name in ("run.sh", "python_env.sh"):
        shutil.copy(ROOT / "scripts" / name, tree / "scripts")
    (tree / "scripts" / "setup.sh").write_text('echo "setup in $PWD"\n')
    interpreter = tree / ".venv" / "bin" / "python3"
    interpreter.parent.mkdir(parents=True)
    interpreter.write_text(f'#!/bin/sh\nexec "{sys.executable}" "$@"\n')
    interpreter.chmod(0o755)
    shutil.copytree(TOOLS, tree / "tools", ignore=shutil.ignore_patterns("*.cpp", "*.h", "*.txt"))
    return tree


def command(name, checkout):
    """The command that runs `name` (a file of tools/, "run.sh" or a C++ tool), with what comes
    before its paths."""
    if name == "run.sh":
        return ["bash", checkout / "scripts" / "run.sh"]
    if name == "compare_builds.py":
        return tool(name) + [MODULE_FOLDER, MODULE_FOLDER]
    if name in CPP_TOOL_NAMES:
        return cpp_tool(name)
    if name in ("compare_pages.py",) and not (shutil.which("pdfinfo") and shutil.which("qpdf")):
        pytest.skip("compare_pages.py reads files through pdfinfo and qpdf")
    return tool(name)


def said(name, checkout, stderr):
    """The lines of standard error that come from the tool itself (run.sh's fake set-up says
    where it ran first; kordune_text says its pages and times)."""
    lines = stderr.decode().splitlines()
    if name == "run.sh" and lines[:1] == [f"setup in {checkout}"]:
        lines = lines[1:]
    if name == "kordune_text":
        lines = [line for line in lines
                 if not line.startswith("total ") and not line.split(" ")[0].isdigit()]
    return lines
