"""The interpreter exits while a daemon thread is inside a call, holding a lock around it. The
module's exit hook stops the call, which returns to its caller while Python code can still run
there: the thread's `with` and `finally` blocks run and it ends without a word, before the exit
handlers registered ahead of the module (which run after the module's own) need the lock. Exit
handlers can still call the module, streams included."""
import subprocess
import sys
import textwrap

import pytest

from child_process import ENV, run_child

# An error printed by a daemon thread at exit aborts the process only when stderr is buffered.
BUFFERED_ENV = {k: v for k, v in ENV.items() if k != "PYTHONUNBUFFERED"}

# The daemon thread holds `HELD` around calls that run back to back; the handler, registered
# before the module is imported, needs what the thread holds. Its wait has a bound only so that
# a thread that never lets go fails the test instead of hanging it.
HELD_AT_EXIT = """
import atexit, os, sys, threading, time

call_name, held_kind, out = sys.argv[1], sys.argv[2], sys.argv[3]
EVENTS = []
PATH = os.path.join(out, "held.txt")
if held_kind == "lock":
    HELD = threading.Lock()
elif held_kind == "rlock":
    HELD = threading.RLock()
elif held_kind == "condition":
    HELD = threading.Condition()
else:
    HELD = None  # a file the thread writes to in a `with` block

def handler():
    if HELD is None:
        with open(PATH) as f:
            got = f.read() == "begun"
    else:
        got = HELD.acquire(timeout=20)
    print("handler", got, EVENTS, flush=True)

atexit.register(handler)
from exit_calls import call_named  # imports the module, whose exit handler then runs first

# A thread between two calls holds no call the hook could stop, and the handler that reads the
# file waits for nothing: a stream of many pages keeps the time between two streams (the only
# stretch the thread spends outside a step) a small share of the loop.
PAGES = {"extract_pages_async": 200, "extract_tables_stream_from_document": 1000}
call = call_named(call_name, out, PAGES.get(call_name, 100))

started = threading.Event()

def worker():
    try:
        if HELD is None:
            with open(PATH, "w") as f:
                f.write("begun")
                started.set()
                while True:
                    call()
        with HELD:
            started.set()
            while True:
                call()
    finally:
        EVENTS.append("finally")

threading.Thread(target=worker, daemon=True).start()
started.wait()
time.sleep(0.2)
print("main done", flush=True)
"""

CALLS = ["extract_text", "extract_text_from_path", "extract_pages", "extract_pages_with_images",
         "process_pages", "extract_tables_from_document", "extract_tables_stream_from_document",
         "extract_pages_async"]


@pytest.mark.parametrize("call, held", [(call, "lock") for call in CALLS] + [
    ("extract_text", "rlock"), ("extract_text", "condition"),
    ("extract_tables_stream_from_document", "file"), ("extract_pages_async", "rlock")])
def test_issue77_a_stopped_call_releases_what_its_thread_holds_before_the_exit_handlers(
        call, held, tmp_path):
    result = subprocess.run([sys.executable, "-c", HELD_AT_EXIT, call, held, str(tmp_path)],
                            env=BUFFERED_ENV, capture_output=True, text=True, timeout=120)
    # The thread's `finally` ran, it printed nothing (SystemExit ends a thread silently), and
    # the exit status is the program's.
    assert (result.returncode, result.stdout.splitlines(), result.stderr) == (
        0, ["main done", "handler True ['finally']"], "")


def test_issue77_exit_handlers_registered_before_the_module_use_streams():
    # The module's exit hook has run by then; the program used the async run time before.
    lines = run_child("""
        import asyncio, atexit

        async def count(data):
            return len([page async for page in K.extract_pages_async(data)])

        def late_work():
            print("pages", asyncio.run(count(DATA)))
            doc = K.PDFDocument(TABLES)
            stream = K.extract_tables_stream_from_document(doc, [letter_geometry()] * 2)
            print("tables", [index for index, tables in stream])

        atexit.register(late_work)
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf
        from table_fixtures import grid_content, letter_geometry, table_pdf

        DATA = text_pdf(numbered_pages(30))
        TABLES = table_pdf([grid_content("a"), grid_content("b")])
        print("pages", asyncio.run(count(text_pdf(numbered_pages(2)))))
    """, timeout=60)
    assert lines == ["pages 2", "pages 30", "tables [0, 1]"]


def test_issue77_a_thread_that_is_no_daemon_still_gets_the_error_of_its_stream():
    # The exit hook run by hand while the program goes on: an await under another thread's
    # loop, and a table stream step, raise instead of waiting for good.
    lines = run_child("""
        import asyncio, atexit, threading, time
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf
        from table_fixtures import grid_content, letter_geometry, table_pdf

        DATA = text_pdf(numbered_pages(400))
        DOC = K.PDFDocument(table_pdf([grid_content("p%d" % i) for i in range(200)]))
        started = threading.Barrier(3)
        seen = []

        async def read_pages():
            async for page in K.extract_pages_async(DATA):
                if page.pageid == 1:
                    started.wait()
                time.sleep(0.01)

        def read_tables():
            stream = K.extract_tables_stream_from_document(DOC, [letter_geometry()] * 200)
            next(stream)
            started.wait()
            for item in stream:
                time.sleep(0.01)

        def run(reader):
            try:
                reader()
                seen.append("ended")
            except ValueError as error:
                seen.append(str(error))

        threads = [threading.Thread(target=run, args=(lambda: asyncio.run(read_pages()),)),
                   threading.Thread(target=run, args=(read_tables,))]
        for thread in threads:
            thread.start()
        started.wait()
        atexit._run_exitfuncs()
        for thread in threads:
            thread.join()
        print(sorted(seen))
    """, timeout=60)
    assert lines == [str(sorted(["Failed to extract pages: the interpreter is shutting down",
                                 "Failed to extract tables: the interpreter is shutting down"]))]


def test_the_exit_hook_of_a_program_that_never_awaited_a_stream_imports_nothing():
    """The module's exit hook looks for awaits of async streams under other threads' loops only
    when there are some: a program that made no such await exits without importing asyncio."""
    lines = run_child("""
        import atexit, sys
        atexit.register(lambda: print("asyncio" in sys.modules, flush=True))
        import _kordune
        _kordune.extract_text(b"%PDF-1.4\\n1 0 obj<</Type/Catalog>>endobj\\ntrailer<</Root 1 0 R>>")
    """)
    assert lines == ["False"]
