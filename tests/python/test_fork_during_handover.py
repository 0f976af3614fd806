"""A child forked at each moment of an async page stream's hand-over of a page: the await under
way at the fork raises RuntimeError at once in the child, which receives no page of its parent's
stream after the fork, and the parent reads every page in order. The fork comes from the event
loop itself (a loop whose methods fork at a chosen call), so each moment is reached on purpose,
not by chance:

| moment (the test's name for it)                              | where the loop forks             |
|--------------------------------------------------------------|----------------------------------|
| the await makes its future, before its claim is in line      | create_future                    |
|   ("making its future")                                      |                                  |
| in line, waiting for a page that is slow to come             | a call_later callback, while the |
|   ("in line, page slow")                                     | loop waits                       |
| served at once on the loop's thread, its wake-up being       | call_soon_threadsafe, on the     |
|   queued ("wake-up being queued")                            | loop's thread                    |
| its wake-up queued (by the loop's thread or a thread of the  | that wake-up, before it runs     |
|   stream), not yet run ("wake-up queued")                    |                                  |
| woken: the awaiting task's own wake-up being queued          | call_soon of the task's wake-up  |
|   ("task wake-up being queued")                              |                                  |
| the task's wake-up queued, the task not yet resumed          | that wake-up, before it runs     |
|   ("task wake-up queued")                                    |                                  |
| the task resumed: the module called, the page taken and      | each garbage collection of that  |
|   made, the value that carries it back ("taking the page")   | step, one run each               |

Each moment is reached at the first await and at a later one. A child still waiting is ended by
its alarm (status -14)."""
import json

import pytest

from child_process import run_child

SCRIPT = r"""
import asyncio, gc, json, os, signal, sys, threading, time
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

moment, nth, collection = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
PAGES = 12
parent = os.getpid()
received = []
awaiting = False


def on_loop_thread():
    return os.getpid() == parent and threading.current_thread() is threading.main_thread()


class ForkingLoop(asyncio.SelectorEventLoop):
    # Forks at the nth call of the moment's method made on the loop's own thread.
    child = fork_time = None
    calls = collections = 0

    def fork_now(self):
        self.fork_time, self.received_before = time.monotonic(), len(received)
        pid = os.fork()
        if pid == 0:
            signal.signal(signal.SIGALRM, signal.SIG_DFL)
            signal.alarm(10)
        else:
            self.child = pid

    def fork_here(self):
        if on_loop_thread():
            self.calls += 1
            if self.calls == nth:
                self.fork_now()

    def before(self, callback, action):
        def run(*args):
            if on_loop_thread():
                action()
            return callback(*args)
        return run

    def create_future(self):
        if moment == "making its future":
            self.fork_here()
        return super().create_future()

    def call_soon_threadsafe(self, callback, *args, context=None):
        if moment == "wake-up being queued":
            self.fork_here()
        elif moment == "wake-up queued":  # queued by a thread of the stream, or by the loop's
            callback = self.before(callback, self.fork_here)
        return super().call_soon_threadsafe(callback, *args, context=context)

    def call_soon(self, callback, *args, context=None):
        # The awaiting task's own wake-up, which the stream queues as it completes the future.
        if getattr(callback, "__name__", "") == "call_once":
            if moment == "task wake-up being queued":
                self.fork_here()
            elif moment == "task wake-up queued":
                callback = self.before(callback, self.fork_here)
            elif moment == "taking the page":
                callback = self.before(callback, self.arm_collection)
        return super().call_soon(callback, *args, context=context)

    def arm_collection(self):
        # A collection at each allocation: the fork comes at the given one, somewhere in the
        # resumed task's step or in the steps after it.
        self.calls += 1
        if self.calls == nth:
            gc.callbacks.append(fork_in_collection)
            gc.set_threshold(1)


def fork_in_collection(phase, info):
    if phase != "start" or os.getpid() != parent or not awaiting:
        return
    loop.collections += 1
    if loop.collections == collection:
        gc.callbacks.remove(fork_in_collection)
        gc.set_threshold(700)
        loop.fork_now()


async def read(stream):
    if moment == "in line, page slow":
        loop.call_later(0.2, loop.fork_now)
    elif moment != "wake-up queued":
        # Every page waits in the stream: each await is served at once, on the loop's thread.
        while K._testing.async_stream_queued(stream) < PAGES:
            time.sleep(0.01)
    try:
        while True:
            global awaiting
            awaiting = True
            try:
                page = await stream.__anext__()
            except StopAsyncIteration:
                return ["end", received]
            finally:
                awaiting = False  # a fork from here on comes after the page was received
            received.append(page.pageid)
    except RuntimeError as error:
        if os.getpid() == parent:
            raise
        return ["RuntimeError", str(error)[:45], time.monotonic() - loop.fork_time]


loop = ForkingLoop()
if moment == "in line, page slow":
    stream = K._testing.scripted_page_stream([("page", 1, 0.0), ("page", 2, 0.6)])
else:
    stream = K.extract_pages_async(text_pdf(numbered_pages(PAGES)))
got = loop.run_until_complete(read(stream))
if os.getpid() != parent:
    # The pages it received before the fork were its parent's; none may come after it.
    os.write(1, (json.dumps(["child"] + got[:2] + [got[2] < 5, received[loop.received_before:]])
                 + "\n").encode())
    os._exit(0)
loop.close()
status = os.waitstatus_to_exitcode(os.waitpid(loop.child, 0)[1]) if loop.child else None
print(json.dumps(["parent", got, status]), flush=True)
"""

MOMENTS = ["making its future", "in line, page slow", "wake-up being queued", "wake-up queued",
           "task wake-up being queued", "task wake-up queued", "taking the page"]


# The first call of the moment, and a later one, when pages were already handed over (the
# slow page is waited for once).
CASES = [(moment, nth) for moment in MOMENTS
         for nth in ([1] if moment == "in line, page slow" else [1, 4])]


@pytest.mark.parametrize(("moment", "nth"), CASES)
def test_a_child_forked_at_any_moment_of_a_hand_over_is_refused_at_once(moment, nth):
    # For the collections: each of those that come in one page's hand-over (13 of them, the
    # first few in the module's call, then as it makes the page and carries it back).
    collections = range(1, 14) if moment == "taking the page" else [0]
    for collection in collections:
        lines = [json.loads(line) for line in
                 run_child(SCRIPT, moment, str(nth), str(collection), timeout=120)]
        said = {line[0]: line[1:] for line in lines}
        assert set(said) == {"parent", "child"}, (collection, lines)
        got, status = said["parent"]
        pages = [1, 2] if moment == "in line, page slow" else list(range(1, 13))
        assert got == ["end", pages]
        assert status == 0, (collection, lines)  # the child ended by itself, not by its alarm
        assert said["child"] == ["RuntimeError", "this page stream belongs to the process that ",
                                 True, []], (collection, lines)
