"""The interpreter exits while a daemon thread's event loop awaits async page streams (or makes
a blocking call inside a task), in each form asyncio offers to await them, under asyncio.run or
a loop run by hand: every stopped task ends as cancelled, the loop's other tasks are cancelled
and unwind (closing their streams in `finally`), the loop's run ends with SystemExit, the thread
ends, and nothing is printed (no "Task exception was never retrieved", no "Task was destroyed
but it is pending!", no traceback)."""
import subprocess
import sys

import pytest

from child_process import ENV

RUNS = 8

# An error printed by a daemon thread at exit aborts the process only when stderr is buffered,
# as it is on a terminal or a pipe without this variable.
BUFFERED_ENV = {k: v for k, v in ENV.items() if k != "PYTHONUNBUFFERED"}

SCRIPT = """
import asyncio, sys, threading, time
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

form, delay = sys.argv[1], float(sys.argv[2])
DATA = text_pdf(numbered_pages(300))

async def one():
    async for _ in K.extract_pages_async(DATA):
        pass

async def blocking():
    K.extract_text(DATA)

async def closing():
    stream = K.extract_pages_async(DATA)
    try:
        async for _ in stream:
            pass
    finally:
        await stream.aclose()

async def main():
    if form == "await":
        await one()
    elif form == "gather":
        await asyncio.gather(one(), one(), one())
    elif form == "wait":
        done, _ = await asyncio.wait([asyncio.ensure_future(one()) for _ in range(3)])
        for task in done:
            task.result()
    elif form == "wait_for":
        stream = K.extract_pages_async(DATA)
        try:
            while True:
                await asyncio.wait_for(stream.__anext__(), 30)
        except StopAsyncIteration:
            pass
    elif form == "as_completed":
        for next_done in asyncio.as_completed([one(), one(), one()]):
            await next_done
    elif form == "taskgroup":
        async with asyncio.TaskGroup() as group:
            for _ in range(3):
                group.create_task(one())
    elif form == "shield":
        await asyncio.shield(one())
    elif form == "blocking_call_in_tasks":
        await asyncio.gather(blocking(), blocking())
    elif form == "run_until_complete":
        await one()
    elif form == "hand_run_task_gathering":
        await asyncio.gather(closing(), closing())

def worker():
    while True:
        if form == "hand_run_gather":
            # Nothing cancels the other task when the loop stops, as asyncio.run would.
            loop = asyncio.new_event_loop()
            asyncio.set_event_loop(loop)  # the loop gather() takes, outside a running loop
            try:
                loop.run_until_complete(asyncio.gather(closing(), closing()))
            finally:
                loop.close()
        elif form in ("run_until_complete", "hand_run_task_gathering"):
            loop = asyncio.new_event_loop()
            try:
                loop.run_until_complete(main())
            finally:
                loop.close()
        else:
            asyncio.run(main())

threading.Thread(target=worker, daemon=True).start()
time.sleep(delay)
print("main done")
"""

FORMS = ["await", "gather", "wait", "wait_for", "as_completed", "taskgroup", "shield",
         "blocking_call_in_tasks", "run_until_complete", "hand_run_gather",
         "hand_run_task_gathering"]


@pytest.mark.parametrize("form", FORMS)
def test_a_daemon_threads_loop_at_exit_ends_silently(form):
    children = [subprocess.Popen([sys.executable, "-c", SCRIPT, form, str(0.05 + 0.04 * run)],
                                 env=BUFFERED_ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for run in range(RUNS)]
    results = []
    for child in children:
        out, err = child.communicate(timeout=300)
        results.append((child.returncode, out.decode(errors="replace"),
                        err.decode(errors="replace")[-800:]))
    assert [r for r in results if r != (0, "main done\n", "")] == []
