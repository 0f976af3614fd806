"""CMap data files as CMapDB.get_cmap and CMapDB.get_unicode_map find and read them.

The tests write their own small .json.gz files: into a directory named by CMAP_PATH and into the
"cmap" directory of the pdfminer stand-in (removed again afterwards)."""

import gzip
import json
import os
import pathlib
import subprocess
import sys
import uuid

import pytest

import _kordune as k
import pdfminer

PACKAGE_CMAP_DIR = pathlib.Path(pdfminer.__file__).parent / "cmap"
DEFAULT_DIR = pathlib.Path("/usr/share/pdfminer/")


def write_gz(path, document):
    """Writes a dict as JSON, or a str as the JSON text itself, gzip-compressed."""
    text = document if isinstance(document, str) else json.dumps(document)
    path.write_bytes(gzip.compress(text.encode("utf-8")))
    return path


@pytest.fixture
def name():
    """A CMap name no other test uses, ending with H."""
    return f"Kd-{uuid.uuid4().hex[:12]}-H"


@pytest.fixture
def cmap_dir(tmp_path, monkeypatch):
    directory = tmp_path / "cmap-path"
    directory.mkdir()
    monkeypatch.setenv("CMAP_PATH", str(directory))
    return directory


@pytest.fixture
def package_dir():
    """Writes into the stand-in package's cmap directory; the files go away after the test."""
    written = []

    def write(file_name, document):
        written.append(write_gz(PACKAGE_CMAP_DIR / file_name, document))
        return written[-1]

    yield write
    for path in written:
        path.unlink(missing_ok=True)


def failure(call, error_type):
    with pytest.raises(error_type) as error:
        call()
    return error.value.args[0]


def test_loads_a_cmap_from_the_cmap_path_directory(cmap_dir, name):
    write_gz(cmap_dir / f"{name}.json.gz", {"CODE2CID": {"65": 1, "129": {"64": 633}}})
    cmap = k.CMapDB.get_cmap(name)
    assert type(cmap) is k.CMap
    assert repr(cmap) == f"<CMap: {name}>"
    assert cmap.attrs == {"CMapName": name}
    assert cmap.code2cid == {65: 1, 129: {64: 633}}
    assert cmap.decode(b"A\x81\x40") == (1, 633)


@pytest.mark.parametrize(
    "suffix, is_vertical, vertical",
    [("H", None, False), ("V", None, True), ("H", True, True), ("V", False, False), ("V", "true", True), ("H", "true", False)],
)
def test_writing_mode(cmap_dir, suffix, is_vertical, vertical):
    name = f"Kd-Mode-{suffix}"
    document = {"CODE2CID": {}}
    if is_vertical is not None:
        document["IS_VERTICAL"] = is_vertical
    write_gz(cmap_dir / f"{name}.json.gz", document)
    attrs = k.CMapDB.get_cmap(name).attrs
    assert attrs == ({"CMapName": name, "WMode": "1"} if vertical else {"CMapName": name})


def test_cmap_path_wins_over_the_package_directory(cmap_dir, package_dir, name):
    write_gz(cmap_dir / f"{name}.json.gz", {"CODE2CID": {"1": 10}})
    package_dir(f"{name}.json.gz", {"CODE2CID": {"1": 20}})
    assert k.CMapDB.get_cmap(name).code2cid == {1: 10}
    (cmap_dir / f"{name}.json.gz").unlink()
    assert k.CMapDB.get_cmap(name).code2cid == {1: 20}


def test_every_call_reads_the_file_again(cmap_dir, name):
    path = cmap_dir / f"{name}.json.gz"
    write_gz(path, {"CODE2CID": {"1": 10}})
    first = k.CMapDB.get_cmap(name)
    write_gz(path, {"CODE2CID": {"1": 11}})
    assert k.CMapDB.get_cmap(name).code2cid == {1: 11}
    assert first.code2cid == {1: 10}
    assert k.CMapDB.get_cmap(name) is not k.CMapDB.get_cmap(name)


def test_without_cmap_path_only_the_default_and_package_directories_count(
    tmp_path, monkeypatch, package_dir, name
):
    if DEFAULT_DIR.exists():
        pytest.skip("this machine has a default CMap directory")
    monkeypatch.delenv("CMAP_PATH", raising=False)
    monkeypatch.chdir(tmp_path)
    write_gz(tmp_path / f"{name}.json.gz", {"CODE2CID": {}})
    assert failure(lambda: k.CMapDB.get_cmap(name), KeyError) == f"CMap not found: {name}"
    package_dir(f"{name}.json.gz", {"CODE2CID": {"2": 3}})
    assert k.CMapDB.get_cmap(name).code2cid == {2: 3}


def test_cmap_path_names_one_directory(tmp_path, monkeypatch, name):
    first, second = tmp_path / "a", tmp_path / "b"
    first.mkdir()
    second.mkdir()
    write_gz(second / f"{name}.json.gz", {"CODE2CID": {}})
    monkeypatch.setenv("CMAP_PATH", f"{first}:{second}")
    assert failure(lambda: k.CMapDB.get_cmap(name), KeyError) == f"CMap not found: {name}"


def test_empty_cmap_path_contributes_no_file(tmp_path, monkeypatch, name):
    monkeypatch.setenv("CMAP_PATH", "")
    monkeypatch.chdir(tmp_path)
    write_gz(tmp_path / f"{name}.json.gz", {"CODE2CID": {}})
    assert failure(lambda: k.CMapDB.get_cmap(name), KeyError) == f"CMap not found: {name}"


def test_cmap_path_that_is_not_unicode_means_the_default_directory(tmp_path, monkeypatch, name):
    directory = os.fsencode(tmp_path) + b"/cmap-\xff"
    os.mkdir(directory)
    write_gz(pathlib.Path(os.fsdecode(directory)) / f"{name}.json.gz", {"CODE2CID": {}})
    monkeypatch.setitem(os.environb, b"CMAP_PATH", directory)
    assert failure(lambda: k.CMapDB.get_cmap(name), KeyError) == f"CMap not found: {name}"
    # The same directory under a name that is valid UTF-8 is searched.
    os.symlink(directory, os.fsencode(tmp_path) + b"/cmap-ok")
    monkeypatch.setitem(os.environb, b"CMAP_PATH", os.fsencode(tmp_path) + b"/cmap-ok")
    assert repr(k.CMapDB.get_cmap(name)) == f"<CMap: {name}>"


@pytest.mark.parametrize("escape", ["../outside", "sub/../../outside", "link", "absolute"])
def test_names_leaving_the_directory_are_refused(tmp_path, cmap_dir, escape):
    outside = write_gz(tmp_path / "outside.json.gz", {"CODE2CID": {}})
    (cmap_dir / "sub").mkdir()
    (cmap_dir / "link.json.gz").symlink_to(outside)
    load_name = str(tmp_path / "outside") if escape == "absolute" else escape
    assert failure(lambda: k.CMapDB.get_cmap(load_name), KeyError) == f"CMap not found: {load_name}"


def test_prefix_of_a_sibling_directory_is_not_inside(tmp_path, cmap_dir):
    sibling = pathlib.Path(f"{cmap_dir}-other")
    sibling.mkdir()
    write_gz(sibling / "x.json.gz", {"CODE2CID": {}})
    load_name = f"../{sibling.name}/x"
    assert failure(lambda: k.CMapDB.get_cmap(load_name), KeyError) == f"CMap not found: {load_name}"


def test_names_may_reach_sub_directories_inside(cmap_dir):
    (cmap_dir / "sub").mkdir()
    write_gz(cmap_dir / "sub" / "Kd-Sub-H.json.gz", {"CODE2CID": {"1": 1}})
    (cmap_dir / "inside.json.gz").symlink_to(cmap_dir / "sub" / "Kd-Sub-H.json.gz")
    assert repr(k.CMapDB.get_cmap("sub/Kd-Sub-H")) == "<CMap: sub/Kd-Sub-H>"
    assert k.CMapDB.get_cmap("inside").code2cid == {1: 1}


def test_nul_characters_are_removed_from_the_name(cmap_dir, name):
    write_gz(cmap_dir / f"{name}.json.gz", {"CODE2CID": {}})
    write_gz(cmap_dir / f"to-unicode-{name}.json.gz", {"CID2UNICHR_H": {}})
    spelled = f"\0{name[:3]}\0{name[3:]}\0"
    assert repr(k.CMapDB.get_cmap(spelled)) == f"<CMap: {name}>"
    assert repr(k.CMapDB.get_unicode_map(spelled)) == f"<UnicodeMap: {name}>"


def test_without_pdfminer_every_load_fails_with_the_import_error(cmap_dir, without_pdfminer, name):
    write_gz(cmap_dir / f"{name}.json.gz", {"CODE2CID": {}})
    with pytest.raises(ImportError):
        k.CMapDB.get_cmap(name)
    with pytest.raises(ImportError):
        k.CMapDB.get_unicode_map(name)


def test_pdfminer_file_must_be_a_str(cmap_dir, monkeypatch, name):
    write_gz(cmap_dir / f"{name}.json.gz", {"CODE2CID": {}})
    monkeypatch.setattr(pdfminer, "__file__", None)
    with pytest.raises(TypeError):
        k.CMapDB.get_cmap(name)
    monkeypatch.delattr(pdfminer, "__file__")
    with pytest.raises(AttributeError):
        k.CMapDB.get_cmap(name)
    # A path with a NUL would name another directory.
    monkeypatch.setattr(pdfminer, "__file__", str(PACKAGE_CMAP_DIR.parent) + "\0/__init__.py",
                        raising=False)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        k.CMapDB.get_cmap(name)


@pytest.mark.parametrize(
    "module_file, found",
    [("__init__.py", True), ("", True), ("/", True), ("/__init__.py", False)],
)
def test_package_directory_is_relative_for_a_module_file_without_parent(
    tmp_path, monkeypatch, module_file, found, name
):
    """Without a parent the second directory is "cmap" itself; "/__init__.py" gives "/cmap"."""
    monkeypatch.delenv("CMAP_PATH", raising=False)
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(pdfminer, "__file__", module_file)
    (tmp_path / "cmap").mkdir()
    write_gz(tmp_path / "cmap" / f"{name}.json.gz", {"CODE2CID": {"7": 7}})
    if found:
        assert k.CMapDB.get_cmap(name).code2cid == {7: 7}
    else:
        with pytest.raises(KeyError):
            k.CMapDB.get_cmap(name)


@pytest.mark.parametrize(
    "document, message",
    [
        ('{"CODE2CID": {"256": 1}}', "CODE2CID key out of range: 256"),
        ('{"CODE2CID": {"70000": 1}}', "CODE2CID key is not int: 70000"),
        ('{"CODE2CID": {"-1": 1}}', "CODE2CID key is not int: -1"),
        ('{"CODE2CID": {"1": 5.0}}', "CODE2CID values must be objects or integers"),
        ('{"CODE2CID": {"1": -5}}', "CODE2CID values must be objects or integers"),
        ('{"CODE2CID": {"1": "5"}}', "CODE2CID values must be objects or integers"),
        ('{"CODE2CID": {"1": 4294967296}}', "CODE2CID cid out of range"),
        ('{"CODE2CID": []}', "CODE2CID must be an object"),
        ('{"IS_VERTICAL": true}', "CODE2CID missing from CMap data"),
    ],
)
def test_cmap_content_errors(cmap_dir, name, document, message):
    write_gz(cmap_dir / f"{name}.json.gz", document)
    assert failure(lambda: k.CMapDB.get_cmap(name), ValueError) == message


def test_code_tree_key_order_and_repeated_keys(cmap_dir, name):
    write_gz(cmap_dir / f"{name}.json.gz", '{"CODE2CID": {"1": {"2": 7}, "+65": 3, "01": 4, "1": 5, "9": 1, "9": 2}}')
    # "01" sorts before "1", whose later value (5) replaces the sub-tree; "9" keeps its last value.
    assert k.CMapDB.get_cmap(name).code2cid == {1: 5, 65: 3, 9: 2}


@pytest.mark.parametrize(
    "content, detail",
    [
        (b'{"CODE2CID": {}}', "incorrect header check"),
        (gzip.compress(b'{"CODE2CID": {}} trailing'), "parse error"),
        (gzip.compress(b'{"CODE2CID": {"1": {"2": {"3": {"4": {"5": 6}}}}}}'), "CODE2CID nested deeper than 4 levels"),
        (gzip.compress(b'{"x": ' + b"[" * 16 + b"]" * 16 + b"}"), "JSON nested deeper than 16 levels"),
        (gzip.compress(b'{"CODE2CID": {}}')[:-4], "unexpected end of gzip data"),
    ],
)
def test_unreadable_files_fail_to_parse(cmap_dir, name, content, detail):
    path = cmap_dir / f"{name}.json.gz"
    path.write_bytes(content)
    message = failure(lambda: k.CMapDB.get_cmap(name), ValueError)
    assert message.startswith(f"failed to parse {path.resolve()}: {detail}")


def test_a_directory_in_place_of_the_file_is_absent(cmap_dir, package_dir, name):
    # Only regular files count: the search goes on to the next directory.
    (cmap_dir / f"{name}.json.gz").mkdir()
    assert failure(lambda: k.CMapDB.get_cmap(name), KeyError) == f"CMap not found: {name}"
    package_dir(f"{name}.json.gz", {"CODE2CID": {"65": 3}})
    assert k.CMapDB.get_cmap(name).decode(b"A") == (3,)


def test_loads_a_unicode_map_for_each_direction(cmap_dir, name):
    write_gz(
        cmap_dir / f"to-unicode-{name}.json.gz",
        '{"CID2UNICHR_H": {"1": "A", "01": "B", "2": "\\u00e9", "4294967295": "max"},'
        ' "CID2UNICHR_V": {"1": "\\ufe35"}, "IS_VERTICAL": true}',
    )
    horizontal = k.CMapDB.get_unicode_map(name)
    assert type(horizontal) is k.UnicodeMap
    assert repr(horizontal) == f"<UnicodeMap: {name}>"
    assert horizontal.cid2unichr == {1: "A", 2: "\u00e9", 4294967295: "max"}
    assert horizontal.cid2unichr is horizontal.cid2unichr
    assert horizontal.get_unichr(1) == "A"
    assert horizontal.get_unichr(3) is None
    vertical = k.CMapDB.get_unicode_map(name, vertical=True)
    assert vertical.cid2unichr == {1: "\ufe35"}
    with pytest.raises(TypeError, match="^argument 'vertical': "):
        k.CMapDB.get_unicode_map(name, 1)


def test_unicode_map_changes_to_the_view_do_not_reach_lookups(cmap_dir, name):
    write_gz(cmap_dir / f"to-unicode-{name}.json.gz", {"CID2UNICHR_H": {"1": "A"}})
    unicode_map = k.CMapDB.get_unicode_map(name)
    unicode_map.cid2unichr[1] = "Z"
    assert unicode_map.cid2unichr[1] == "Z"
    assert unicode_map.get_unichr(1) == "A"


@pytest.mark.parametrize(
    "document, vertical, error, message",
    [
        ({"CID2UNICHR_H": {"1": "A"}}, True, ValueError, "CID2UNICHR_V missing from Unicode map"),
        ({"CID2UNICHR_V": {"1": "A"}}, False, ValueError, "CID2UNICHR_H missing from Unicode map"),
        ({"CID2UNICHR_H": ["A"]}, False, ValueError, "CID2UNICHR must be an object"),
        ({"CID2UNICHR_H": {"x": "A"}}, False, ValueError, "CID2UNICHR key is not int: x"),
        ({"CID2UNICHR_H": {"1": 65}}, False, ValueError, "CID2UNICHR values must be strings"),
    ],
)
def test_unicode_map_errors(cmap_dir, name, document, vertical, error, message):
    write_gz(cmap_dir / f"to-unicode-{name}.json.gz", document)
    assert failure(lambda: k.CMapDB.get_unicode_map(name, vertical), error) == message


def test_unicode_maps_load_under_the_to_unicode_name(cmap_dir, name):
    write_gz(cmap_dir / f"{name}.json.gz", {"CID2UNICHR_H": {"1": "A"}})
    assert failure(lambda: k.CMapDB.get_unicode_map(name), KeyError) == f"CMap not found: to-unicode-{name}"
    # No special case for identity names.
    assert failure(lambda: k.CMapDB.get_unicode_map("Identity-H"), KeyError) == "CMap not found: to-unicode-Identity-H"


def test_fifo_named_like_a_data_file_is_absent_and_nothing_waits(tmp_path):
    # Opening a FIFO for reading waits for a writer, holding the interpreter lock: in a child
    # process, so that a wait fails the test instead of stopping the run.
    os.mkfifo(tmp_path / "pipe.json.gz")
    os.mkfifo(tmp_path / "to-unicode-pipe.json.gz")
    os.mkfifo(tmp_path / "input.pdf")
    script = (
        "import _kordune as k\n"
        "for call in (lambda: k.CMapDB.get_cmap('pipe'),\n"
        "             lambda: k.CMapDB.get_unicode_map('pipe'),\n"
        f"             lambda: k.PSBaseParser({str(tmp_path / 'input.pdf')!r})):\n"
        "    try:\n"
        "        call()\n"
        "    except Exception as e:\n"
        "        print(type(e).__name__, e)\n"
    )
    env = dict(os.environ, CMAP_PATH=str(tmp_path), PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=60, env=env)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "KeyError 'CMap not found: pipe'",
        "KeyError 'CMap not found: to-unicode-pipe'",
        f"ValueError failed to read {tmp_path / 'input.pdf'}: not a regular file (a FIFO)",
    ]
