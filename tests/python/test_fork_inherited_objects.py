"""Every iterator and awaitable the module hands out, inherited by a child forked before its
first step, after one, in the middle and after the end. Those that threads of the process feed
(the table stream, the async page streams and the awaitables of their steps, the run time's
awaitable) tell the child at once, with a RuntimeError that says why, or give it the rest; those
over values already made (the children of a layout object, a Plane) give it the rest. No child
ever waits for the parent's threads: its alarm would end it with status -14. The same when the
fork comes from a garbage-collector callback or a signal handler in the middle of a stream. No
task keeps the loops awake: a wake-up that went to the wrong process would leave one waiting."""
import json

import pytest

from child_process import run_child

PRELUDE = r"""
import asyncio, gc, json, os, signal, sys, threading
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf
from table_fixtures import grid_content, letter_geometry, table_pdf

PAGES = 8
TABLES = table_pdf([grid_content("p%d" % i) for i in range(PAGES)])
TEXT = text_pdf(numbered_pages(PAGES))


def child_alarm():
    # Whatever the disposition the test was started with.
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    signal.alarm(10)


class Kind:
    # What the child gets: the object itself, or one made of it just before the fork.
    def inherit(self, made):
        return made

    # Reads the object to its end (before a fork).
    async def drain(self, made):
        return await self.rest(made)


class TableStream(Kind):
    length = PAGES

    def make(self):
        doc = K.PDFDocument(TABLES)
        return K.extract_tables_stream_from_document(doc, [letter_geometry()] * PAGES)

    async def step(self, stream):
        next(stream)

    async def rest(self, stream):
        return [index for index, _ in stream]


class AsyncPages(Kind):
    length = PAGES

    def make(self):
        return K.extract_pages_async(TEXT)

    async def step(self, stream):
        await stream.__anext__()

    async def rest(self, stream):
        return [page.pageid async for page in stream]


class AsyncPagesOfDocument(AsyncPages):
    def make(self):
        return K.extract_pages_async_from_document(K.PDFDocument(TEXT))


class StepAwaitable(AsyncPages):
    # The awaitable of the stream's next step, made before the fork and awaited after it.
    def inherit(self, stream):
        return stream, stream.__anext__()

    async def drain(self, stream):
        return await super().rest(stream)

    async def rest(self, inherited):
        stream, made = inherited
        try:
            first = [(await made).pageid]
        except StopAsyncIteration:
            return []
        return first + [page.pageid async for page in stream]


class RuntimeAwaitable(Kind):
    length = 1

    def make(self):
        return K.async_runtime_poc()

    async def step(self, future):
        await future

    async def rest(self, future):
        return [await future]


class TextBoxLines(Kind):
    length = PAGES

    def make(self):
        lines = ["line %d" % i for i in range(PAGES)]
        page = K.extract_pages(text_pdf([lines]))[0]
        return iter(next(iter(page)))

    async def step(self, lines):
        next(lines)

    async def rest(self, lines):
        return [line.get_text() for line in lines]


class Box:
    def __init__(self, i):
        self.bbox, self.name = (i, i, i + 1, i + 1), "box %d" % i


class PlaneItems(Kind):
    length = PAGES

    def make(self):
        plane = K.Plane((0, 0, 100, 100))
        plane.extend([Box(i) for i in range(PAGES)])
        return iter(plane)

    async def step(self, items):
        next(items)

    async def rest(self, items):
        return [box.name for box in items]


KINDS = {"extract_tables_stream_from_document": TableStream(),
         "extract_pages_async": AsyncPages(),
         "extract_pages_async_from_document": AsyncPagesOfDocument(),
         "__anext__ awaitable": StepAwaitable(),
         "async_runtime_poc": RuntimeAwaitable(),
         "text box iteration": TextBoxLines(),
         "Plane iteration": PlaneItems()}


async def outcome(kind, inherited):
    try:
        return ["rest", await kind.rest(inherited)]
    except RuntimeError as error:
        return ["RuntimeError", str(error)]
"""

# What a child gets of each object: "refused" is a RuntimeError that names the parent process,
# "rest" the items its parent has not read yet.
KINDS = {
    "extract_tables_stream_from_document": {"refused"},
    "extract_pages_async": {"refused"},
    "extract_pages_async_from_document": {"refused"},
    "__anext__ awaitable": {"refused"},
    # Settled by a thread of the run time, unless that was done before the fork.
    "async_runtime_poc": {"refused", "rest"},
    "text box iteration": {"rest"},
    "Plane iteration": {"rest"},
}

FORK_AFTER_STEPS = PRELUDE + r"""
kind = KINDS[sys.argv[1]]


async def trial(steps):
    # steps: how many steps the parent takes before the fork; None reads to the end.
    made = kind.make()
    if steps is None:
        await kind.drain(made)
    else:
        for _ in range(steps):
            await kind.step(made)
    inherited = kind.inherit(made)
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        child_alarm()
        os.write(writer, json.dumps(await outcome(kind, inherited)).encode())
        os._exit(0)
    os.close(writer)
    mine = await outcome(kind, inherited)
    status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    with os.fdopen(reader, "rb") as pipe:
        child = json.loads(pipe.read() or b"null")
    return {"steps": steps, "status": status, "child": child, "parent": mine}


# An awaitable of one step is forked before it a few times: the run time's thread is then
# likely not to have settled it yet.
points = sorted({0, 1, kind.length // 2}) if kind.length > 1 else [0, 0, 0, 0]
for steps in points + [None]:
    print(json.dumps(asyncio.run(trial(steps))), flush=True)
"""


def assert_child_outcome(child, parent, allowed):
    assert child is not None
    what, value = child
    assert what in allowed, child
    if what == "RuntimeError":
        assert "process that made it" in value or "left behind in the parent process" in value
    else:
        assert value == parent[1]


@pytest.mark.parametrize("kind", sorted(KINDS))
def test_a_child_forked_at_any_step_is_refused_or_reads_the_rest(kind):
    trials = [json.loads(line) for line in run_child(FORK_AFTER_STEPS, kind, timeout=120)]
    assert [t["steps"] for t in trials][-1] is None and len(trials) >= 3
    allowed = {"RuntimeError" if k == "refused" else k for k in KINDS[kind]}
    for trial in trials:
        assert trial["status"] == 0, trial
        assert trial["parent"][0] == "rest", trial  # the parent's own object goes on
        assert_child_outcome(trial["child"], trial["parent"], allowed)
    # Forked before the first step, the parent itself still reads every item.
    assert len(trials[0]["parent"][1]) == (1 if kind == "async_runtime_poc" else 8)


# A stream forked in the middle of its reading from a garbage-collector callback (which the
# stream's own allocations start, so the fork may come inside a step) or from a signal handler
# (which runs while a step waits for a slow page: the child's step then ends at once). The child goes on reading where its parent
# was and reports what it got.
MIDDLE_FORKS = PRELUDE + r"""
forker, stream_kind = sys.argv[1], sys.argv[2]
parent = os.getpid()
forked = []


def fork_once():
    if forked:
        return
    pid = os.fork()
    if pid == 0:
        child_alarm()
    forked.append(pid)


armed = False


def from_gc(phase, info):
    if armed and phase == "start":
        fork_once()


# For the signal: 40 pages, the eleventh of which keeps the reader waiting when it comes.
SECONDS = [0.03] * 10 + [1.0] + [0.03] * 29


def make():
    if stream_kind == "table":
        if forker == "signal":
            return K._testing.timed_table_stream(SECONDS, 2)
        return KINDS["extract_tables_stream_from_document"].make()
    if forker == "signal":
        return K._testing.scripted_page_stream([("page", i + 1, s) for i, s in enumerate(SECONDS)])
    return KINDS["extract_pages_async"].make()


async def read(stream):
    global armed
    # Kept, so that each step's values count towards the next collection, which then comes
    # within a step or two of arming.
    items = []
    try:
        while True:
            if stream_kind == "table":
                items.append(next(stream))
            else:
                items.append(await stream.__anext__())
            if len(items) == 4 and forker == "gc":
                armed = True
                gc.set_threshold(1)
    except (StopIteration, StopAsyncIteration):
        return ["end", len(items)]
    except RuntimeError as error:
        return ["RuntimeError", str(error), len(items)]
    finally:
        armed = False
        gc.set_threshold(700)


stream = make()
if forker == "gc":
    gc.callbacks.append(from_gc)
else:
    signal.signal(signal.SIGUSR1, lambda signum, frame: fork_once())
    threading.Timer(0.5, os.kill, (parent, signal.SIGUSR1)).start()
got = asyncio.run(read(stream))
if os.getpid() != parent:
    os.write(1, (json.dumps(["child"] + got) + "\n").encode())
    os._exit(0)
# After the child has written its line, which may come in the middle of an unbuffered print.
status = [os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in forked]
print(json.dumps(["parent"] + got))
if status:
    print(json.dumps(["child status"] + status))
"""


@pytest.mark.parametrize("stream_kind", ["table", "async"])
@pytest.mark.parametrize("forker", ["gc", "signal"])
def test_a_child_forked_in_the_middle_of_a_stream_is_refused(forker, stream_kind):
    lines = [json.loads(line) for line in run_child(MIDDLE_FORKS, forker, stream_kind,
                                                    timeout=120)]
    by_who = {line[0]: line[1:] for line in lines}
    assert set(by_who) == {"child", "parent", "child status"}, lines
    assert by_who["child status"] == [0]
    assert by_who["parent"] == ["end", 8 if forker == "gc" else 40]
    what, message, _read = by_who["child"]
    assert what == "RuntimeError", lines
    assert "process that made it" in message or "left behind in the parent process" in message
