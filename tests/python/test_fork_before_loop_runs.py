"""A child forked after its event loop was made but before it ran (a loop the program made and
then forked, or one that asyncio.run had just made when the fork came) runs that loop itself,
and reads a stream of its own there. The parent's copy of the loop shares the loop's wake-up and
epoll instance: a wake-up that the child's run time writes, should the parent's loop read it,
leaves the child asleep for good with its page served (rare, under load). So an await of the
module gives its loop a wake-up of its own in the child: here each side writes a wake-up (a byte
of its own) into its copy of the loop after the child has read its pages, and neither may reach
the other, nor may the child's epoll instance report what the parent's watches."""
import json
import sys

import pytest

from child_process import run_child

SCRIPT = r"""
import asyncio, json, os, select, selectors, signal, socket, sys, time
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

form, selector_kind = sys.argv[1:3]
PAGES = 20
DATA = text_pdf(numbered_pages(PAGES))
parent = os.getpid()
to_parent_r, to_parent_w = os.pipe()
to_child_r, to_child_w = os.pipe()
signal.alarm(60)  # a side left waiting ends with status -14


def fork_now():
    if os.fork() == 0:
        signal.alarm(60)


def wake(loop, mark):
    loop._csock.send(mark)  # as the loop's call_soon_threadsafe does, with a zero byte


def reaches(loop, mark):
    # Whether the wake-up `mark` that the other side wrote is in this side's wake-up pipe (looked
    # at without taking it).
    deadline = time.monotonic() + 0.3
    while time.monotonic() < deadline:
        try:
            if mark in loop._ssock.recv(64, socket.MSG_PEEK):
                return True
        except BlockingIOError:
            pass
        time.sleep(0.01)
    return False


async def main():
    loop = asyncio.get_running_loop()
    pages = 0
    async for _ in K.extract_pages_async(DATA):
        pages += 1
    epoll = getattr(loop._selector, "_selector", None)
    epoll = epoll if isinstance(epoll, select.epoll) else None
    if os.getpid() != parent:
        wake(loop, b"c")
        os.write(to_parent_w, b"r")
        watched = int(os.read(to_child_r, 16))
        got = {"pages": pages, "parent's wake-up reached": reaches(loop, b"p")}
        if epoll is not None:
            got["parent's descriptor reported"] = watched in [fd for fd, _ in epoll.poll(0.3)]
        os.write(to_parent_w, (json.dumps(got) + "\n").encode())
        os._exit(0)
    os.read(to_parent_r, 1)
    wake(loop, b"p")
    readable, writable = os.pipe()
    os.write(writable, b"x")
    if epoll is not None:
        epoll.register(readable, select.EPOLLIN)
    os.write(to_child_w, str(readable).encode())
    got = {"pages": pages, "child's wake-up reached": reaches(loop, b"c")}
    child = json.loads(os.fdopen(to_parent_r).readline())
    print(json.dumps({"parent": got, "child": child}))


class ForkingPolicy(asyncio.DefaultEventLoopPolicy):
    # asyncio.run sets the loop it made as the thread's before running it: the fork lands there.
    def set_event_loop(self, loop):
        super().set_event_loop(loop)
        if loop is not None and form == "asyncio.run forked before running its loop":
            fork_now()

    def new_event_loop(self):
        selector = {"epoll": selectors.EpollSelector, "poll": selectors.PollSelector,
                    "select": selectors.SelectSelector}[selector_kind]
        return asyncio.SelectorEventLoop(selector())


asyncio.set_event_loop_policy(ForkingPolicy())
if form == "asyncio.run forked before running its loop":
    asyncio.run(main())
else:
    loop = asyncio.new_event_loop()
    fork_now()
    loop.run_until_complete(main())
"""

FORMS = ["asyncio.run forked before running its loop", "loop made, then forked, then run"]
SELECTORS = ["epoll", "poll", "select"]
CASES = sorted({(form, "epoll") for form in FORMS} | {(FORMS[0], kind) for kind in SELECTORS})


@pytest.mark.parametrize("form,selector_kind", CASES)
def test_a_loop_made_before_the_fork_wakes_each_side_alone(form, selector_kind):
    (line,) = run_child(SCRIPT, form, selector_kind, timeout=120)
    said = json.loads(line)
    assert said["parent"] == {"pages": 20, "child's wake-up reached": False}
    expected = {"pages": 20, "parent's wake-up reached": False}
    if selector_kind == "epoll":
        expected["parent's descriptor reported"] = False
    assert said["child"] == expected


# The parent watches one more descriptor, open in both processes, after the fork and before the
# child's loop first runs: the child's loop must watch what its own selector holds, not what the
# epoll instance it inherited has come to watch since.
LATE_SCRIPT = r"""
import asyncio, json, os, select, selectors, signal
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

DATA = text_pdf(numbered_pages(3))
signal.alarm(60)
loop = asyncio.SelectorEventLoop(selectors.EpollSelector())
readable, writable = os.pipe()
os.write(writable, b"x")
go_r, go_w = os.pipe()
child = os.fork()
if child:
    loop._selector._selector.register(readable, select.EPOLLIN)
    os.write(go_w, b"g")
    assert os.waitstatus_to_exitcode(os.waitpid(child, 0)[1]) == 0
else:
    os.read(go_r, 1)

    async def main():
        pages = [page.pageid async for page in K.extract_pages_async(DATA)]
        epoll = asyncio.get_running_loop()._selector._selector
        return {"pages": pages, "parent's descriptor reported":
                readable in [fd for fd, _ in epoll.poll(0.2)]}

    print(json.dumps(loop.run_until_complete(main())), flush=True)
    os._exit(0)
"""


def test_the_child_loop_watches_what_its_selector_holds():
    (line,) = run_child(LATE_SCRIPT, timeout=120)
    assert json.loads(line) == {"pages": [1, 2, 3], "parent's descriptor reported": False}
