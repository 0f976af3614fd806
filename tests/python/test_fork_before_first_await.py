"""A fork at any moment after a stream is made, before its first await included: a profile
function forks while the program hands the stream to a task, to ensure_future, to a timeout or to
wait_for, or right after it is made. The child goes on in its inherited loop for a second of
short sleeps; its await of the stream raises at once, and the parent's loop, whose pages come
meanwhile, keeps waking for them. A side left waiting is ended by its alarm (status -14)."""
import json

import pytest

from child_process import run_child

SCRIPT = r"""
import asyncio, json, os, signal, sys
import _kordune as K

moment = sys.argv[1]
signal.alarm(60)
PAGES = 30
forked = []
LOOP = []


def is_the_moment(frame, event, arg):
    if moment == "right after the stream is made":
        return event == "c_return" and getattr(arg, "__name__", "") == "scripted_page_stream"
    if moment == "in the stream's first __anext__ call":
        return event == "c_call" and getattr(arg, "__name__", "") == "__anext__"
    called = {"in asyncio.create_task": "create_task", "in asyncio.ensure_future": "ensure_future",
              "in asyncio.timeout's reschedule": "reschedule", "in asyncio.wait_for": "wait_for"}
    return event == "call" and frame.f_code.co_name == called[moment]


def profile(frame, event, arg):
    if forked or not is_the_moment(frame, event, arg):
        return
    pid = os.fork()
    forked.append(pid)
    if pid == 0:
        sys.setprofile(None)
        signal.alarm(10)
        asyncio.events._set_running_loop(LOOP[0])  # Python 3.11 forgets it in a forked child


async def read(stream):
    return [page.pageid async for page in stream]


async def read_as_told(stream):
    if moment == "in asyncio.create_task":
        return await asyncio.create_task(read(stream))
    if moment == "in asyncio.ensure_future":
        return await asyncio.ensure_future(read(stream))
    if moment == "in asyncio.timeout's reschedule":
        async with asyncio.timeout(20):
            return await read(stream)
    if moment == "in asyncio.wait_for":
        return await asyncio.wait_for(read(stream), 20)
    if moment == "in the stream's first __anext__ call":
        got = []
        while True:  # a call that `async for` makes through the type's slot, unseen
            try:
                got.append((await stream.__anext__()).pageid)
            except StopAsyncIteration:
                return got
    return await read(stream)


async def main():
    LOOP.append(asyncio.get_running_loop())
    sys.setprofile(profile)
    stream = K._testing.scripted_page_stream([("page", i, 0.03) for i in range(PAGES)])
    try:
        got = await read_as_told(stream)
    except RuntimeError as error:
        if forked != [0]:
            raise
        for _ in range(100):  # the child goes on in the loop: a second of short sleeps
            await asyncio.sleep(0.01)
        os.write(1, (json.dumps(["child", str(error)[:30]]) + "\n").encode())
        os._exit(0)
    sys.setprofile(None)
    status = os.waitstatus_to_exitcode(os.waitpid(forked[0], 0)[1])
    print(json.dumps(["parent", got == list(range(PAGES)), status]), flush=True)


asyncio.run(main())
"""

MOMENTS = ["right after the stream is made", "in asyncio.create_task", "in asyncio.ensure_future",
           "in asyncio.timeout's reschedule", "in asyncio.wait_for",
           "in the stream's first __anext__ call"]


@pytest.mark.parametrize("moment", MOMENTS)
def test_a_fork_before_the_first_await_leaves_the_parent_its_wake_ups(moment):
    lines = [json.loads(line) for line in run_child(SCRIPT, moment, timeout=120)]
    assert lines == [["child", "this page stream belongs to th"], ["parent", True, 0]]
