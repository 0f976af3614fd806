"""The awaitable that AsyncPageStream.__anext__ hands out behaves as Python's own do: throw()
checks its arguments as a generator's throw() does, a second await while one waits is refused
as a coroutine refuses it (the awaiting task itself, as anext() with a default, may ask again), and one made after the end says nothing when dropped unawaited."""
import asyncio
import gc
import sys
import threading

import pytest

import _kordune

T = _kordune._testing
GUARD = 30  # seconds


def ready_stream(count=3):
    stream = T.scripted_page_stream([("page", i) for i in range(1, count + 1)])
    event = threading.Event()
    while T.async_stream_queued(stream) < count:
        event.wait(0.005)
    return stream


def raised_by(call):
    try:
        call()
    except BaseException as error:  # noqa: B036 - every outcome is compared
        return type(error), str(error)
    return None


def a_traceback():
    try:
        raise KeyError("k")
    except KeyError as error:
        return error.__traceback__


def suspended_generator():
    def generator():
        yield
    started = generator()
    next(started)
    return started


class Unmakeable(Exception):
    def __init__(self, *args):
        raise KeyError("made while making it")


THROWN = [
    (ValueError,),
    (ValueError, "x"),
    (ValueError, ("x", 2)),
    (OSError, (2, "gone")),
    (ValueError, ValueError("x")),
    (KeyError, ValueError("x")),
    (Unmakeable,),
    (ValueError, None, None),
    (ValueError, "x", a_traceback()),
    (ValueError("x"),),
    (ValueError("x"), None),
    # Refused arguments: TypeError, and the await is left as it was.
    (ValueError, "x", 5),
    (ValueError("x"), "y"),
    (5,),
    ("ValueError",),
    (),
    (ValueError, "x", None, None),
]


@pytest.mark.parametrize("args", THROWN, ids=repr)
def test_throw_checks_its_arguments_as_a_generator_does(args):
    async def main():
        stream = ready_stream()
        awaitable = stream.__anext__()
        got = raised_by(lambda: awaitable.throw(*args))
        expected = raised_by(lambda: suspended_generator().throw(*args))
        if got[0] is TypeError:
            # Nothing was thrown in: the awaitable still gets its page.
            return got, expected, (await awaitable).pageid
        return got, expected, None
    got, expected, page = asyncio.run(main())
    assert got == expected
    assert got[0] is not SystemError
    assert page == (1 if got[0] is TypeError else None)


def test_a_second_await_while_one_waits_is_refused():
    """Two tasks on one awaitable: the second is refused (as "coroutine is being awaited
    already"), and cancelling it leaves the first waiting for its page."""
    async def main():
        stream = T.scripted_page_stream([("page", 1, 0.1), ("page", 2)])
        awaitable = stream.__anext__()
        first = asyncio.ensure_future(awaitable)
        await asyncio.sleep(0)

        async def second():
            return await awaitable
        refused = asyncio.ensure_future(second())
        with pytest.raises(RuntimeError, match="^this __anext__ is being awaited already$"):
            await refused
        refused.cancel()
        page = await asyncio.wait_for(first, GUARD)
        return page.pageid, [p.pageid async for p in stream]
    assert asyncio.run(main()) == (1, [2])


@pytest.mark.parametrize("script", [[("page", i) for i in (1, 2, 3)],
                                    [("page", i, 0.05) for i in (1, 2, 3)]],
                         ids=["ready", "waited_for"])
def test_anext_with_a_default_reads_every_page_then_gives_the_default(script):
    """anext() with a default may ask the awaitable for its iterator again at each step (Python
    3.11 does): the task that awaits it gets it, whether its page was ready or waited for."""
    async def main():
        stream = T.scripted_page_stream(script)
        pages = []
        while (page := await anext(stream, None)) is not None:
            pages.append(page.pageid)
        return pages, await anext(stream, "end")
    assert asyncio.run(main()) == ([1, 2, 3], "end")


def test_a_task_cancelled_in_anext_with_a_default_leaves_its_page():
    async def main():
        stream = T.scripted_page_stream([("page", 1, 0.5), ("page", 2)])
        task = asyncio.ensure_future(anext(stream, None))
        await asyncio.sleep(0)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        return [p.pageid async for p in stream]
    assert asyncio.run(main()) == [1, 2]


@pytest.mark.parametrize("ending", ["end", "aclose"])
def test_an_anext_after_the_end_dropped_unawaited_says_nothing(ending):
    async def main():
        loop = asyncio.get_running_loop()
        reported = []
        loop.set_exception_handler(lambda _, context: reported.append(context))
        stream = ready_stream(1)
        if ending == "end":
            assert [p.pageid async for p in stream] == [1]
        else:
            await stream.aclose()
        dropped = stream.__anext__()
        del dropped
        gc.collect()
        with pytest.raises(StopAsyncIteration):
            await stream.__anext__()
        await asyncio.sleep(0)
        return reported
    unraisable = []
    hook, sys.unraisablehook = sys.unraisablehook, unraisable.append
    try:
        assert asyncio.run(main()) == []
    finally:
        sys.unraisablehook = hook
    assert unraisable == []
