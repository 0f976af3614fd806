"""A signal whose handler runs while a stream hands over a page: the page is either delivered or
kept, never dropped while the stream goes on. A table stream's interrupted step delivers nothing
and closes the stream; an async stream's interrupted delivery does the same, handing the
handler's exception to the code awaiting the stream, and Ctrl-C under asyncio.run (which cancels
the main task) leaves the page to the next __anext__.

The signal is made pending just as a step or a delivery begins (the `call_with_pending_signal`
hook), so that its handler runs at the first check for signals inside the module: the moment a
page that was already computed is handed over."""
from child_process import run_child

PRELUDE = """
import asyncio, faulthandler, functools, signal, sys, time
import _kordune as K
from table_fixtures import grid_content, letter_geometry, table_pdf

# A step or a delivery that never ends fails the test rather than hanging it.
faulthandler.dump_traceback_later(120, exit=True)
# Started with SIGINT ignored (see below): the script asks for Python's own handler.
signal.signal(signal.SIGINT, signal.default_int_handler)
T = K._testing
"""

TABLE_SCRIPT = PRELUDE + """
def real_stream():
    doc = K.PDFDocument(table_pdf([grid_content(tag) for tag in "abcd"]))
    return K.extract_tables_stream_from_document(doc, [letter_geometry()] * 4)

streams = {
    # Every page is ready long before it is asked for.
    "ready pages": lambda: T.timed_table_stream([0.0] * 4),
    "real pages": real_stream,
    # The interrupted step waits for its page.
    "page under way": lambda: T.timed_table_stream([0.0, 0.3, 0.0, 0.0]),
}
for name, start in streams.items():
    stream = start()
    first, _ = next(stream)
    time.sleep(0.05)
    try:
        T.call_with_pending_signal(next, stream)
        outcome = "delivered"
    except KeyboardInterrupt:
        outcome = "interrupted"
    try:
        after = "gave page %d" % next(stream)[0]
    except (ValueError, StopIteration) as error:
        after = "%s %s" % (type(error).__name__, error)
    print(name, first, outcome, after)
"""


def test_interrupted_table_stream_step_delivers_nothing_and_closes_the_stream():
    lines = run_child(TABLE_SCRIPT, timeout=300, sigint_ignored=True)
    assert lines == [
        "ready pages 0 interrupted ValueError table stream closed",
        "real pages 0 interrupted ValueError table stream closed",
        "page under way 0 interrupted ValueError table stream closed",
    ]


ASYNC_SCRIPT = PRELUDE + """
PAGES = [("page", i) for i in range(1, 7)]

def interrupt_delivery(loop, number):
    # The `number`-th callback scheduled from another thread (a page's delivery) starts with a
    # SIGINT pending.
    original = loop.call_soon_threadsafe
    count = [0]
    def schedule(callback, *args, **kwargs):
        count[0] += 1
        if count[0] == number:
            callback = functools.partial(T.call_with_pending_signal, callback)
        return original(callback, *args, **kwargs)
    loop.call_soon_threadsafe = schedule

async def read_through_cancellation():
    # asyncio.run answers Ctrl-C by cancelling this task; it takes the cancellation back and
    # reads on.
    interrupt_delivery(asyncio.get_running_loop(), 3)
    stream = T.scripted_page_stream(PAGES)
    got, cancelled = [], 0
    while True:
        try:
            got.append((await stream.__anext__()).pageid)
        except StopAsyncIteration:
            return got, cancelled
        except asyncio.CancelledError:
            cancelled += 1
            asyncio.current_task().uncancel()

print("asyncio.run", *asyncio.run(read_through_cancellation()))

# A loop run by hand: Python's handler raises KeyboardInterrupt, which stops the loop.
loop = asyncio.new_event_loop()
interrupt_delivery(loop, 3)
stream = T.scripted_page_stream(PAGES)
got = []
async def consume():
    async for page in stream:
        got.append(page.pageid)
try:
    loop.run_until_complete(consume())
    outcome = "ended"
except KeyboardInterrupt:
    outcome = "interrupted"
async def rest():
    return [page.pageid async for page in stream]
print("run_until_complete", outcome, got, loop.run_until_complete(rest()))
"""


def test_interrupted_async_page_delivery_drops_no_page():
    lines = run_child(ASYNC_SCRIPT, timeout=300, sigint_ignored=True)
    assert lines == [
        "asyncio.run [1, 2, 3, 4, 5, 6] 1",
        "run_until_complete interrupted [1, 2] []",
    ]


HANDLER_SCRIPT = ASYNC_SCRIPT.split("async def read_through_cancellation")[0] + """
class Boom(Exception):
    pass

def raise_boom(signum, frame):
    raise Boom("from the handler")

def raise_interrupt(signum, frame):
    raise KeyboardInterrupt

async def consume(stream):
    got = []
    try:
        async for page in stream:
            got.append(page.pageid)
        caught = "nothing"
    except BaseException as error:  # the awaiting code itself
        caught = type(error).__name__
    try:
        after = "page %d" % (await stream.__anext__()).pageid
    except StopAsyncIteration:
        after = "the end"
    return got, caught, after

async def run_consume():
    interrupt_delivery(asyncio.get_running_loop(), 3)
    return await consume(T.scripted_page_stream(PAGES))

handlers = [("Python's", signal.default_int_handler), ("raising Boom", raise_boom),
            ("raising KeyboardInterrupt", raise_interrupt)]
for name, handler in handlers:
    signal.signal(signal.SIGINT, handler)
    loop = asyncio.new_event_loop()
    print("run_until_complete", name, *loop.run_until_complete(run_consume()))
    loop.close()
    # asyncio.run answers Ctrl-C with its own handler instead of Python's.
    if handler is not signal.default_int_handler:
        print("asyncio.run", name, *asyncio.run(run_consume()))

# The handler cancels the awaiting task before it raises: the awaitable no longer waits, and
# the next __anext__ raises the exception.
async def read_on(stream):
    got, seen = [], []
    while True:
        try:
            got.append((await stream.__anext__()).pageid)
        except StopAsyncIteration:
            return got, seen
        except asyncio.CancelledError:
            seen.append("CancelledError")
            asyncio.current_task().uncancel()
        except Boom:
            seen.append("Boom")

async def cancelled_then_boom():
    task = asyncio.current_task()
    def handler(signum, frame):
        task.cancel()
        raise Boom("after the cancellation")
    signal.signal(signal.SIGINT, handler)
    interrupt_delivery(asyncio.get_running_loop(), 3)
    return await read_on(T.scripted_page_stream(PAGES))

loop = asyncio.new_event_loop()
print("cancelled", *loop.run_until_complete(cancelled_then_boom()))
loop.close()
"""


def test_handler_exception_in_async_delivery_reaches_the_awaiting_code():
    lines = run_child(HANDLER_SCRIPT, timeout=300, sigint_ignored=True)
    assert lines == [
        "run_until_complete Python's [1, 2] KeyboardInterrupt the end",
        "run_until_complete raising Boom [1, 2] Boom the end",
        "asyncio.run raising Boom [1, 2] Boom the end",
        "run_until_complete raising KeyboardInterrupt [1, 2] KeyboardInterrupt the end",
        "asyncio.run raising KeyboardInterrupt [1, 2] KeyboardInterrupt the end",
        "cancelled [1, 2] ['CancelledError', 'Boom']",
    ]
