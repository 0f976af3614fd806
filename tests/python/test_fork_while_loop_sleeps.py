"""A child forked while its event loop sleeps in select() for an await of the module: the await
was to be completed by a thread of the parent, so in the child it raises RuntimeError at once,
whatever the loop was doing at the fork (asleep in select(), in a signal handler that Python ran
there, or in one of its own callbacks). Nothing else wakes the child's loop here: the parent's
page and the run time's value come a minute later, and the parent waits for the child inside its
handler, so that no wake-up of its own can reach a loop the two might share. A child still
waiting is ended by its alarm (status -14)."""
import json
import subprocess
import sys

import pytest

from child_process import ENV

SCRIPT = r"""
import asyncio, json, os, selectors, signal, sys, threading
import _kordune as K

loop_form, forker, awaited = sys.argv[1:4]
parent = os.getpid()
LATER = 60.0  # the parent's page and value: long after the child's alarm


def fork_now(*_):
    pid = os.fork()
    if pid == 0:
        signal.signal(signal.SIGALRM, signal.SIG_DFL)
        signal.alarm(10)
        return
    status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
    os.write(1, (json.dumps(["child status", status]) + "\n").encode())
    os._exit(0)  # the parent's own page is not waited for


def arm(loop):
    # The fork comes 0.2 s after the await started, while the loop sleeps.
    if forker == "signal handler, timer":
        signal.signal(signal.SIGALRM, fork_now)
        signal.setitimer(signal.ITIMER_REAL, 0.2)
    elif forker == "signal handler, another thread's kill":
        signal.signal(signal.SIGUSR1, fork_now)
        threading.Timer(0.2, os.kill, (parent, signal.SIGUSR1)).start()
    elif forker == "loop.add_signal_handler":
        loop.add_signal_handler(signal.SIGUSR1, fork_now)
        threading.Timer(0.2, os.kill, (parent, signal.SIGUSR1)).start()
    elif forker == "loop.call_later":
        loop.call_later(0.2, fork_now)


async def wait_for_it():
    loop = asyncio.get_running_loop()
    stream = K._testing.scripted_page_stream([("page", 1, LATER), ("page", 2, 0.0)])
    arm(loop)
    if awaited == "__anext__":
        return (await stream.__anext__()).pageid
    if awaited == "asyncio.gather of two __anext__":
        return [page.pageid for page in await asyncio.gather(stream.__anext__(),
                                                             stream.__anext__())]
    if awaited == "asyncio.wait_for(__anext__)":
        return (await asyncio.wait_for(stream.__anext__(), 2 * LATER)).pageid
    if awaited == "run time awaitable":
        return await K._testing.runtime_future_after(LATER, 7)


async def main():
    try:
        got = ["value", await wait_for_it()]
    except RuntimeError as error:
        got = ["RuntimeError", str(error)]
    os.write(1, (json.dumps(["child" if os.getpid() != parent else "parent"] + got) + "\n")
             .encode())
    os._exit(0)


def run_forever_with_a_stop_callback(loop):
    task = loop.create_task(main())
    task.add_done_callback(lambda _: loop.stop())
    loop.run_forever()


if loop_form == "asyncio.run":
    asyncio.run(main())
elif loop_form == "loop.run_until_complete":
    asyncio.new_event_loop().run_until_complete(main())
elif loop_form == "loop.run_forever with a stop callback":
    run_forever_with_a_stop_callback(asyncio.new_event_loop())
else:
    selector = {"poll selector": selectors.PollSelector,
                "select selector": selectors.SelectSelector}[loop_form]
    asyncio.SelectorEventLoop(selector()).run_until_complete(main())
"""

# Every member of each class, each beside the first of the others.
LOOP_FORMS = ["asyncio.run", "loop.run_until_complete", "loop.run_forever with a stop callback",
              "poll selector", "select selector"]
FORKERS = ["signal handler, timer", "signal handler, another thread's kill",
           "loop.add_signal_handler", "loop.call_later"]
AWAITED = ["__anext__", "asyncio.gather of two __anext__", "asyncio.wait_for(__anext__)",
           "run time awaitable"]
CASES = sorted({(form, FORKERS[0], AWAITED[0]) for form in LOOP_FORMS} |
               {(LOOP_FORMS[0], forker, AWAITED[0]) for forker in FORKERS} |
               {(LOOP_FORMS[0], FORKERS[0], awaited) for awaited in AWAITED})

REFUSALS = ("belongs to the process that made it", "was to be completed by a thread of the process")


def test_every_await_under_way_at_the_fork_raises_at_once_in_the_child():
    # All at once: each run mostly sleeps.
    children = {case: subprocess.Popen([sys.executable, "-c", SCRIPT, *case], env=ENV,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for case in CASES}
    outcomes = {}
    for case, child in children.items():
        out, err = child.communicate(timeout=300)
        lines = [json.loads(line) for line in out.decode().splitlines()]
        outcomes[case] = (child.returncode, {line[0]: line[1:] for line in lines},
                          err.decode()[-600:])
    for case, (status, said, err) in outcomes.items():
        assert (status, err) == (0, ""), case
        assert set(said) == {"child", "child status"}, (case, said)
        assert said["child status"] == [0], (case, said)
        what, message = said["child"]
        assert what == "RuntimeError" and any(r in message for r in REFUSALS), (case, said)


# The parent reads a stream page by page; a child forked by one of the loop's callbacks keeps its
# copy of the loop running for a while, waking every few milliseconds. The parent is ended by its
# alarm (status -14) when a page's wake-up went to the child instead.
SHARED_LOOP = r"""
import asyncio, json, os, selectors, signal, sys
import _kordune as K

loop_form = sys.argv[1]
signal.alarm(60)
parent = os.getpid()
PAGES = 30


async def child_goes_on(loop):
    for _ in range(150):  # about 1.5 s of short sleeps, each a select() on the loop's selector
        later = loop.create_future()
        loop.call_later(0.01, later.set_result, None)
        await later
    os._exit(0)


async def main():
    loop = asyncio.get_running_loop()
    stream = K._testing.scripted_page_stream([("page", i, 0.04) for i in range(PAGES)])
    children = []

    def fork_now():
        pid = os.fork()
        if pid == 0:
            signal.alarm(0)
        else:
            children.append(pid)

    got = [(await stream.__anext__()).pageid]
    loop.call_soon(fork_now)
    try:
        got += [page.pageid async for page in stream]
    except RuntimeError:
        await child_goes_on(loop)  # the child: its stream is the parent's
    status = os.waitstatus_to_exitcode(os.waitpid(children[0], 0)[1])
    print(json.dumps([got == list(range(PAGES)), status]))


if loop_form == "asyncio.run":
    asyncio.run(main())
else:
    selector = {"poll selector": selectors.PollSelector,
                "select selector": selectors.SelectSelector}[loop_form]
    asyncio.SelectorEventLoop(selector()).run_until_complete(main())
"""


@pytest.mark.parametrize("loop_form", ["asyncio.run", "poll selector", "select selector"])
def test_a_child_running_the_forked_loop_takes_none_of_the_parents_wake_ups(loop_form):
    out = subprocess.run([sys.executable, "-c", SHARED_LOOP, loop_form], env=ENV,
                         capture_output=True, text=True, timeout=300)
    assert (out.returncode, out.stderr) == (0, ""), out.stdout
    assert json.loads(out.stdout) == [True, 0]


# Two loops in turn, each watching a pipe of the program's besides its own wake-up: in a child
# forked inside each, the await of the parent's stream raises at once, and the loop, whose
# wake-up and epoll instance are now the child's own, still hears that pipe.
TWO_LOOPS = r"""
import asyncio, os, signal
import _kordune as K

parent = os.getpid()


async def one_round():
    loop = asyncio.get_running_loop()
    readable, writable = os.pipe()
    heard = loop.create_future()

    def hear():
        if os.getpid() == parent:  # the child's byte, which the parent's loop sees too
            loop.remove_reader(readable)
            return
        if not heard.done():
            heard.set_result(os.read(readable, 1))

    loop.add_reader(readable, hear)
    stream = K._testing.scripted_page_stream([("page", 1, 0.0), ("page", 2, 1.5)])
    await stream.__anext__()
    children = []

    def fork_now():
        pid = os.fork()
        if pid == 0:
            signal.alarm(10)
        else:
            children.append(pid)

    loop.call_later(0.1, fork_now)
    try:
        await asyncio.wait_for(stream.__anext__(), 0.4)
    except asyncio.TimeoutError:  # the parent: page 2 comes later
        await stream.aclose()
        return os.waitstatus_to_exitcode(os.waitpid(children[0], 0)[1])
    except RuntimeError as error:
        os.write(writable, b"x")
        said = "refused" if "process that made it" in str(error) else str(error)
        os.write(1, (said + " " + (await heard).decode() + "\n").encode())
        os._exit(0)


print(asyncio.run(one_round()), flush=True)
print(asyncio.run(one_round()), flush=True)
"""


def test_a_child_of_each_loop_in_turn_keeps_hearing_what_its_loop_watches():
    out = subprocess.run([sys.executable, "-c", TWO_LOOPS], env=ENV, capture_output=True,
                         text=True, timeout=120)
    assert (out.returncode, out.stderr) == (0, "")
    assert out.stdout.splitlines() == ["refused x", "0", "refused x", "0"]
