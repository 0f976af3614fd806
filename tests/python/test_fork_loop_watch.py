"""What a forked child's event loop watches, for every kind of selector.

A child forked inside a running loop gets a wake-up and an epoll instance of its own, which
watch what the loop's selector held at the fork: not what the parent, which may run first,
changes in its own loop right after. Only the selectors of Python's `selectors` module whose
bookkeeping the module knows get them; a selector that wraps epoll without deriving from
EpollSelector (as instrumentation installs) keeps its own, and a child running such a loop, made
and used before the fork, still hears its own pages. Every side has an alarm: a side left waiting
ends with status -14."""
import json

import pytest

from child_process import run_child

# The parent changes its loop after the fork and only then lets the child go on: the child's
# reader must fire, and its epoll instance must watch what its selector holds, no more, no less.
AFTER_FORK = r"""
import asyncio, json, os, signal, socket, sys
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

change = sys.argv[1]
signal.alarm(60)


def epoll_watches(epoll_fd):
    # (descriptor, events asked for) of each registration, as the kernel reports them.
    import select
    watched = set()
    for line in open(f"/proc/self/fdinfo/{epoll_fd}"):
        if line.startswith("tfd:"):
            fields = line.split()
            watched.add((int(fields[1]), int(fields[3], 16) & (select.EPOLLIN | select.EPOLLOUT)))
    return watched


def selector_holds(selector):
    import select, selectors
    to_epoll = {selectors.EVENT_READ: select.EPOLLIN, selectors.EVENT_WRITE: select.EPOLLOUT}
    return {(key.fd, sum(bit for event, bit in to_epoll.items() if key.events & event))
            for key in selector.get_map().values()}


async def main():
    loop = asyncio.get_running_loop()
    assert [p.pageid async for p in K.extract_pages_async(text_pdf(numbered_pages(3)))] == [1, 2, 3]
    watched_r, watched_w = socket.socketpair()
    later_r, later_w = socket.socketpair()
    fired = asyncio.Event()
    loop.add_reader(watched_r.fileno(), lambda: (watched_r.recv(16), fired.set()))
    go_r, go_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        signal.alarm(10)
        asyncio.events._set_running_loop(loop)  # Python 3.11 forgets it in a forked child
        os.read(go_r, 1)  # the parent has changed its loop
        watched_w.send(b"x")
        try:
            await asyncio.wait_for(fired.wait(), 5)
            heard = True
        except asyncio.TimeoutError:
            heard = False
        selector = loop._selector
        said = {"reader fired": heard,
                "epoll watches what the selector holds":
                    epoll_watches(selector.fileno()) == selector_holds(selector)}
        os.write(1, (json.dumps(said) + "\n").encode())
        os._exit(0)
    if change == "removes the reader":
        loop.remove_reader(watched_r.fileno())
    elif change == "adds a reader":
        loop.add_reader(later_r.fileno(), lambda: None)
    elif change == "watches the reader for writing too":
        loop.add_writer(watched_r.fileno(), lambda: None)
    os.write(go_w, b"g")
    return os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])


print(asyncio.run(main()))
"""

CHANGES = ["removes the reader", "adds a reader", "watches the reader for writing too"]


@pytest.mark.parametrize("change", CHANGES)
def test_the_child_loop_watches_what_its_selector_held_at_the_fork(change):
    child_line, parent_status = run_child(AFTER_FORK, change, timeout=120)
    assert json.loads(child_line) == {"reader fired": True,
                                      "epoll watches what the selector holds": True}
    assert parent_status == "0"


SELECTORS = r"""
import selectors


class DelegatingEpoll(selectors.BaseSelector):
    # Wraps epoll without deriving from EpollSelector.
    def __init__(self): self._inner = selectors.EpollSelector()
    def register(self, fileobj, events, data=None): return self._inner.register(fileobj, events, data)
    def unregister(self, fileobj): return self._inner.unregister(fileobj)
    def modify(self, fileobj, events, data=None): return self._inner.modify(fileobj, events, data)
    def select(self, timeout=None): return self._inner.select(timeout)
    def close(self): self._inner.close()
    def get_map(self): return self._inner.get_map()
    def get_key(self, fileobj): return self._inner.get_key(fileobj)


class TimedEpoll(selectors.EpollSelector):
    # Derives from EpollSelector and wraps its select() alone.
    def select(self, timeout=None): return super().select(timeout)


class RegisteringEpoll(selectors.EpollSelector):
    # Derives from EpollSelector, with a register() of its own.
    def register(self, fileobj, events, data=None): return super().register(fileobj, events, data)


SELECTORS = {"EpollSelector": selectors.EpollSelector, "PollSelector": selectors.PollSelector,
             "SelectSelector": selectors.SelectSelector,
             "a subclass of EpollSelector wrapping select()": TimedEpoll,
             "a subclass of EpollSelector with its own register()": RegisteringEpoll,
             "a selector delegating to an EpollSelector": DelegatingEpoll}
"""
KINDS = ["EpollSelector", "PollSelector", "SelectSelector",
         "a subclass of EpollSelector wrapping select()",
         "a subclass of EpollSelector with its own register()",
         "a selector delegating to an EpollSelector"]

# A loop made and used in the parent, then run by forked children, one after another, each reading
# a stream of its own whose pages come after its loop went to sleep: the wake-ups must reach the
# selector the loop waits on.
INHERITED = SELECTORS + r"""
import asyncio, os, signal, sys
import _kordune as K

signal.alarm(120)
PAGES = [("page", 1, 0.0), ("page", 2, 0.2), ("page", 3, 0.1)]


async def read():
    return [page.pageid async for page in K._testing.scripted_page_stream(PAGES)]


loop = asyncio.SelectorEventLoop(SELECTORS[sys.argv[1]]())
assert loop.run_until_complete(read()) == [1, 2, 3]
statuses = []
for _ in range(4):
    pid = os.fork()
    if pid == 0:
        signal.alarm(10)
        os._exit(0 if loop.run_until_complete(read()) == [1, 2, 3] else 3)
    statuses.append(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
print(statuses)
"""


@pytest.mark.parametrize("kind", KINDS)
def test_children_running_a_loop_made_before_the_fork_hear_their_pages(kind):
    assert run_child(INHERITED, kind, timeout=120) == ["[0, 0, 0, 0]"]


# A signal handler forks while the running loop sleeps, waiting for a slow page: the child's
# await raises at once, and the child then reads a stream of its own in that loop; the parent,
# which waited for the child inside the handler, reads on.
IN_RUNNING_LOOP = SELECTORS + r"""
import asyncio, json, os, signal, sys, threading
import _kordune as K

signal.alarm(120)
parent = os.getpid()


async def main():
    loop = asyncio.get_running_loop()
    stream = K._testing.scripted_page_stream([("page", 1, 0.0), ("page", 2, 1.0)])
    await stream.__anext__()

    def fork_now(*_):
        if os.fork() == 0:
            signal.alarm(10)
            asyncio.events._set_running_loop(loop)  # Python 3.11 forgets it in a forked child
            return
        os.wait()

    signal.signal(signal.SIGUSR1, fork_now)
    threading.Timer(0.1, os.kill, (parent, signal.SIGUSR1)).start()
    try:
        got = (await stream.__anext__()).pageid
    except RuntimeError as error:
        own = [page.pageid async for page in
               K._testing.scripted_page_stream([("page", 7, 0.1), ("page", 8, 0.1)])]
        os.write(1, (json.dumps(["child", str(error)[:30], own]) + "\n").encode())
        os._exit(0)
    os.write(1, (json.dumps(["parent", got]) + "\n").encode())


asyncio.SelectorEventLoop(SELECTORS[sys.argv[1]]()).run_until_complete(main())
"""


@pytest.mark.parametrize("kind", KINDS)
def test_a_child_forked_in_the_running_loop_is_refused_and_reads_its_own(kind):
    lines = [json.loads(line) for line in run_child(IN_RUNNING_LOOP, kind, timeout=120)]
    assert lines == [["child", "this page stream belongs to th", [7, 8]], ["parent", 2]]
