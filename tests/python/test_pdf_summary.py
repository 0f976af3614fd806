"""tools/pdf_summary.py on real PDFs, checked against poppler's pdfinfo and qpdf."""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
TOOL = ROOT / "tools" / "pdf_summary.py"
ENCRYPTED = ROOT / "tests" / "data" / "encrypted"
REAL_PDFS = [
    pathlib.Path("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"),
    pathlib.Path("/usr/share/doc/libtasn1-doc/libtasn1.pdf"),
]

needs_tools = pytest.mark.skipif(
    not (shutil.which("pdfinfo") and shutil.which("qpdf")), reason="pdfinfo and qpdf needed")


def run_tool(folder, *args, status=0, stdin=b""):
    """The summary of each file, by name ("-" for standard input, which holds `stdin`); the
    tool must end with `status` (1 when a file gives an error)."""
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    done = subprocess.run([sys.executable, str(TOOL), str(folder), *args],
                          capture_output=True, env=env, input=stdin, timeout=120)
    done.stdout, done.stderr = done.stdout.decode(), done.stderr.decode()
    assert done.returncode == status, done.stderr
    out = done.stdout
    files, current = {}, None
    for line in out.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "file":
            current = files.setdefault(pathlib.Path(rest).name, {"boxes": [], "labels": []})
        elif kind == "pages":
            current["pages"] = int(rest)
        elif kind == "page":
            index, _, *box = rest.split()
            assert int(index) == len(current["boxes"])
            current["boxes"].append([float(v) for v in box])
        elif kind == "label":
            index, _, text = rest.partition(" ")
            assert int(index) == len(current["labels"])
            current["labels"].append(json.loads(text))
        elif kind == "labels":
            current["labels"] = None
        elif kind == "error":
            current["error"] = rest
    return files


def pdfinfo(path, password=""):
    args = ["pdfinfo"] + (["-upw", password] if password else []) + [str(path)]
    count = int(re.search(r"^Pages:\s+(\d+)", subprocess.run(
        args, check=True, capture_output=True, text=True).stdout, re.M).group(1))
    boxes = subprocess.run(args[:-1] + ["-box", "-f", "1", "-l", str(count), str(path)],
                           check=True, capture_output=True, text=True).stdout
    media = re.findall(r"^Page\s+\d+\s+MediaBox:\s+(.+)$", boxes, re.M)
    return count, [line.split() for line in media]


def roman(value):
    out = ""
    for amount, letters in [(1000, "m"), (900, "cm"), (500, "d"), (400, "cd"), (100, "c"),
                            (90, "xc"), (50, "l"), (40, "xl"), (10, "x"), (9, "ix"), (5, "v"),
                            (4, "iv"), (1, "i")]:
        while value >= amount:
            out, value = out + letters, value - amount
    return out


def qpdf_labels(path, count, password=""):
    """The labels viewers show for qpdf's label ranges (decimal and Roman styles, text
    prefixes: what the test files use)."""
    args = ["qpdf", "--json", "--json-key=pagelabels"] + (
        [f"--password={password}"] if password else []) + [str(path)]
    ranges = json.loads(subprocess.run(args, check=True, capture_output=True).stdout)["pagelabels"]
    if not ranges:
        return None
    labels = []
    for page in range(count):
        start = max((r for r in ranges if r["index"] <= page), key=lambda r: r["index"])
        attrs = start["label"]
        value = attrs.get("/St", 1) + page - start["index"]
        style = attrs.get("/S")
        number = {None: "", "/D": str(value), "/r": roman(value),
                  "/R": roman(value).upper()}[style]
        assert attrs.get("/P", "u:").startswith("u:")
        labels.append(attrs.get("/P", "u:")[2:] + number)
    return labels


def normalised(box):
    x0, y0, x1, y1 = box
    return [f"{v:.2f}" for v in (min(x0, x1), min(y0, y1), max(x0, x1), max(y0, y1))]


@needs_tools
def test_real_pdfs_match_pdfinfo_and_qpdf(tmp_path):
    present = [p for p in REAL_PDFS if p.exists()]
    if not present:
        pytest.skip("no real PDFs installed")
    for path in present:
        shutil.copy(path, tmp_path)
    summary = run_tool(tmp_path)
    assert sorted(summary) == sorted(p.name for p in present)
    for path in present:
        got = summary[path.name]
        count, boxes = pdfinfo(path)
        assert got["pages"] == count == len(got["boxes"])
        assert [normalised(b) for b in got["boxes"]] == boxes
        assert got["labels"] == qpdf_labels(path, count)


@needs_tools
def test_encrypted_pdfs_open_with_their_password_only(tmp_path):
    names = ["rc4-40-r2.pdf", "rc4-128-r3.pdf", "aes-128-r4.pdf", "aes-256-r6.pdf"]
    for name in names:
        shutil.copy(ENCRYPTED / name, tmp_path)
    for password in ["user", "owner"]:
        summary = run_tool(tmp_path, "--password", password)
        for name in names:
            count, boxes = pdfinfo(ENCRYPTED / name, "user")
            assert summary[name]["pages"] == count
            assert [normalised(b) for b in summary[name]["boxes"]] == boxes
            assert summary[name]["labels"] is None
    for name, got in run_tool(tmp_path, status=1).items():
        assert got["error"] == "Failed to parse PDF: encryption error: Incorrect password"


@pytest.mark.parametrize("name, password, error", [
    ("rc4-128-r3.pdf", "user", None),
    ("aes-256-r6.pdf", "owner", None),
    ("aes-256-r6.pdf", "", "Failed to parse PDF: encryption error: Incorrect password"),
])
def test_standard_input_reads_as_the_file_does(tmp_path, name, password, error):
    """"-" gives the summary the file's path gives, under the name "-"."""
    shutil.copy(ENCRYPTED / name, tmp_path)
    status = 1 if error else 0
    by_path = run_tool(tmp_path, "--password", password, status=status)[name]
    by_stdin = run_tool("-", "--password", password, status=status,
                        stdin=(ENCRYPTED / name).read_bytes())
    assert by_stdin == {"-": by_path}
    assert by_path.get("error") == error
