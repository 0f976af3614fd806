"""The asynchronous page stream: `async for page in extract_pages_async(data)` under asyncio.

Pages in page order equal to extract_pages for one worker and for all cores, the end
and error protocol, gathered awaitables, cancellation that never loses a page, a loop that stays
responsive, and streams that stop their threads when closed, dropped or left at exit."""
import asyncio
import ctypes
import gc
import inspect
import os
import pathlib
import random
import subprocess
import sys
import textwrap
import time

import pytest

import _kordune
from layout_fixtures import describe
from pdf_fixtures import flate_stream, make_pdf

T = _kordune._testing
HERE = pathlib.Path(__file__).parent
ENCRYPTED = HERE.parent / "data" / "encrypted"
REAL_DOCUMENTS = [p for p in (
    pathlib.Path("/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"),
    pathlib.Path("/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf"),
    HERE.parent / "data" / "fonts" / "pdftex_type1.pdf",
) if p.exists()]


def text_pages_pdf(count, lines=3):
    """`count` pages of Helvetica text, each with its number in its lines, two columns on every
    third page and a ruled line on every fourth."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    }
    kids = []
    for i in range(count):
        page, content = 4 + 2 * i, 5 + 2 * i
        kids.append(b"%d 0 R" % page)
        body = b"BT /F1 12 Tf 14 TL 72 720 Td "
        for n in range(lines):
            body += b"(Page %d line %d of the text) Tj T* " % (i + 1, n)
        body += b"ET"
        if i % 3 == 0:
            body += b" BT /F1 10 Tf 330 500 Td (second column %d) Tj ET" % i
        if i % 4 == 0:
            body += b" 1 w 72 100 m 540 100 l S"
        objects[page] = b"<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>" % content
        objects[content] = flate_stream(body)
    objects[2] = (b"<< /Type /Pages /Kids [%s] /Count %d /MediaBox [0 0 612 792] "
                  b"/Resources << /Font << /F1 3 0 R >> >> >>" % (b" ".join(kids), count))
    return make_pdf(objects)


PDF = text_pages_pdf(12)
ONE_PAGE = text_pages_pdf(1, lines=1)


async def collect(stream):
    return [page async for page in stream]


def run(coro_fn, *args):
    return asyncio.run(coro_fn(*args))


def described(pages):
    return [describe(page) for page in pages]


class Affinity:
    """Pins the process to one CPU (the drivers size their pools by the affinity mask)."""

    def __init__(self, one_cpu):
        self.one_cpu = one_cpu

    def __enter__(self):
        self.saved = os.sched_getaffinity(0)
        if self.one_cpu:
            os.sched_setaffinity(0, {min(self.saved)})

    def __exit__(self, *exc):
        os.sched_setaffinity(0, self.saved)


def wait_for(predicate, timeout=20.0):
    """Polls `predicate` until it holds (threads end on their own, a little later)."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def no_stream_threads():
    return wait_for(lambda: T.live_stream_threads() == 0)


# ---- Pages equal to extract_pages.

SELECTIONS = [
    {},
    {"page_numbers": [7, 2, 2, 0, 99]},
    {"maxpages": 3},
    {"page_numbers": [1, 3, 5, 9], "maxpages": 2},
    {"page_numbers": []},
    {"caching": False, "laparams": _kordune.LAParams(boxes_flow=None, detect_vertical=True)},
    {"laparams": _kordune.LAParams(char_margin=0.5, all_texts=True)},
]


@pytest.mark.parametrize("one_cpu", [True, False], ids=["one-worker", "all-cores"])
@pytest.mark.parametrize("options", SELECTIONS, ids=lambda o: ",".join(o) or "defaults")
def test_iteration_equals_extract_pages(options, one_cpu):
    expected = described(_kordune.extract_pages(PDF, **options))
    with Affinity(one_cpu):
        pages = run(collect, _kordune.extract_pages_async(PDF, **options))
        doc = _kordune.PDFDocument(PDF)
        from_doc = run(collect, _kordune.extract_pages_async_from_document(doc, **options))
    assert all(type(page) is _kordune.LTPage for page in pages)
    assert described(pages) == expected
    assert described(from_doc) == expected
    if not options:
        assert [page.pageid for page in pages] == list(range(1, 13))
        text = "".join(item.get_text() for item in pages[-1] if hasattr(item, "get_text"))
        assert "Page 12 line 2 of the text" in text


@pytest.mark.parametrize("path", REAL_DOCUMENTS, ids=lambda p: p.name)
def test_real_documents_equal_extract_pages(path):
    data = path.read_bytes()
    expected = described(_kordune.extract_pages(data))
    with Affinity(True):
        one = described(run(collect, _kordune.extract_pages_async(data)))
    every = described(run(collect, _kordune.extract_pages_async(memoryview(data))))
    assert one == expected
    assert every == expected


def test_passwords():
    data = (ENCRYPTED / "rc4-40-r2.pdf").read_bytes()
    pages = run(collect, _kordune.extract_pages_async(data, "user"))
    assert "Secret text" in "".join(item.get_text() for item in pages[0])
    with pytest.raises(ValueError, match="^Failed to extract pages: "):
        _kordune.extract_pages_async(data)
    # A document is used as it was opened: no password is asked for again.
    doc = _kordune.PDFDocument(data, "user")
    from_doc = run(collect, _kordune.extract_pages_async_from_document(doc))
    assert described(from_doc) == described(pages)


# ---- Calls and arguments.

def test_signatures_and_class():
    signature = inspect.signature(_kordune.extract_pages_async)
    assert [(p.name, p.default) for p in signature.parameters.values()] == [
        ("data", inspect.Parameter.empty), ("password", ""), ("page_numbers", None),
        ("maxpages", 0), ("caching", True), ("laparams", None)]
    signature = inspect.signature(_kordune.extract_pages_async_from_document)
    assert list(signature.parameters) == ["doc", "page_numbers", "maxpages", "caching",
                                          "laparams"]
    assert list(inspect.signature(_kordune.async_runtime_poc).parameters) == []
    assert _kordune.extract_pages_async.__doc__ == "Extract pages asynchronously from PDF bytes."
    assert (_kordune.extract_pages_async_from_document.__doc__
            == "Extract pages asynchronously from an existing PDFDocument.")
    names = _kordune.__all__
    at = names.index("async_runtime_poc")
    assert names[at:at + 3] == ["async_runtime_poc", "extract_pages_async",
                                "extract_pages_async_from_document"]
    stream = _kordune.extract_pages_async(ONE_PAGE)
    cls = type(stream)
    assert cls.__name__ == "AsyncPageStream"
    assert not hasattr(_kordune, "AsyncPageStream")
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert stream.__aiter__() is stream


@pytest.mark.parametrize("call, error, message", [
    (lambda: _kordune.extract_pages_async(b"%PDF-1.7 not a document"), ValueError,
     "^Failed to extract pages: "),
    (lambda: _kordune.extract_pages_async(b"plain text, no header"), ValueError,
     "^Failed to extract pages: .*Invalid PDF header$"),
    (lambda: _kordune.extract_pages_async(123), TypeError, "^data must be a bytes-like object$"),
    (lambda: _kordune.extract_pages_async(PDF, 1), TypeError, "^argument 'password': "),
    # Arguments are converted in order: the password fails before the data is looked at.
    (lambda: _kordune.extract_pages_async(123, password=1), TypeError, "^argument 'password'"),
    (lambda: _kordune.extract_pages_async(PDF, page_numbers="12"), TypeError,
     "^argument 'page_numbers': "),
    (lambda: _kordune.extract_pages_async(PDF, page_numbers=[-1]), OverflowError,
     "^argument 'page_numbers': a page index cannot be negative"),
    (lambda: _kordune.extract_pages_async(PDF, maxpages=-1), OverflowError,
     "^argument 'maxpages': a page count cannot be negative"),
    (lambda: _kordune.extract_pages_async(PDF, caching=1), TypeError, "^argument 'caching': "),
    (lambda: _kordune.extract_pages_async(PDF, laparams={}), TypeError, "^argument 'laparams': "),
    (lambda: _kordune.extract_pages_async(123, laparams=_kordune.LAParams(boxes_flow=2)),
     ValueError, "^boxes_flow should be None, or a number between -1 and \\+1$"),
    (lambda: _kordune.extract_pages_async(), TypeError,
     "^extract_pages_async\\(\\) missing 1 required positional argument: 'data'$"),
    (lambda: _kordune.extract_pages_async(PDF, pages=[1]), TypeError,
     "^extract_pages_async\\(\\) got an unexpected keyword argument 'pages'$"),
    (lambda: _kordune.extract_pages_async_from_document(PDF), TypeError, "^argument 'doc': "),
    (lambda: _kordune.extract_pages_async_from_document(_kordune.PDFDocument(PDF), password=""),
     TypeError,
     "^extract_pages_async_from_document\\(\\) got an unexpected keyword argument 'password'$"),
    (lambda: _kordune.extract_pages_async_from_document(
        _kordune.PDFDocument(PDF), laparams=_kordune.LAParams(boxes_flow=float("nan"))),
     ValueError, "^boxes_flow should be None"),
])
def test_argument_and_opening_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_input_buffer_is_free_when_the_call_returns():
    buffer = bytearray(PDF)
    stream = _kordune.extract_pages_async(memoryview(buffer))
    buffer.extend(b"\n")  # would fail while a view of it were held
    data = memoryview(PDF)
    stream2 = _kordune.extract_pages_async(data)
    data.release()  # likewise for a read-only buffer that was shared
    assert [p.pageid for p in run(collect, stream)] == list(range(1, 13))
    assert len(run(collect, stream2)) == 12


@pytest.mark.parametrize("call", [
    lambda s: s.__anext__(),
    lambda s: s.aclose(),
    lambda s: _kordune.async_runtime_poc(),
])
def test_no_running_loop_is_a_runtime_error(call):
    stream = _kordune.extract_pages_async(ONE_PAGE)
    with pytest.raises(RuntimeError, match="no running event loop"):
        call(stream)
    # Nothing was taken: the page is still there for a loop.
    assert [p.pageid for p in run(collect, stream)] == [1]


def test_async_runtime_poc_resolves_to_42():
    async def main():
        return await _kordune.async_runtime_poc(), await asyncio.gather(
            *(_kordune.async_runtime_poc() for _ in range(20)))
    one, many = asyncio.run(main())
    assert one == 42 and type(one) is int
    assert many == [42] * 20


# ---- End, close and errors.

def test_end_then_stop_async_iteration_every_time():
    async def main():
        stream = _kordune.extract_pages_async(ONE_PAGE)
        page = await stream.__anext__()
        ends = 0
        for _ in range(3):
            with pytest.raises(StopAsyncIteration):
                await stream.__anext__()
            ends += 1
        return page, ends
    page, ends = asyncio.run(main())
    assert page.pageid == 1 and ends == 3


def test_aclose_midway_ends_the_stream_and_its_threads():
    async def main():
        stream = T.scripted_page_stream([("page", i) for i in range(1, 31)])
        first = [(await stream.__anext__()).pageid for _ in range(2)]
        # Pages are queued (the rest of the script is quick), and still the end comes.
        while T.async_stream_queued(stream) == 0:
            await asyncio.sleep(0.01)
        assert await stream.aclose() is None
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        return first
    assert asyncio.run(main()) == [1, 2]
    assert no_stream_threads()


def test_aclose_takes_effect_before_it_is_awaited():
    async def main():
        stream = _kordune.extract_pages_async(PDF)
        closing = stream.aclose()
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        await closing
    asyncio.run(main())


def test_error_page_once_then_the_end():
    script = [("page", 1), ("page", 2, 0.05), ("error", "bad page"), ("page", 4)]

    async def main():
        stream = T.scripted_page_stream(script, threads=3)
        seen = []
        with pytest.raises(ValueError, match="^Failed to extract pages: .*bad page$"):
            async for page in stream:
                seen.append(page.pageid)
        for _ in range(2):
            with pytest.raises(StopAsyncIteration):
                await stream.__anext__()
        return seen
    assert asyncio.run(main()) == [1, 2]
    assert no_stream_threads()


# ---- Gathered awaitables.

def test_gather_of_several_streams():
    data = text_pages_pdf(5)

    async def main():
        return await asyncio.gather(
            collect(_kordune.extract_pages_async(PDF)),
            collect(_kordune.extract_pages_async(data, page_numbers=[4, 1])),
            collect(_kordune.extract_pages_async_from_document(_kordune.PDFDocument(PDF),
                                                               maxpages=5)),
            collect(T.scripted_page_stream([("page", i, 0.001 * (i % 3)) for i in range(1, 40)],
                                           threads=4)),
            # Many streams waiting at once share the run time's few threads.
            asyncio.gather(*(collect(T.scripted_page_stream([("page", i, 0.01)
                                                             for i in range(1, 4)]))
                             for _ in range(40))),
        )
    every, picked, first, scripted, many = asyncio.run(main())
    assert [[p.pageid for p in pages] for pages in many] == [[1, 2, 3]] * 40
    assert described(every) == described(_kordune.extract_pages(PDF))
    assert described(picked) == described(_kordune.extract_pages(data, page_numbers=[1, 4]))
    assert described(first) == described(_kordune.extract_pages(PDF, maxpages=5))
    assert [p.pageid for p in scripted] == list(range(1, 40))


def test_gathered_anext_on_one_stream_get_consecutive_pages():
    async def main():
        stream = _kordune.extract_pages_async(PDF)
        pairs = [await asyncio.gather(stream.__anext__(), stream.__anext__())
                 for _ in range(3)]
        five = await asyncio.gather(*(stream.__anext__() for _ in range(5)))
        rest = await asyncio.gather(*(stream.__anext__() for _ in range(4)),
                                    return_exceptions=True)
        return pairs, five, rest
    pairs, five, rest = asyncio.run(main())
    assert [[p.pageid for p in pair] for pair in pairs] == [[1, 2], [3, 4], [5, 6]]
    assert [p.pageid for p in five] == [7, 8, 9, 10, 11]
    assert rest[0].pageid == 12
    assert all(isinstance(r, StopAsyncIteration) for r in rest[1:])


# ---- Cancellation never consumes a page.

def test_cancelled_pending_anext_leaves_the_page_to_the_next():
    async def main():
        stream = T.scripted_page_stream([("page", 1, 0.3), ("page", 2)])
        pending = asyncio.ensure_future(stream.__anext__())
        await asyncio.sleep(0.02)
        assert not pending.done()
        pending.cancel()
        with pytest.raises(asyncio.CancelledError):
            await pending
        return [p.pageid async for p in stream]
    assert asyncio.run(main()) == [1, 2]


def test_cancelled_anext_whose_page_was_on_its_way_hands_it_on():
    async def main():
        stream = T.scripted_page_stream([("page", i) for i in range(1, 6)])
        while T.async_stream_queued(stream) < 5:
            await asyncio.sleep(0.01)
        # Pages are queued, so this one's turn comes at once and its page is on the way to
        # the loop when it is cancelled.
        taken = stream.__anext__()
        taken.cancel()
        with pytest.raises(asyncio.CancelledError):
            await taken
        return [p.pageid async for p in stream]
    assert asyncio.run(main()) == [1, 2, 3, 4, 5]


def test_cancellations_at_random_moments_lose_no_page():
    count = 120
    script = [("page", i, 0.0005 * (i % 4)) for i in range(1, count + 1)]

    async def main():
        rng = random.Random(31)
        stream = T.scripted_page_stream(script, threads=4)
        got = []
        while True:
            doomed = stream.__anext__()
            kept = stream.__anext__()
            for _ in range(rng.randrange(3)):
                await asyncio.sleep(0)
            doomed.cancel()
            for future in (doomed, kept):
                try:
                    got.append((await future).pageid)
                except asyncio.CancelledError:
                    pass
                except StopAsyncIteration:
                    return got
    assert asyncio.run(main()) == list(range(1, count + 1))


def test_page_on_its_way_to_a_closed_loop_goes_to_the_next_loop():
    stream = T.scripted_page_stream([("page", 1, 0.2), ("page", 2)])

    async def abandon():
        return stream.__anext__()  # the loop closes with this future pending
    asyncio.run(abandon())
    # The page arrives after the loop closed: its delivery is dropped and the page kept.
    assert wait_for(lambda: T.async_stream_queued(stream) == 2)
    assert [p.pageid for p in run(collect, stream)] == [1, 2]


# ---- An exception raised while a page is scheduled reaches the awaiting code.

class Boom(Exception):
    pass


@pytest.mark.parametrize("queued", [False, True], ids=["before-queueing", "after-queueing"])
@pytest.mark.parametrize("delay", [0.0, 0.05], ids=["pages-queued", "pages-awaited"])
def test_call_soon_threadsafe_raising_reaches_the_awaiting_code(queued, delay):
    """The loop's call_soon_threadsafe raises for the third page, before or after it queued the
    delivery: on the loop's own thread when pages wait in the queue (the __anext__ is served at
    once), from the run time's thread when they are still computed."""
    async def main():
        loop = asyncio.get_running_loop()
        stream = T.scripted_page_stream([("page", i, delay) for i in range(1, 7)])
        if delay == 0.0:
            while T.async_stream_queued(stream) < 6:
                await asyncio.sleep(0.01)
        original, calls = loop.call_soon_threadsafe, []

        def schedule(callback, *args, **kwargs):
            calls.append(callback)
            if len(calls) == 3 and not queued:
                raise Boom("before")
            handle = original(callback, *args, **kwargs)
            if len(calls) == 3:
                raise Boom("after")
            return handle
        loop.call_soon_threadsafe = schedule
        got = []
        with pytest.raises(Boom, match="^after$" if queued else "^before$"):
            async for page in stream:
                got.append(page.pageid)
        # The stream is closed, as after a failed page.
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        return got
    # A delivery that is never queued must not leave the loop waiting: this would time out.
    assert asyncio.run(asyncio.wait_for(main(), 30)) == [1, 2]
    assert no_stream_threads()


def test_exception_raised_while_the_awaitable_is_completed_reaches_the_awaiting_code():
    """The loop's call_soon raises (as a signal handler that runs there does) while the third
    page's delivery completes its awaitable: the awaiting task wakes with that exception, rather
    than sleeping for ever beside a future that holds its page."""
    async def main():
        loop = asyncio.get_running_loop()
        stream = T.scripted_page_stream([("page", i) for i in range(1, 7)])
        threadsafe, call_soon = loop.call_soon_threadsafe, loop.call_soon
        state = {"deliveries": 0, "delivering": False, "raised": False}

        def watched(callback):
            def run():
                state["delivering"] = True
                try:
                    callback()
                finally:
                    state["delivering"] = False
            return run

        def schedule(callback, *args, **kwargs):
            state["deliveries"] += 1
            if state["deliveries"] == 3:
                callback = watched(callback)
            return threadsafe(callback, *args, **kwargs)

        def soon(*args, **kwargs):
            if state["delivering"] and not state["raised"]:
                state["raised"] = True
                raise Boom("while completing")
            return call_soon(*args, **kwargs)
        loop.call_soon_threadsafe, loop.call_soon = schedule, soon
        got = []
        with pytest.raises(Boom, match="^while completing$"):
            async for page in stream:
                got.append(page.pageid)
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        return got, state["raised"]

    loop = asyncio.new_event_loop()
    try:
        loop.call_later(20, loop.stop)  # a task left asleep fails the test instead of hanging it
        assert loop.run_until_complete(main()) == ([1, 2], True)
    finally:
        loop.close()


# ---- The loop stays responsive.

def test_loop_keeps_ticking_while_pages_are_produced():
    interval = 0.005

    async def main():
        stream = T.scripted_page_stream([("page", i, 0.02) for i in range(1, 31)])
        ticks = []
        stop = asyncio.Event()

        async def ticker():
            while not stop.is_set():
                ticks.append(time.monotonic())
                await asyncio.sleep(interval)
        task = asyncio.ensure_future(ticker())
        pages = [(p.pageid, len(ticks)) async for p in stream]
        stop.set()
        await task
        return pages, ticks
    pages, ticks = asyncio.run(main())
    assert [p for p, _ in pages] == list(range(1, 31))
    # About 0.6 s of pages at 5 ms per tick: a blocked loop would tick only between pages.
    assert len(ticks) >= 30
    assert max(b - a for a, b in zip(ticks, ticks[1:])) < 0.5
    assert pages[-1][1] - pages[0][1] >= 15  # ticks went on between the first and last page


# ---- Threads end and nothing stays behind.

def process_threads():
    return len(os.listdir("/proc/self/task"))


def heap_in_use():
    """Bytes the C allocator has handed out and not had back, over all its arenas (unlike the
    resident size, blind to fragmentation from threads coming and going)."""
    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
            "fordblks", "keepcost")]
    mallinfo2 = ctypes.CDLL(None).mallinfo2
    mallinfo2.restype = MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


@pytest.mark.parametrize("read", [0, 1])
def test_dropped_stream_stops_its_workers(read):
    total = 2000
    T.scripted_pages_computed(reset=True)

    async def main():
        stream = T.scripted_page_stream([("page", i, 0.001) for i in range(1, total + 1)])
        for _ in range(read):
            await stream.__anext__()
    asyncio.run(main())
    assert no_stream_threads()
    # Stopped long before the end of the document: the queue and the window bound the rest.
    assert T.scripted_pages_computed() < 200


def test_borrowed_buffer_is_released_when_the_stream_ends():
    # More pages than the workers may run ahead of the reader: they are still at work, holding
    # the document, until the pages are read (with few pages they could be done already).
    data = memoryview(text_pages_pdf(80))  # read-only and contiguous: read in place
    doc = _kordune.PDFDocument(data)
    stream = _kordune.extract_pages_async_from_document(doc)
    del doc
    with pytest.raises(BufferError):
        data.release()
    assert [p.pageid for p in run(collect, stream)] == list(range(1, 81))
    del stream
    assert no_stream_threads()
    data.release()  # the stream's threads let the buffer go


def test_create_iterate_drop_cycles_leave_nothing_behind():
    script = [("page", 1), ("page", 2), ("page", 3)]

    async def cycles(count):
        for i in range(count):
            kind = i % 4
            if kind in (0, 2):
                stream = _kordune.extract_pages_async(ONE_PAGE)
            else:
                stream = T.scripted_page_stream(script)
            if kind == 0:
                assert len([p async for p in stream]) == 1
            elif kind == 1:
                await stream.__anext__()
            elif kind == 3:
                assert len([p async for p in stream]) == 3
            del stream  # kind 2: dropped before anything was read

    def measure():
        assert no_stream_threads()
        gc.collect()
        return process_threads(), sys.getallocatedblocks(), heap_in_use()
    asyncio.run(cycles(200))  # the run time's shared threads start, caches fill
    threads0, blocks0, heap0 = measure()
    asyncio.run(cycles(2000))
    # Workers left idle by the last cycles end on their own a second later; one that never ends
    # keeps the count up.
    assert wait_for(lambda: process_threads() <= threads0)
    threads1, blocks1, heap1 = measure()
    assert threads1 <= threads0
    # Nothing Python was dropped on a thread without the interpreter lock (and so kept).
    assert T.async_refs_left_unreleased() == 0
    # A Python object kept per cycle would show 2000 or more (caches account for the rest).
    assert blocks1 - blocks0 < 1000
    assert heap1 - heap0 < 2**20  # a page, stream or queue kept per cycle would show more


def run_child(code):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(HERE), str(HERE / "stubs")] + sys.path)
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, f"exit {result.returncode}\n{result.stderr[-3000:]}"
    return result


def test_nothing_is_started_at_import():
    # The run time's threads start with the first awaitable, not at import nor with a stream.
    assert run_child("""
        import asyncio, _kordune
        from test_async_pages import ONE_PAGE
        T = _kordune._testing
        print(T.async_runtime_threads())
        stream = _kordune.extract_pages_async(ONE_PAGE)
        print(T.async_runtime_threads())

        async def main():
            return await _kordune.async_runtime_poc()
        print(asyncio.run(main()), T.async_runtime_threads())
    """).stdout.split() == ["0", "0", "42", "2"]


def test_exit_with_streams_half_read_and_completions_in_flight():
    result = run_child("""
        import asyncio, _kordune
        from test_async_pages import PDF
        T = _kordune._testing
        doc = _kordune.PDFDocument(PDF)  # borrows the bytes' buffer
        kept = []

        async def main():
            a = _kordune.extract_pages_async(PDF)
            await a.__anext__()
            b = _kordune.extract_pages_async_from_document(doc)
            await b.__anext__()
            slow = T.scripted_page_stream([("page", i, 0.05) for i in range(1, 100)])
            kept.extend([a, b, slow, slow.__anext__(), slow.__anext__()])
        asyncio.run(main())
        del doc
        print("leaving")
    """)
    assert result.stdout == "leaving\n"
    assert result.stderr == ""
