"""Children forked while an async page stream delivers pages under uvloop, each of which leaves
as the README asks: in the callback, signal handler or thread that forked, after work of its
own in a new uvloop loop, never returning to the loop it inherited (uvloop's loop shares its
epoll instance, wake-up and submission ring with the parent). The module does its part without
that loop: in the child it never calls the loop's call_soon_threadsafe, and the future that the
await under way at the fork waits on is already settled there (resumed, the await raises
RuntimeError). The parent reads every page, in order, while four children are forked during one
stream, and neither aborts nor hangs."""
import json
import subprocess
import sys

import pytest

from child_process import ENV

pytest.importorskip("uvloop")

SCRIPT = r"""
import asyncio, json, os, signal, sys, threading, time
import uvloop
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

forker = sys.argv[1]
signal.alarm(60)  # the parent, should it hang
parent = os.getpid()
PAGES = 600
FORKS, FORK_EVERY = 4, 40  # pages received: the stream goes on long after the last fork
children = []
child_wakes = []
reader = [None]
interrupted = [None]  # the frame a signal handler that forked interrupted


class WatchedLoop(uvloop.Loop):
    def call_soon_threadsafe(self, callback, *args, context=None):
        # A call the parent was making when its signal handler forked goes on in the child:
        # that one is not the child's.
        if os.getpid() != parent and sys._getframe() is not interrupted[0]:
            child_wakes.append(callback)
        return super().call_soon_threadsafe(callback, *args, context=context)


def say(*what):
    os.write(1, (json.dumps(list(what)) + "\n").encode())


async def own_pages():
    return [page.pageid async for page in K.extract_pages_async(text_pdf(numbered_pages(2)))]


def fork_now(*_):
    if os.getpid() != parent or len(children) == FORKS:
        return
    interrupted[0] = sys._getframe(1)
    pid = os.fork()
    if pid:
        children.append(pid)
        return
    signal.alarm(10)
    waited = reader[0]._fut_waiter  # what the reading task waits on, if it waits
    state = "not waiting" if waited is None else "settled" if waited.done() else "pending"
    say("child", state, uvloop.run(own_pages()), len(child_wakes))
    os._exit(0)


def fork_soon(loop):
    if forker == "loop.call_later":
        loop.call_later(0.001, fork_now)
    elif forker == "signal handler":
        signal.setitimer(signal.ITIMER_REAL, 0.001)
    elif forker in ("loop.add_signal_handler", "another thread's signal"):
        threading.Timer(0.001, os.kill, (parent, signal.SIGUSR1)).start()
    else:
        threading.Timer(0.001, fork_now).start()


async def read():
    loop = asyncio.get_running_loop()
    reader[0] = asyncio.current_task()
    if forker == "signal handler":
        signal.signal(signal.SIGALRM, fork_now)
    elif forker == "loop.add_signal_handler":
        loop.add_signal_handler(signal.SIGUSR1, fork_now)
    got = []
    asked_at = None  # pages received when the fork not yet made was asked for
    async for page in K.extract_pages_async(text_pdf(numbered_pages(PAGES))):
        got.append(page.pageid)
        if len(got) < FORK_EVERY * (len(children) + 1) or len(children) == FORKS:
            asked_at = None
        elif asked_at is None or len(got) - asked_at > FORK_EVERY:
            # Asked again should a signal not come.
            asked_at = len(got)
            fork_soon(loop)
    return got


loop = WatchedLoop()
got = loop.run_until_complete(read())
signal.alarm(0)
signal.setitimer(signal.ITIMER_REAL, 0)
signal.signal(signal.SIGUSR1, signal.SIG_IGN)
statuses = [os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in children]
say("parent", got == list(range(1, PAGES + 1)), len(children), statuses)
"""

FORKERS = ["loop.call_later", "signal handler", "loop.add_signal_handler", "another thread"]


@pytest.mark.parametrize("forker", FORKERS)
def test_children_forked_under_uvloop_leave_the_parent_reading(forker):
    # A child still waiting is ended by its alarm (status -14).
    out = subprocess.run([sys.executable, "-c", SCRIPT, forker], env=ENV, capture_output=True,
                         text=True, timeout=120)
    assert (out.returncode, out.stderr) == (0, ""), out.stdout
    lines = [json.loads(line) for line in out.stdout.splitlines()]
    parent = [line for line in lines if line[0] == "parent"]
    children = [line[1:] for line in lines if line[0] == "child"]
    assert parent == [["parent", True, 4, [0, 0, 0, 0]]], lines
    # Forked while the task waited for a page, or between two of its awaits.
    assert all(child[0] in ("settled", "not waiting") for child in children), children
    assert [child[1:] for child in children] == [[[1, 2], 0]] * 4
