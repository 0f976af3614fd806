"""Input bytes: buffers shared in place or copied once, paths and file objects."""
import array
import ctypes
import gc
import io
import mmap
import os
import pathlib
import re
import subprocess
import sys

import pytest

import _kordune as k
from _kordune import _testing
from pdf_fixtures import pages_pdf

InputProbe = _testing.InputProbe
read_bytes_and_path = _testing.read_bytes_and_path

DATA = b"%PDF-1.4\n" + bytes(range(256)) * 4


def address_of_bytes(data):
    return ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value


def address_of_writable(buffer):
    return ctypes.addressof(ctypes.c_char.from_buffer(buffer))


@pytest.fixture
def mapped(tmp_path):
    path = tmp_path / "input.pdf"
    path.write_bytes(DATA)
    with open(path, "rb") as f:
        m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    yield m
    gc.collect()
    if not m.closed:
        m.close()


def test_bytes_are_shared_in_place():
    data = bytes(DATA)
    probe = InputProbe(data)
    assert probe.shared
    assert probe.address == address_of_bytes(data)
    assert probe.size == len(data)
    assert probe.tobytes() == data


def test_read_only_memoryview_is_shared_at_its_own_offset():
    data = bytes(DATA)
    probe = InputProbe(memoryview(data)[9:])
    assert probe.shared
    assert probe.address == address_of_bytes(data) + 9
    assert probe.tobytes() == data[9:]


def test_read_only_mmap_is_shared(mapped):
    first, second = InputProbe(mapped), InputProbe(mapped)
    assert first.shared and second.shared
    # Both holders read the mapping itself, so they see one address.
    assert first.address == second.address
    assert first.tobytes() == DATA


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda: bytearray(DATA), id="bytearray"),
        pytest.param(lambda: memoryview(bytearray(DATA)), id="writable-memoryview"),
        pytest.param(lambda: array.array("B", DATA), id="unsigned-byte-array"),
        pytest.param(lambda: (ctypes.c_ubyte * len(DATA)).from_buffer_copy(DATA), id="ctypes"),
    ],
)
def test_writable_buffers_are_copied_once(make):
    source = make()
    probe = InputProbe(source)
    assert not probe.shared
    assert probe.address != address_of_writable(source)
    assert probe.tobytes() == DATA
    memoryview(source).cast("B")[0] = 0x58  # later changes never reach the engine's copy
    assert probe.tobytes() == DATA


def test_bytearray_copy_holds_no_export():
    source = bytearray(DATA)
    probe = InputProbe(source)
    source.extend(b"more")  # would raise BufferError while a view were held
    assert probe.tobytes() == DATA


def test_non_contiguous_view_is_copied_in_order():
    data = bytes(DATA)
    probe = InputProbe(memoryview(data)[::2])
    assert not probe.shared
    assert probe.tobytes() == data[::2]


@pytest.mark.parametrize(
    "make, contiguous, expected",
    [
        pytest.param(lambda: DATA, True, DATA, id="bytes"),
        pytest.param(lambda: bytearray(DATA), True, DATA, id="bytearray"),
        pytest.param(lambda: memoryview(DATA)[::2], False, DATA[::2], id="strided-memoryview"),
    ],
)
def test_buffer_view_reads_nothing_from_the_stack_it_was_acquired_on(make, contiguous, expected):
    # bytes and bytearray point a view's shape and strides into the view itself: a view moved
    # out of the frame that acquired it read them from dead stack, which turned into a crash or
    # a wrong copy once later calls reused that stack.
    assert _testing.view_after_stack_reuse(make()) == (contiguous, expected)


def test_char_format_view_is_accepted():
    data = bytes(DATA)
    probe = InputProbe(memoryview(data).cast("c"))
    assert probe.shared and probe.address == address_of_bytes(data)


@pytest.mark.parametrize(
    "value",
    [array.array("b", b"abc"), array.array("i", [1, 2]), "%PDF-1.4", 42, None],
    ids=["signed-bytes", "int32", "str", "int", "none"],
)
def test_non_byte_input_is_refused(value):
    with pytest.raises(TypeError, match="^data must be a bytes-like object$"):
        InputProbe(value)


def test_memoryview_export_ends_with_the_last_holder():
    view = memoryview(bytes(DATA))
    probe = InputProbe(view)
    second = probe.share()
    del probe
    with pytest.raises(BufferError):
        view.release()  # the second holder still reads it
    del second
    view.release()


def test_mmap_export_ends_when_the_last_holder_goes_on_a_worker_thread(mapped):
    probe = InputProbe(mapped)
    with pytest.raises(BufferError):
        mapped.close()
    probe.release_on_thread()
    mapped.close()
    assert mapped.closed


def test_memoryview_released_from_a_worker_thread():
    view = memoryview(bytes(DATA))
    probe = InputProbe(view)
    probe.release_on_thread()
    view.release()
    assert probe.size == 0


def run_script(script):
    """The standard output of `script` run in a child Python, which must exit cleanly."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=60, env=env)
    assert out.returncode == 0, out.stderr
    return out.stdout


def test_holder_alive_at_interpreter_exit_does_not_crash(tmp_path):
    path = tmp_path / "f.pdf"
    path.write_bytes(DATA)
    script = (
        "import mmap, _kordune\n"
        f"f = open({str(path)!r}, 'rb')\n"
        "m = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)\n"
        "cycle = [_kordune._testing.InputProbe(m)]\n"
        "cycle.append(cycle)\n"
        "print('ok')\n"
    )
    assert run_script(script) == "ok\n"


# read_bytes_and_path

NOT_AN_INPUT = "^expected bytes-like object, file-like object, or path-like$"


@pytest.fixture
def pdf_file(tmp_path):
    path = tmp_path / "doc.pdf"
    path.write_bytes(DATA)
    return path


def test_buffer_is_data_never_a_path(pdf_file):
    name = os.fsencode(pdf_file)
    assert read_bytes_and_path(name) == (name, None)
    assert read_bytes_and_path(bytearray(b"abc")) == (b"abc", None)


@pytest.mark.parametrize("as_path", [str, pathlib.Path], ids=["str", "pathlib"])
def test_path_naming_a_file_is_read_whole(pdf_file, as_path):
    assert read_bytes_and_path(as_path(pdf_file)) == (DATA, str(pdf_file))


def test_symbolic_link_to_a_file_is_followed(pdf_file, tmp_path):
    link = tmp_path / "link.pdf"
    link.symlink_to(pdf_file)
    assert read_bytes_and_path(str(link)) == (DATA, str(link))


@pytest.mark.parametrize("target, cause", [("missing.pdf", "No such file or directory"),
                                           (".", "Is a directory")],
                         ids=["missing", "directory"])
def test_path_not_naming_a_regular_file_is_refused_with_its_cause(tmp_path, target, cause):
    path = str(tmp_path / target)
    with pytest.raises(ValueError, match=f"^failed to read {re.escape(path)}: {cause}$"):
        read_bytes_and_path(path)


def test_fifo_given_as_a_document_path_is_refused_without_waiting_for_a_writer(tmp_path):
    # Opening a FIFO for reading blocks until a writer comes; with the interpreter lock held that
    # would stop every thread. A child process, so that a regression times out instead of hanging.
    fifo = tmp_path / "doc.pdf"
    os.mkfifo(fifo)
    script = (
        "import _kordune as k\n"
        "calls = [k.extract_text_from_path, k.extract_pages_from_path, k.PDFDocument.from_path]\n"
        "for call in calls:\n"
        "    try:\n"
        f"        call({str(fifo)!r})\n"
        "    except ValueError as e:\n"
        "        print(e)\n"
    )
    lines = run_script(script).splitlines()
    assert len(lines) == 3, out.stdout
    assert all(line.startswith("Failed to mmap PDF: ") for line in lines), lines


def test_unreadable_regular_file_reports_the_system_error():
    # Reading this process's memory file from offset 0 fails with an I/O error.
    with pytest.raises(ValueError, match=r"^failed to read /proc/self/mem: .+"):
        read_bytes_and_path("/proc/self/mem")


def test_binary_file_object_is_read_from_its_position_and_seeked_back(pdf_file):
    with open(pdf_file, "rb") as f:
        f.seek(100)
        data, path = read_bytes_and_path(f)
        assert f.tell() == 100
    assert data == DATA[100:]
    assert path == str(pdf_file)


def test_file_object_from_a_descriptor_has_no_path(pdf_file):
    fd = os.open(pdf_file, os.O_RDONLY)
    with open(fd, "rb") as f:
        assert read_bytes_and_path(f) == (DATA, None)


TEXT_MODE = r"^the file object is in text mode: open the file in binary mode \('rb'\)$"


def test_text_file_object_is_refused_before_it_is_read(pdf_file):
    pdf_file.write_text("plain text")
    with open(pdf_file, "r", encoding="ascii") as f:
        with pytest.raises(TypeError, match=TEXT_MODE):
            read_bytes_and_path(f)
        assert f.tell() == 0


def test_in_memory_stream_has_no_path():
    stream = io.BytesIO(b"0123456789")
    stream.seek(4)
    assert read_bytes_and_path(stream) == (b"456789", None)
    assert stream.tell() == 4


class Reader:
    """A file-like object that records the calls made on it."""

    def __init__(self, result, tell=None, name=None):
        self.result, self._tell, self.calls = result, tell, []
        if name is not None:
            self.name = name

    def tell(self):
        self.calls.append("tell")
        if isinstance(self._tell, Exception):
            raise self._tell
        return self._tell

    def read(self, *args):
        self.calls.append(("read", args))
        return self.result

    def seek(self, position):
        self.calls.append(("seek", position))


@pytest.mark.parametrize(
    "tell, expected_calls",
    [
        (OSError("unseekable"), ["tell", ("read", ())]),
        (-1, ["tell", ("read", ())]),
        (1.5, ["tell", ("read", ())]),
        (7, ["tell", ("read", ()), ("seek", 7)]),
    ],
    ids=["tell-raises", "negative", "not-int", "seekable"],
)
def test_file_object_is_seeked_back_only_to_a_valid_start(tell, expected_calls):
    reader = Reader(b"data", tell=tell)
    assert read_bytes_and_path(reader) == (b"data", None)
    assert reader.calls == expected_calls


@pytest.mark.parametrize(
    "result, expected",
    [(bytearray(b"ab"), b"ab"), (memoryview(b"xabx")[1:3], b"ab"), (b"", b"")],
    ids=["bytearray", "memoryview", "empty"],
)
def test_read_results_taken_as_bytes(result, expected):
    assert read_bytes_and_path(Reader(result)) == (expected, None)


@pytest.mark.parametrize(
    "result, message",
    [("text", r"returned str, not bytes: open the file in binary mode \('rb'\)$"),
     (5, "returned int, not bytes$"), (None, "returned NoneType, not bytes$"),
     ([1, 2, 255], "returned list, not bytes$"), ((), "returned tuple, not bytes$"),
     ([1, 256], "returned list, not bytes$"),
     (array.array("i", [1]), r"returned array\.array, not bytes$")],
    ids=["str", "int", "none", "int-list", "empty-tuple", "too-large", "int-array"],
)
def test_read_results_other_than_bytes_are_refused(result, message):
    reader = Reader(result, tell=0)
    with pytest.raises(TypeError, match="^the file object's read\\(\\) " + message):
        read_bytes_and_path(reader)
    assert ("seek", 0) not in reader.calls


def test_name_of_file_object_is_the_path_only_for_regular_files(pdf_file, tmp_path):
    assert read_bytes_and_path(Reader(b"x", name=str(pdf_file))) == (b"x", str(pdf_file))
    assert read_bytes_and_path(Reader(b"x", name=str(tmp_path))) == (b"x", None)
    assert read_bytes_and_path(Reader(b"x", name=3)) == (b"x", None)


def test_errors_of_read_propagate():
    class Failing:
        def read(self):
            raise RuntimeError("disk on fire")

    with pytest.raises(RuntimeError, match="disk on fire"):
        read_bytes_and_path(Failing())


def test_lookup_of_read_raising_other_than_attribute_error_propagates():
    class Odd:
        @property
        def read(self):
            raise KeyError("boom")

    with pytest.raises(KeyError):
        read_bytes_and_path(Odd())


def test_object_without_read_is_refused():
    with pytest.raises(TypeError, match=NOT_AN_INPUT):
        read_bytes_and_path(12)


# Files whose size is not what fstat says: /proc files report 0 and have content; the size is
# a hint only and every file is read to its end.

def test_files_are_read_to_their_end_whatever_size_they_report(tmp_path):
    with open("/proc/version", "rb") as f:
        version = f.read()
    assert version and os.stat("/proc/version").st_size == 0
    assert read_bytes_and_path("/proc/version") == (version, "/proc/version")
    status, path = read_bytes_and_path("/proc/self/status")
    assert status.startswith(b"Name:") and path == "/proc/self/status"
    # The public entry points that read paths: a file without /MediaBox repairs to itself.
    assert k.repair_pdf("/proc/version") == version
    assert k.PDFParser("/proc/version").get_data() == version
    assert k.PSBaseParser("/proc/self/status").nexttoken()[0] == 0
    # A file past several read chunks comes whole.
    big = tmp_path / "big.bin"
    big.write_bytes(bytes(range(256)) * 800 + b"end")
    assert read_bytes_and_path(str(big)) == (big.read_bytes(), str(big))


# A path with a NUL would reach another file (the name ends at the NUL for the operating
# system): every path the module takes is refused, before anything is opened or created.

NUL = "^embedded null byte$"


@pytest.fixture
def pdf_and_dir(tmp_path):
    real = tmp_path / "real.pdf"
    real.write_bytes(pages_pdf([b""]))
    return str(real), tmp_path


class FsPath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("call", [
    lambda real, d: k.extract_text_from_path(real + "\0.txt"),
    lambda real, d: k.extract_pages_from_path(real + "\0x"),
    lambda real, d: k.extract_pages_with_images_from_path(real + "\0x", str(d / "out")),
    lambda real, d: k.extract_pages_with_images_from_path(real, str(d / "out\0/../x")),
    # Checked before the data are even read: these bytes are no PDF.
    lambda real, d: k.extract_pages_with_images(b"no pdf", str(d / "out\0/../x")),
    lambda real, d: k.PDFDocument.from_path(real + "\0x"),
    lambda real, d: k.repair_pdf(real + "\0x"),
    lambda real, d: k.repair_pdf(FsPath(real + "\0x")),
    lambda real, d: k.PSBaseParser(real + "\0x"),
    lambda real, d: k.PSStackParser(pathlib.PurePosixPath(real + "\0x")),
    lambda real, d: k.PDFParser(real + "\0x"),
    lambda real, d: k.ImageWriter(str(d / "out\0/../x")),
], ids=["extract_text_from_path", "extract_pages_from_path", "images_from_path-path",
        "images_from_path-output_dir", "extract_pages_with_images-output_dir",
        "PDFDocument.from_path", "repair_pdf", "repair_pdf-fspath", "PSBaseParser",
        "PSStackParser", "PDFParser", "ImageWriter"])
def test_paths_with_nul_are_refused(pdf_and_dir, call):
    real, directory = pdf_and_dir
    with pytest.raises(ValueError, match=NUL):
        call(real, directory)
    # Nothing was created where the path was cut.
    assert sorted(p.name for p in directory.iterdir()) == ["real.pdf"]


def test_file_object_name_with_nul_names_no_file(pdf_and_dir):
    real, _ = pdf_and_dir
    assert read_bytes_and_path(Reader(b"x", name=real + "\0x")) == (b"x", None)
