"""The table functions and the blocking table stream on documents with ruled tables: the same
tables through every road and from a hand-written dict of page objects, argument and core
errors, the stream's order and end, worker counts, threads that end, and the interpreter lock
released during table work."""
import os
import subprocess
import sys
import threading
import time

import pytest

import _kordune
from table_fixtures import (LETTER, XS, YS, grid_content, grid_rows, letter_geometry, table_pdf,
                            text_content)

HERE = os.path.dirname(os.path.abspath(__file__))


def three_page_doc():
    """Page 0: a grid of single lines; page 1: plain text; page 2: one rectangle per cell."""
    return _kordune.PDFDocument(table_pdf([grid_content("A"), text_content("plain"),
                                           grid_content("C", "rects")]))


EXPECTED = [[grid_rows("A")], [], [grid_rows("C")]]


def test_same_tables_through_every_road():
    doc = three_page_doc()
    geometries = [letter_geometry()] * 3
    assert _kordune.extract_tables_from_document(doc, geometries) == EXPECTED
    assert [_kordune._extract_tables_core(doc, i, LETTER, LETTER) for i in range(3)] == EXPECTED
    stream = _kordune.extract_tables_stream_from_document(doc, geometries)
    assert iter(stream) is stream
    assert list(stream) == [(0, EXPECTED[0]), (1, []), (2, EXPECTED[2])]
    with pytest.raises(StopIteration):
        next(stream)
    with pytest.raises(StopIteration):
        next(stream)


def hand_written_objects(tag):
    """The characters and ruling lines of grid_content(tag), in top-down coordinates: each
    character 5.5 wide on its text's baseline, Helvetica's ascent above it and descent below."""
    chars = []
    for r in range(3):
        for c in range(3):
            baseline = 792 - (YS[r] - 14)
            x = XS[c] + 4
            for ch in "%s r%dc%d" % (tag, r, c):
                chars.append({"text": ch, "x0": x, "x1": x + 5.5, "top": baseline - 7.18,
                              "bottom": baseline + 2.07, "size": 10.0})
                x += 5.5
    lines = [{"x0": x, "x1": x, "top": 792 - YS[0], "bottom": 792 - YS[-1]} for x in XS]
    lines += [{"x0": XS[0], "x1": XS[-1], "top": 792 - y, "bottom": 792 - y} for y in YS]
    return {"char": chars, "line": lines}


def test_page_objects_find_the_same_table():
    tables = _kordune._extract_tables_from_page_objects(hand_written_objects("A"), LETTER, LETTER)
    assert tables == [grid_rows("A")]
    # The same cells as rectangles, as a list and through "path" curves.
    objects = hand_written_objects("A")
    del objects["line"]
    objects["rect"] = [{"x0": XS[c], "x1": XS[c + 1], "top": 792 - YS[r], "bottom": 792 - YS[r + 1]}
                       for r in range(3) for c in range(3)]
    assert _kordune._extract_tables_from_page_objects(objects, list(LETTER), LETTER) == [
        grid_rows("A")]
    # force_crop with a page area far from the table drops it.
    assert _kordune._extract_tables_from_page_objects(
        objects, (0, 500, 612, 792), LETTER, force_crop=True) == []
    assert _kordune._extract_tables_from_page_objects({}, LETTER, LETTER) == []
    assert _kordune._extract_tables_from_page_objects(
        {"char": [1, "x"], "line": (None,)}, LETTER, LETTER) == []


def comb_lines(x, top, rows, step=20):
    """A rule at x crossing `rows` horizontal rules, each ending in a short tick: the cell
    search tries about rows^2 corners on it and closes no cell."""
    lines = [{"x0": x, "x1": x, "top": top, "bottom": top + step * (rows - 1)}]
    for j in range(rows):
        y = top + step * j
        lines.append({"x0": x, "x1": x + 200, "top": y, "bottom": y})
        lines.append({"x0": x + 200, "x1": x + 200, "top": y - 2, "bottom": y + 2})
    return lines


def ruled_grid_lines(left, top, rows, columns, step=10):
    right, bottom = left + step * (columns - 1), top + step * (rows - 1)
    lines = [{"x0": left, "x1": right, "top": top + step * i, "bottom": top + step * i}
             for i in range(rows)]
    lines += [{"x0": left + step * j, "x1": left + step * j, "top": top, "bottom": bottom}
              for j in range(columns)]
    return lines


@pytest.mark.parametrize("extra", [
    comb_lines(300, 200, 400),  # past the cell search's budget
    ruled_grid_lines(500, 200, 1000, 1001),  # past the intersection budget
], ids=["comb", "grid"])
def test_over_budget_edges_leave_the_other_tables(extra):
    objects = hand_written_objects("A")
    box = (0, 0, 11000, 11000)
    assert _kordune._extract_tables_from_page_objects(objects, box, box) == [grid_rows("A")]
    objects["line"] += extra
    assert _kordune._extract_tables_from_page_objects(objects, box, box) == [grid_rows("A")]


def test_comb_beside_a_table_in_a_document():
    tall = (0.0, 0.0, 612.0, 4000.0)
    comb = ["%g %g m %g %g l S" % (450, 3900, 450, 3900 - 8 * 399)]
    for j in range(400):
        y = 3900 - 8 * j
        comb.append("%g %g m %g %g l %g %g m %g %g l S" % (450, y, 600, y, 600, y - 2, 600, y + 2))
    doc = _kordune.PDFDocument(table_pdf(
        [grid_content("A") + b" " + " ".join(comb).encode()],
        page_entries={0: b"/MediaBox [0 0 612 4000]"}))
    geometry = {"page_bbox": tall, "mediabox": tall, "initial_doctop": 0.0, "force_crop": False}
    assert _kordune.extract_tables_from_document(doc, [geometry]) == [[grid_rows("A")]]


def test_page_object_conversion():
    page_objects = _kordune._testing.page_objects
    chars, edges = page_objects({"char": [
        {"x0": 0, "x1": 1, "top": 0, "bottom": 1},                       # no text
        {"text": 5, "x0": 0, "x1": 1, "top": 0, "bottom": 1},             # text of no kind
        {"text": "a", "x0": 0, "x1": 1, "top": 0},                        # no bottom
        {"text": "b", "x0": 0, "x1": 1, "top": 0, "bottom": "1"},          # bottom of no kind
        {"text": b"\xff", "x0": 3, "x1": 1, "top": 10, "bottom": 4, "upright": 1, "size": "x"},
        {"text": "c", "x0": 0, "x1": 2, "top": 1, "bottom": 3, "doctop": 50, "width": 7,
         "height": 8, "size": 9, "upright": False},
        {"text": "\ud800", "x0": 0, "x1": 1, "top": 0, "bottom": 1},
    ]}, 100.0)
    assert chars == [
        {"text": "\ufffd", "x0": 3.0, "x1": 1.0, "top": 10.0, "bottom": 4.0, "doctop": 110.0,
         "width": 2.0, "height": 6.0, "size": 0.0, "upright": True},
        {"text": "c", "x0": 0.0, "x1": 2.0, "top": 1.0, "bottom": 3.0, "doctop": 50.0,
         "width": 7.0, "height": 8.0, "size": 9.0, "upright": False},
        {"text": "\ufffd", "x0": 0.0, "x1": 1.0, "top": 0.0, "bottom": 1.0, "doctop": 100.0,
         "width": 1.0, "height": 1.0, "size": 0.0, "upright": True},
    ]
    assert edges == []

    def edge(x0, x1, top, bottom, width, height, orientation, kind):
        return {"x0": x0, "x1": x1, "top": top, "bottom": bottom, "width": width,
                "height": height, "orientation": orientation, "object_type": kind}

    # Curves are listed first here; edges still come as lines, rectangle sides, curve segments.
    _, edges = page_objects({
        "curve": [{"pts": [(0, 0)], "path": [("m", (0, 0)), ("l", (0, 10))]},
                  {"pts": [(0, 0), (5, 5)]}, {"pts": [[0, 0], [1, 1]]}],
        "rect": [{"x0": 5, "x1": 1, "top": 2, "bottom": 8, "width": 99, "height": 99}],
        "line": [{"x0": 0, "x1": 9, "top": 10, "bottom": 10},
                 {"x0": 0, "x1": 9, "top": 10, "bottom": 10.5, "width": 3},
                 {"x0": 0, "x1": 0, "top": float("nan"), "bottom": 1}],
    })
    nan_line = edges.pop(2)
    assert nan_line["orientation"] == "v"
    assert edges == [
        edge(0, 9, 10, 10, 9, 0, "h", "line"),
        edge(0, 9, 10, 10.5, 3, 0.5, "v", "line"),
        edge(5, 1, 2, 2, 4, 0, "h", "rect_edge"),
        edge(5, 1, 8, 8, 4, 0, "h", "rect_edge"),
        edge(5, 5, 2, 8, 0, 6, "v", "rect_edge"),
        edge(1, 1, 2, 8, 0, 6, "v", "rect_edge"),
        edge(0, 0, 0, 10, 0, 10, "v", "curve_edge"),
        edge(0, 5, 0, 5, 5, 5, None, "curve_edge"),
    ]


POINTS = [
    ([(0, 0), (10, 0)], [(0.0, 0.0), (10.0, 0.0)]),
    ([("m", (0, 0)), ("l", (10, 0))], [(0.0, 0.0), (10.0, 0.0)]),
    ([[0, 0], [10, 0]], []),
    ([("c", (1, 2), (3, 4), (5, 6)), (7, 8), [(9, 10)], (b"x", (11, 12)), ("h",)],
     [(1.0, 2.0), (3.0, 4.0), (5.0, 6.0), (7.0, 8.0), (9.0, 10.0), (11.0, 12.0)]),
    ([((0, 0), (1, 1))], [(0.0, 0.0), (1.0, 1.0)]),
    ("abc", []),
    (None, []),
    (5, []),
    ({"a": (1, 2)}, []),
    ([(1, "y"), (True, 2.5)], [(1.0, 2.5)]),
]


@pytest.mark.parametrize("value,expected", POINTS)
def test_points_from_obj(value, expected):
    assert _kordune._testing.points_from_obj(value) == expected


def test_points_from_a_sequence_with_a_lying_length():
    class Lying:
        def __len__(self):
            return 2 ** 62

        def __getitem__(self, i):
            if i < 2:
                return (i, i)
            raise IndexError(i)

    import collections.abc
    collections.abc.Sequence.register(Lying)
    assert _kordune._testing.points_from_obj(Lying()) == [(0.0, 0.0), (1.0, 1.0)]


class RaisingDict(dict):
    pass


def test_page_object_errors():
    run = _kordune._extract_tables_from_page_objects
    with pytest.raises(ValueError, match="^page objects must be a dict$"):
        run([], LETTER, LETTER)
    # The settings and boxes are checked first.
    with pytest.raises(ValueError, match="^table_settings must be a dict when provided$"):
        run([], LETTER, LETTER, table_settings=[])
    with pytest.raises(ValueError, match="^page_bbox must be a 4-tuple/list of floats$"):
        run([], "abcd", LETTER)
    with pytest.raises(ValueError, match="^mediabox must be a 4-tuple/list of floats$"):
        run([], LETTER, (1, 2, 3))
    for key in ("char", "line", "rect", "curve"):
        with pytest.raises(ValueError, match="^%s objects must be a list/tuple$" % key):
            run({key: {}}, LETTER, LETTER)
        assert run({key: "abc"}, LETTER, LETTER) == []

    class BadList(list):
        def __getitem__(self, i):
            raise KeyError("element")

    with pytest.raises(KeyError):
        run({"line": BadList([1])}, LETTER, LETTER)
    with pytest.raises(TypeError, match="argument 'initial_doctop'"):
        run({}, LETTER, LETTER, initial_doctop="0")
    with pytest.raises(TypeError, match="argument 'force_crop'"):
        run({}, LETTER, LETTER, force_crop=1)


def test_document_function_errors():
    doc = three_page_doc()
    with pytest.raises(ValueError) as raised:
        _kordune.extract_tables_from_document(doc, [letter_geometry()] * 2)
    assert str(raised.value) == ("Failed to extract tables: decode error: geometry count "
                                 "mismatch: expected 3, got 2")
    with pytest.raises(ValueError, match="^geometries must be a list/tuple$"):
        _kordune.extract_tables_from_document(doc, None)
    with pytest.raises(TypeError, match="^argument 'doc': "):
        _kordune.extract_tables_from_document(b"%PDF", [])
    with pytest.raises(TypeError, match="^argument 'laparams': "):
        _kordune.extract_tables_from_document(doc, [], laparams={})
    with pytest.raises(ValueError) as raised:
        _kordune._extract_tables_core(doc, 3, LETTER, LETTER)
    assert str(raised.value) == ("Failed to extract tables: invalid argument: page index out of "
                                 "range")
    with pytest.raises(OverflowError):
        _kordune._extract_tables_core(doc, -1, LETTER, LETTER)
    with pytest.raises(TypeError, match="^argument 'page_bbox': "):
        _kordune._extract_tables_core(doc, 0, list(LETTER), LETTER)
    with pytest.raises(ValueError, match="^expected tuple of length 4, but got tuple of length 3$"):
        _kordune._extract_tables_core(doc, 0, LETTER, (0, 0, 1))
    bad = _kordune.LAParams(boxes_flow=2.0)
    for call in (lambda: _kordune._extract_tables_core(doc, 0, LETTER, LETTER, laparams=bad),
                 lambda: _kordune.extract_tables_from_document(doc, [letter_geometry()] * 3,
                                                               laparams=bad),
                 lambda: _kordune.extract_tables_stream_from_document(
                     doc, [letter_geometry()] * 3, laparams=bad)):
        with pytest.raises(ValueError,
                           match=r"^boxes_flow should be None, or a number between -1 and \+1$"):
            call()
    # A settings error comes before the boxes_flow check.
    with pytest.raises(ValueError, match="^table_settings must be a dict"):
        _kordune._extract_tables_core(doc, 0, LETTER, LETTER, table_settings=1, laparams=bad)


def test_laparams_and_settings_reach_the_finder():
    doc = three_page_doc()
    params = _kordune.LAParams(boxes_flow=None)
    assert _kordune._extract_tables_core(doc, 0, LETTER, LETTER, laparams=params) == EXPECTED[0]
    none = {"vertical_strategy": "none", "horizontal_strategy": "none"}
    assert _kordune.extract_tables_from_document(doc, [letter_geometry()] * 3, none) == [[], [], []]
    assert _kordune._extract_tables_core(doc, 0, LETTER, LETTER, 0.0, none) == []


def test_stream_order_and_errors():
    doc = _kordune.PDFDocument(table_pdf([grid_content("A"), text_content("x"), grid_content("C")]))
    geometries = [letter_geometry()] * 3
    stream = _kordune.extract_tables_stream_from_document(doc, geometries, page_numbers=[2, 0])
    assert list(stream) == [(0, [grid_rows("A")]), (2, [grid_rows("C")])]
    assert list(_kordune.extract_tables_stream_from_document(doc, geometries, maxpages=1)) == [
        (0, [grid_rows("A")])]
    assert list(_kordune.extract_tables_stream_from_document(doc, geometries,
                                                             page_numbers=[])) == []
    # One geometry per document page, whatever the selection.
    with pytest.raises(ValueError) as raised:
        _kordune.extract_tables_stream_from_document(doc, geometries[:2], page_numbers=[1])
    assert str(raised.value) == ("Failed to extract tables: decode error: geometry count "
                                 "mismatch: expected 3, got 2")
    with pytest.raises(TypeError, match="^argument 'page_numbers': "):
        _kordune.extract_tables_stream_from_document(doc, geometries, page_numbers="01")
    with pytest.raises(TypeError, match="^argument 'caching': "):
        _kordune.extract_tables_stream_from_document(doc, geometries, caching=1)
    with pytest.raises(OverflowError, match="^argument 'maxpages': "):
        _kordune.extract_tables_stream_from_document(doc, geometries, maxpages=-1)
    with pytest.raises(OverflowError, match="^argument 'page_numbers': .* negative"):
        _kordune.extract_tables_stream_from_document(doc, geometries, page_numbers=[-1])
    # An index past any document's last page is ignored, as smaller ones past the end are.
    assert list(_kordune.extract_tables_stream_from_document(doc, geometries,
                                                             page_numbers=[2**64, 2])) == [
        (2, [grid_rows("C")])]
    with pytest.raises(TypeError):
        _kordune.PyTableStream()
    assert _kordune.extract_tables_stream_from_document.__doc__.endswith(
        "Extract tables as a blocking stream from an existing PDFDocument.")


def many_pages_pdf(count, rows=3):
    contents = []
    for i in range(count):
        if i % 3 == 1:
            contents.append(text_content("plain"))
        else:
            ys = tuple(700 - 20 * r for r in range(rows + 1))
            contents.append(grid_content("p%d" % i, "rects" if i % 2 else "lines", ys=ys))
    return table_pdf(contents)


def test_same_results_for_one_thread_and_all_cores():
    # default_thread_count follows the process's CPU affinity: a child pinned to one CPU runs
    # one worker; the other child runs as many as the machine gives it.
    code = """
import os, sys
import _kordune
from table_fixtures import letter_geometry
from test_table_functions import many_pages_pdf
if sys.argv[1] == "1":
    os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})
doc = _kordune.PDFDocument(many_pages_pdf(30))
geometries = [letter_geometry()] * 30
print(repr(_kordune.extract_tables_from_document(doc, geometries)))
print(repr(list(_kordune.extract_tables_stream_from_document(doc, geometries))))
"""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([HERE, os.path.join(HERE, "stubs")] + sys.path)
    outputs = []
    for threads in ("1", "all"):
        result = subprocess.run([sys.executable, "-c", code, threads], env=env,
                                capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, result.stderr
        outputs.append(result.stdout)
    assert outputs[0] == outputs[1]
    assert "p29 r2c2" in outputs[0]


def thread_count():
    return len(os.listdir("/proc/self/task"))


def test_dropping_a_stream_midway_ends_its_threads():
    doc = _kordune.PDFDocument(many_pages_pdf(150))
    before = thread_count()
    stream = _kordune.extract_tables_stream_from_document(doc, [letter_geometry()] * 150)
    assert next(stream)[0] == 0
    del stream
    # Polled with a generous bound: this checks that the threads end, not how fast.
    deadline = time.monotonic() + 60
    while thread_count() > before and time.monotonic() < deadline:
        time.sleep(0.01)
    assert thread_count() <= before  # fewer when another test's thread has ended meanwhile


class Ticker:
    """A Python thread that counts while it can take the interpreter lock; with a long switch
    interval it gives the lock up only at its sleep(0), so the main thread keeps the lock until
    it releases it itself."""

    def __enter__(self):
        self.count = 0
        self.stop = False
        self.interval = sys.getswitchinterval()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()
        while self.count == 0:
            time.sleep(0.001)
        sys.setswitchinterval(100.0)
        return self

    def run(self):
        while not self.stop:
            self.count += 1
            time.sleep(0)

    def __exit__(self, *exc):
        sys.setswitchinterval(self.interval)
        self.stop = True
        self.thread.join()


def ticks_during(call):
    with Ticker() as ticker:
        before = ticker.count
        call()
        return ticker.count - before


def test_lock_released_during_table_work():
    doc = _kordune.PDFDocument(many_pages_pdf(60, rows=25))
    geometries = [letter_geometry()] * 60
    assert ticks_during(lambda: _kordune.extract_tables_from_document(doc, geometries)) > 0
    # Pages of 1000 ruled rows (tens of milliseconds each): long enough for the ticker to be
    # scheduled meanwhile, even on a busy machine.
    heavy = _kordune.PDFDocument(many_pages_pdf(3, rows=1000))
    assert ticks_during(lambda: _kordune._extract_tables_core(heavy, 0, LETTER, LETTER)) > 0
    # A new stream's first step waits for its first page (starting it keeps the lock).
    assert ticks_during(lambda: next(_kordune.extract_tables_stream_from_document(
        heavy, [letter_geometry()] * 3))) > 0
    # The page-object function keeps the lock: nothing else runs meanwhile.
    objects = hand_written_objects("A")
    assert ticks_during(lambda: _kordune._extract_tables_from_page_objects(
        objects, LETTER, LETTER)) == 0


def test_exit_while_streams_run():
    # A stream's workers end by letting go of the document, whose bytes are borrowed from the
    # caller's buffer; releasing them takes the interpreter lock. Here they wait for it while
    # the main thread keeps it (a long switch interval) until it exits, and it hands the lock
    # over only while finalising, when the module's open file is flushed: a worker that took
    # the lock then was torn down by the finalising interpreter, which aborted the process.
    # The streams' threads must have ended before finalisation starts.
    code = """
import os, sys, time
import _kordune
from table_fixtures import letter_geometry
from test_table_functions import many_pages_pdf

stream = _kordune.extract_tables_stream_from_document(
    _kordune.PDFDocument(many_pages_pdf(8, rows=1000)), [letter_geometry()] * 8)
next(stream)
sys.setswitchinterval(1000)
del stream
end = time.monotonic() + 1.0
while time.monotonic() < end:
    pass
sink = open(os.devnull, "w")
sink.write("flushed while the module is cleared")
"""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([HERE, os.path.join(HERE, "stubs")] + sys.path)
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                            text=True, timeout=300)
    assert (result.returncode, result.stderr) == (0, "")
