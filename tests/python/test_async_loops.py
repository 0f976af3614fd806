"""One async page stream read on several event loops, one after another.

A loop closed while a task awaits the stream (as after Ctrl-C escaped run_until_complete) gives
that task's page back to the stream, whichever moment of the hand-over it was at, and the task
is collected once dropped; the next loop reads every page from the first. An awaitable belongs
to the loop that first awaits it: another loop stepping it fails that await alone."""
import asyncio
import gc
import threading
import weakref

import pytest

import _kordune
from extract_fixtures import numbered_pages, text_pdf

T = _kordune._testing
PAGES = 6
GUARD = 30  # seconds; only a stream that leaves its __anext__ waiting comes near it


def wait_until(predicate, timeout=GUARD):
    event = threading.Event()
    for _ in range(int(timeout / 0.01)):
        if predicate():
            return True
        event.wait(0.01)
    return predicate()


def ready_stream(count=PAGES):
    """A scripted stream whose pages are all queued, so that a claim is served at once."""
    stream = T.scripted_page_stream([("page", i) for i in range(1, count + 1)])
    assert wait_until(lambda: T.async_stream_queued(stream) == count)
    return stream


def one_loop_round(loop):
    """Runs the callbacks `loop` has ready, and none that they queue."""
    loop.call_soon(loop.stop)
    loop.run_forever()


def read_on_a_new_loop(stream):
    async def rest():
        return [page.pageid async for page in stream]
    return asyncio.run(asyncio.wait_for(rest(), GUARD))


async def first_page(stream):
    return (await stream.__anext__()).pageid


def task_closed_in(moment, stream):
    """A task awaiting `stream`'s next page, pending when its loop is closed at `moment`."""
    loop = asyncio.new_event_loop()
    task = loop.create_task(first_page(stream))
    one_loop_round(loop)  # the task awaits: its claim is in line, or served at once
    if moment == "woken":
        one_loop_round(loop)  # the wake-up ran: only the task's own step is left queued
    loop.close()
    assert not task.done()
    return task


# ---- A loop closed with a task awaiting the stream.

@pytest.mark.parametrize("keep_task", [True, False], ids=["task-kept", "task-dropped"])
@pytest.mark.parametrize("moment", ["in-line", "served", "woken"])
def test_a_page_awaited_on_a_closed_loop_goes_to_the_next_loop(moment, keep_task):
    if moment == "in-line":
        # The first page comes long after the close: its claim is still waiting in line.
        stream = T.scripted_page_stream([("page", 1, 0.3)] +
                                        [("page", i) for i in range(2, PAGES + 1)])
    else:
        stream = ready_stream()
    task = task_closed_in(moment, stream)
    collected = weakref.ref(task)
    if not keep_task:
        del task
        # Nothing but the closed loop could ever wake it: the collector frees it, once the
        # run-time thread that delivered the wake-up has let go of what it held for it.
        assert wait_until(lambda: gc.collect() is not None and collected() is None)
    assert read_on_a_new_loop(stream) == list(range(1, PAGES + 1))
    assert keep_task == (collected() is not None)


def test_the_public_stream_of_a_closed_loop_gives_every_page_to_the_next():
    stream = _kordune.extract_pages_async(text_pdf(numbered_pages(5)))
    assert wait_until(lambda: T.async_stream_queued(stream) == 5)
    task = task_closed_in("served", stream)
    collected = weakref.ref(task)
    del task
    assert wait_until(lambda: gc.collect() is not None and collected() is None)
    assert read_on_a_new_loop(stream) == [1, 2, 3, 4, 5]


def test_streams_left_on_closed_loops_end_their_threads():
    pdf = text_pdf(numbered_pages(120))
    for number in range(20):
        stream = _kordune.extract_pages_async(pdf)
        task_closed_in("served" if number % 2 else "woken", stream)
        del stream
    # Each dropped task, and with it its stream, is freed once the run-time thread that woke it
    # has let go of it: the collection is retried, not made once.
    assert wait_until(lambda: gc.collect() is not None and T.live_stream_threads() == 0)


# ---- An awaitable belongs to the loop that first awaits it.

def test_an_anext_made_under_one_loop_is_awaited_under_another():
    stream = ready_stream()

    async def make():
        return stream.__anext__()
    made = asyncio.run(make())

    async def use():
        return (await made).pageid
    assert asyncio.run(use()) == 1
    assert read_on_a_new_loop(stream) == list(range(2, PAGES + 1))


@pytest.mark.parametrize("how", ["await", "step"])
def test_another_loop_awaiting_an_awaited_anext_fails_that_await_alone(how):
    """The first page is slow: the awaitable waits under its first loop when another loop
    awaits it too ("await"), or takes the next step of its await ("step")."""
    stream = T.scripted_page_stream([("page", 1, 0.2)] + [("page", i) for i in range(2, 5)])
    awaitable = None

    async def first():
        nonlocal awaitable
        awaitable = stream.__anext__()
        return (await awaitable).pageid

    async def again():
        if how == "await":
            return await awaitable
        return awaitable.send(None)
    first_loop = asyncio.new_event_loop()
    try:
        task = first_loop.create_task(first())
        one_loop_round(first_loop)
        with pytest.raises(RuntimeError, match="being awaited already" if how == "await"
                           else "another event loop than the one that first awaited it"):
            asyncio.run(again())
        if how == "await":
            # The first await goes on: it gets the page.
            assert first_loop.run_until_complete(asyncio.wait_for(task, GUARD)) == 1
            expected = [2, 3, 4]
        else:
            # That await failed alone: its page went back to the stream.
            task.cancel()
            with pytest.raises(asyncio.CancelledError):
                first_loop.run_until_complete(task)
            expected = [1, 2, 3, 4]
    finally:
        first_loop.close()
    assert read_on_a_new_loop(stream) == expected
