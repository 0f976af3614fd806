"""The interpreter exits while a daemon thread's event loop reads an async page stream beside a
task that sleeps in a `try`: every loop form gives that task its rounds before the run ends with
SystemExit, so that its `finally` runs inside its loop, and so does one that first awaits a
little. Nothing is printed ("Task was destroyed but it is pending!", "no running event loop")
and the program exits with its own status; so it does when the exit comes while the loop's thread
stands between two pages, and however busy the machine is. A loop whose stop() cannot be replaced
ends its run at once instead, its other tasks left to the garbage collector, and a side task that
never ends still lets the program exit."""
import subprocess
import sys

import pytest

from child_process import ENV

RUNS = 6

# An error printed by a daemon thread at exit aborts the process only when stderr is buffered,
# as it is on a terminal or a pipe without this variable.
BUFFERED_ENV = {k: v for k, v in ENV.items() if k != "PYTHONUNBUFFERED"}

SCRIPT = r"""
import asyncio, functools, os, sys, threading, time
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

form, side_finally, delay = sys.argv[1], sys.argv[2], float(sys.argv[3])
between_pages = sys.argv[4:] == ["between two pages"]
DATA = text_pdf(numbered_pages(300))
reading = threading.Event()  # the stream's pages are coming: the exit stops an await of them


class FixedStopLoop(asyncio.SelectorEventLoop):
    # stop() is a property: an instance cannot be given one of its own.
    stop = property(lambda self: functools.partial(asyncio.SelectorEventLoop.stop, self))


async def side():
    if side_finally == "never ends":
        os.write(1, b"side waits for good\n")
        while True:
            try:
                await asyncio.sleep(3600)
            except asyncio.CancelledError:
                pass
    try:
        await asyncio.sleep(3600)
    finally:
        if side_finally == "awaits briefly":
            await asyncio.sleep(0.05)
        here = asyncio.get_running_loop() is loop
        os.write(1, b"side finally ran in its loop\n" if here else b"side finally elsewhere\n")


async def main():
    asyncio.ensure_future(side())
    while True:
        async for _ in K.extract_pages_async(DATA):
            reading.set()
            if between_pages:
                time.sleep(0.3)  # the loop's thread is here, not in an await, when the exit comes


def worker():
    global loop
    if form == "asyncio.run":
        with asyncio.Runner() as runner:
            loop = runner.get_loop()
            runner.run(main())
        return
    loop = FixedStopLoop() if form == "stop() that cannot be replaced" else asyncio.new_event_loop()
    try:
        if form == "loop.run_forever with a stop callback":
            loop.create_task(main()).add_done_callback(lambda _: loop.stop())
            loop.run_forever()
        elif form == "loop.run_forever":
            loop.create_task(main())
            loop.run_forever()
        else:
            loop.run_until_complete(main())
    finally:
        loop.close()


threading.Thread(target=worker, daemon=True).start()
reading.wait(120)
time.sleep(delay)
print("main done", flush=True)
"""

# Every form the loop of a thread is run in.
LOOP_FORMS = ["asyncio.run", "loop.run_until_complete", "loop.run_forever with a stop callback",
              "loop.run_forever"]
SIDE_FINALLY = ["plain", "awaits briefly"]


def run_at_exit(form, side_finally, *task, runs=RUNS):
    results = []
    for run in range(runs):
        out = subprocess.run([sys.executable, "-c", SCRIPT, form, side_finally,
                              str(0.02 + 0.04 * run), *task],
                             env=BUFFERED_ENV, capture_output=True, timeout=300)
        results.append((out.returncode, out.stdout.decode(errors="replace"),
                        out.stderr.decode(errors="replace")[-800:]))
    return results


@pytest.mark.parametrize("side_finally", SIDE_FINALLY)
@pytest.mark.parametrize("form", LOOP_FORMS)
def test_the_other_tasks_unwind_in_their_loop_before_it_ends(form, side_finally):
    expected = (0, "main done\nside finally ran in its loop\n", "")
    assert [r for r in run_at_exit(form, side_finally) if r != expected] == []


def test_a_loop_whose_stop_cannot_be_replaced_ends_at_once():
    for status, out, err in run_at_exit("stop() that cannot be replaced", "plain"):
        assert (status, out.splitlines()[-1:]) == (0, ["main done"]), err
        assert "side finally ran in its loop" not in out


@pytest.mark.parametrize("form", LOOP_FORMS)
def test_a_loop_between_two_pages_at_exit_still_ends_in_its_loop(form):
    # No await of the module is under way when the exit comes: the thread comes back into one
    # later, and the exit waits for it.
    expected = (0, "main done\nside finally ran in its loop\n", "")
    assert [r for r in run_at_exit(form, "plain", "between two pages", runs=3)
            if r != expected] == []


@pytest.mark.parametrize("form", ["asyncio.run", "loop.run_until_complete"])
def test_a_side_task_that_never_ends_lets_the_exit_end(form):
    # The loop's rounds end, and the wait for its thread, which asyncio.run keeps waiting for
    # that task, gives up: the program still exits with its own status.
    for status, out, _ in run_at_exit(form, "never ends", runs=2):
        assert (status, out.splitlines()) == (0, ["side waits for good", "main done"])
