"""How an async page stream hands a page to the task awaiting it.

A page leaves the stream only when the awaiting task resumes and takes it: a cancellation at any
moment of the hand-over leaves it for the next __anext__. Every __anext__ ends, also when the
loop drops the stream's callback without running it or refuses to queue it. asyncio's own
complaints about futures already done never close the stream."""
import asyncio
import pathlib
import threading

import pytest

import _kordune
from child_process import run_child

T = _kordune._testing
HERE = pathlib.Path(__file__).parent
PAGES = 8
GUARD = 30  # seconds; only a stream that leaves its __anext__ waiting comes near it


def ready_stream(count=PAGES):
    """A scripted stream whose pages are all queued, so that every hand-over starts at once."""
    stream = T.scripted_page_stream([("page", i) for i in range(1, count + 1)])
    while T.async_stream_queued(stream) < count:
        threading.Event().wait(0.005)
    return stream


class CancellingLoop(asyncio.SelectorEventLoop):
    """Cancels `task` once, at the k-th call_soon made after arming (before or after it queues
    its callback), or just before the k-th callback it runs after arming."""

    def __init__(self, moment, k):
        super().__init__()
        self.moment, self.k, self.count = moment, k, 0
        self.armed = self.fired = self.took = False
        self.task = None

    def hit(self, moment):
        if self.moment != moment or not self.armed or self.fired:
            return
        self.count += 1
        if self.count > self.k:
            self.fired = True
            self.took = self.task.cancel()

    def call_soon(self, callback, *args, **kwargs):
        self.hit("soon")
        handle = super().call_soon(callback, *args, **kwargs)
        self.hit("soon-after")
        return handle


@pytest.fixture
def handles_watched(monkeypatch):
    """Lets a CancellingLoop act just before each callback it runs."""
    original = asyncio.events.Handle._run

    def run(handle):
        if isinstance(handle._loop, CancellingLoop):
            handle._loop.hit("handle")
        return original(handle)
    monkeypatch.setattr(asyncio.events.Handle, "_run", run)


async def read_through_one_cancellation(loop, stream):
    """Every page, the task cancelled once (after the third page) and reading on."""
    got, cancelled = [], 0
    while True:
        if len(got) == 3:
            loop.armed = True
        try:
            page = await stream.__anext__()
        except StopAsyncIteration:
            return got, cancelled
        except asyncio.CancelledError:
            cancelled += 1
            asyncio.current_task().uncancel()
            continue
        got.append(page.pageid)


@pytest.mark.parametrize("k", range(8))
@pytest.mark.parametrize("moment", ["handle", "soon", "soon-after"])
def test_a_cancellation_at_any_moment_of_a_hand_over_keeps_the_page(handles_watched, moment, k):
    loop = CancellingLoop(moment, k)
    try:
        task = loop.create_task(read_through_one_cancellation(loop, ready_stream()))
        loop.task = task
        got, cancelled = loop.run_until_complete(asyncio.wait_for(task, GUARD))
    finally:
        loop.close()
    assert got == list(range(1, PAGES + 1))
    # A cancellation that came once the task had finished took nothing.
    assert cancelled == (1 if loop.took else 0)


def test_gathered_and_timed_awaitables_take_consecutive_pages():
    async def main():
        stream = T.scripted_page_stream([("page", 1, 0.3)] + [("page", i) for i in range(2, 6)])
        with pytest.raises(asyncio.TimeoutError):
            await asyncio.wait_for(stream.__anext__(), 0.01)
        pair = await asyncio.gather(stream.__anext__(), stream.__anext__())
        one = await asyncio.wait_for(stream.__anext__(), GUARD)
        unawaited = stream.__anext__()  # claims nothing until awaited
        rest = [p.pageid async for p in stream]
        with pytest.raises(StopAsyncIteration):
            await unawaited
        return [p.pageid for p in pair], one.pageid, rest
    assert asyncio.run(main()) == ([1, 2], 3, [4, 5])


def test_cancelling_the_awaitable_itself_keeps_the_page():
    async def main():
        stream = ready_stream()
        doomed = asyncio.ensure_future(stream.__anext__())
        await asyncio.sleep(0)
        awaitable = stream.__anext__()
        assert awaitable.cancel() and not awaitable.cancel()
        with pytest.raises(asyncio.CancelledError):
            await awaitable
        doomed.cancel()
        with pytest.raises(asyncio.CancelledError):
            await doomed
        return [p.pageid async for p in stream]
    assert asyncio.run(main()) == list(range(1, PAGES + 1))


# ---- Every __anext__ ends.

class RefusingLoop(asyncio.SelectorEventLoop):
    """call_soon_threadsafe raises ValueError when called from another thread once armed."""
    armed = False
    refused = 0

    def call_soon_threadsafe(self, callback, *args, **kwargs):
        if self.armed and threading.get_ident() != self.thread:
            self.refused += 1
            raise ValueError("refused")
        return super().call_soon_threadsafe(callback, *args, **kwargs)


def test_a_loop_refusing_every_callback_gets_its_refusal_to_the_awaiting_code():
    loop = RefusingLoop()
    loop.thread = threading.get_ident()

    async def main():
        # Slow pages: each __anext__ waits in line and is served from another thread.
        stream = T.scripted_page_stream([("page", i, 0.05) for i in range(1, 7)])
        got = []
        with pytest.raises(ValueError, match="^refused$"):
            async for page in stream:
                got.append(page.pageid)
                loop.armed = True
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        return got
    try:
        got = loop.run_until_complete(asyncio.wait_for(main(), GUARD))
    finally:
        loop.close()
    assert got[0] == 1 and got == list(range(1, len(got) + 1))
    assert loop.refused >= 1


class DroppingLoop(asyncio.SelectorEventLoop):
    """Marks the callbacks queued with call_soon_threadsafe once armed."""
    armed = False
    marked = set()

    def call_soon_threadsafe(self, callback, *args, **kwargs):
        handle = super().call_soon_threadsafe(callback, *args, **kwargs)
        if self.armed:
            self.marked.add(id(handle))
        return handle


def interrupt_the_first_page_then_read_on(loop):
    """Arms `loop` to raise KeyboardInterrupt as it runs the first page's hand-over; the same
    task then gets page 1 and a new reader the rest."""
    stream = T.scripted_page_stream([("page", i, 0.02) for i in range(1, 4)])

    async def first():
        awaitable = stream.__anext__()
        loop.armed = True
        return (await awaitable).pageid

    async def rest():
        return [p.pageid async for p in stream]
    try:
        task = loop.create_task(first())
        with pytest.raises(KeyboardInterrupt):
            loop.run_until_complete(task)
        loop.armed = False
        assert loop.run_until_complete(asyncio.wait_for(asyncio.shield(task), GUARD)) == 1
        assert loop.run_until_complete(asyncio.wait_for(rest(), GUARD)) == [2, 3]
    finally:
        loop.close()


def test_a_callback_dropped_by_an_interrupt_is_queued_again(monkeypatch):
    """KeyboardInterrupt raised as the loop takes the stream's callback off its queue (where
    the default SIGINT handler can raise): the same __anext__ still gets its page."""
    original = asyncio.events.Handle._run

    def run(handle):
        loop = handle._loop
        if isinstance(loop, DroppingLoop) and id(handle) in loop.marked:
            loop.marked.clear()
            loop.armed = False
            raise KeyboardInterrupt
        return original(handle)
    monkeypatch.setattr(asyncio.events.Handle, "_run", run)
    interrupt_the_first_page_then_read_on(DroppingLoop())


class EarlyLoop(asyncio.SelectorEventLoop):
    """Once armed, call_soon_threadsafe from another thread returns (or raises Boom) only after
    the loop has run the callback it queued: what a loop thread that takes the interpreter lock
    while the call is still on its way can do."""
    armed = False
    raises = False

    def call_soon_threadsafe(self, callback, *args, **kwargs):
        handle = super().call_soon_threadsafe(callback, *args, **kwargs)
        if self.armed and threading.get_ident() != self.thread:
            self.armed = False
            ran = threading.Event()
            super().call_soon_threadsafe(ran.set)  # runs right after the callback
            ran.wait(GUARD)
            if self.raises:
                raise Boom("after it ran")
        return handle


class Boom(Exception):
    pass


@pytest.mark.parametrize("raises", [True, False], ids=["then-raises", "then-returns"])
def test_a_callback_run_before_its_queueing_call_returned_waits_for_that_call(raises):
    """The third page's wake-up runs before the loop's call_soon_threadsafe has returned: an
    exception that call raises afterwards reaches the awaiting code in place of the page (the
    stream closes); a call that returns still delivers the page, once."""
    loop = EarlyLoop()
    loop.thread = threading.get_ident()
    loop.raises = raises

    async def main():
        # Slow pages: each __anext__ waits in line and is served from another thread.
        stream = T.scripted_page_stream([("page", i, 0.05) for i in range(1, 7)])
        got = []
        try:
            async for page in stream:
                got.append(page.pageid)
                loop.armed = len(got) == 2
        except Boom:
            got.append("Boom")
            with pytest.raises(StopAsyncIteration):
                await stream.__anext__()
        return got
    try:
        got = loop.run_until_complete(asyncio.wait_for(main(), GUARD))
    finally:
        loop.close()
    assert got == ([1, 2, "Boom"] if raises else [1, 2, 3, 4, 5, 6])


class DiscardingLoop(asyncio.SelectorEventLoop):
    """While armed, call_soon_threadsafe from another thread accepts the callback and drops it."""
    armed = False
    calls = 0

    def call_soon_threadsafe(self, callback, *args, **kwargs):
        if self.armed and threading.get_ident() != self.thread:
            self.calls += 1
            return None
        return super().call_soon_threadsafe(callback, *args, **kwargs)


def test_a_loop_that_keeps_dropping_the_callback_is_asked_again_after_growing_pauses():
    """For 0.3 s the loop drops every callback from another thread: the stream asks again after
    pauses that double, rather than in a busy loop (which made tens of thousands of calls), and
    the same __anext__ gets its page once the loop takes callbacks again."""
    loop = DiscardingLoop()
    loop.thread = threading.get_ident()

    async def main():
        stream = T.scripted_page_stream([("page", 1, 0.05), ("page", 2)])
        loop.armed = True
        loop.call_later(0.3, setattr, loop, "armed", False)
        first = (await stream.__anext__()).pageid
        return first, [p.pageid async for p in stream]
    try:
        got = loop.run_until_complete(asyncio.wait_for(main(), GUARD))
    finally:
        loop.close()
    assert got == (1, [2])
    # Pauses of 0, 1, 2, 4 ... ms: about ten calls in 0.3 s however fast the machine is.
    assert 1 <= loop.calls <= 16


def test_the_tasks_own_wake_up_dropped_by_an_interrupt_is_queued_again(monkeypatch):
    """KeyboardInterrupt raised as the loop takes the callback that resumes the awaiting task
    (queued by the stream's wake-up when it completed the task's future): the same __anext__
    still gets its page when the loop runs again."""
    original = asyncio.events.Handle._run
    state = {"in_wake_up": False, "doomed": None}

    def run(handle):
        loop = handle._loop
        if isinstance(loop, DroppingLoop):
            if id(handle) in loop.marked:
                loop.marked.clear()
                state["in_wake_up"] = True
                try:
                    return original(handle)
                finally:
                    state["in_wake_up"] = False
            if handle is state["doomed"]:
                state["doomed"] = None
                raise KeyboardInterrupt
        return original(handle)
    monkeypatch.setattr(asyncio.events.Handle, "_run", run)

    class WatchedLoop(DroppingLoop):
        def call_soon(self, callback, *args, **kwargs):
            handle = super().call_soon(callback, *args, **kwargs)
            if state["in_wake_up"] and state["doomed"] is None:
                state["doomed"] = handle  # the first callback the wake-up queues
            return handle
    interrupt_the_first_page_then_read_on(WatchedLoop())


# ---- asyncio's bookkeeping is no handler's exception.

def test_a_task_cancelled_while_the_stream_wakes_it_reads_on():
    """The task is cancelled from inside the loop's call_soon while the stream's callback wakes
    it: the wake-up future is cancelled under the stream's hands, and asyncio's complaint
    (InvalidStateError) must neither close the stream nor reach anyone."""
    async def main():
        loop = asyncio.get_running_loop()
        stream = ready_stream()
        threadsafe, call_soon = loop.call_soon_threadsafe, loop.call_soon
        state = {"deliveries": 0, "in_delivery": False, "cancelled": 0}
        task = asyncio.current_task()

        def watched(callback):
            def run():
                state["in_delivery"] = True
                try:
                    callback()
                finally:
                    state["in_delivery"] = False
            return run

        def schedule(callback, *args, **kwargs):
            state["deliveries"] += 1
            if state["deliveries"] in (2, 4, 6):
                callback = watched(callback)
            return threadsafe(callback, *args, **kwargs)

        def soon(*args, **kwargs):
            if state["in_delivery"]:
                state["in_delivery"] = False
                state["cancelled"] += 1
                task.cancel()
            return call_soon(*args, **kwargs)
        loop.call_soon_threadsafe, loop.call_soon = schedule, soon
        reported = []
        loop.set_exception_handler(lambda _, context: reported.append(context))
        got = []
        while True:
            try:
                got.append((await stream.__anext__()).pageid)
            except asyncio.CancelledError:
                task.uncancel()
            except StopAsyncIteration:
                return got, state["cancelled"], reported
    got, cancelled, reported = asyncio.run(asyncio.wait_for(main(), GUARD))
    assert got == list(range(1, PAGES + 1))
    assert cancelled == 3
    assert reported == []


# ---- Real Ctrl-C.

@pytest.mark.parametrize("runner", ["run", "runner"])
def test_ctrl_c_at_random_moments_loses_no_page_and_leaves_nothing_waiting(runner):
    lines = run_child(f"""
        import runpy, sys
        sys.argv = ["async_ctrl_c_rounds.py", "{runner}", "20", "7"]
        runpy.run_path({str(HERE / "async_ctrl_c_rounds.py")!r}, run_name="__main__")
    """, timeout=240)
    assert lines[-1].startswith("right"), lines[-5:]
