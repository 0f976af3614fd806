"""The interpreter exits while a daemon thread is inside a call that runs Python code: a file
object's read, an event loop's methods. Python code lets the main thread take the interpreter
lock and finalize; the thread then asks for the lock back and the interpreter ends it by
unwinding it. That unwinding must neither release Python objects without the lock while the
main thread collects garbage (a segmentation fault) nor meet a handler that swallows it (an
abort): every run exits with status 0, printing nothing but the main thread's line.

The fault is a race. On the code before the mend, on two cores, 14 to 17 of the 36 runs of
the reader test crashed (over half of the runs through PDFParser and PSBaseParser; none through
repair_pdf, which crashed only rarely elsewhere), and 9 to 12 of the 36 runs of the
event loop test crashed or aborted: each test fails nearly every time there."""
import subprocess
import sys

from child_process import ENV

BUFFERED_ENV = {k: v for k, v in ENV.items() if k != "PYTHONUNBUFFERED"}

# Objects for the exit's garbage collection to walk while the thread unwinds.
PRELUDE = """
import asyncio, io, sys, threading, time
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

KEEP = [[i] for i in range(100000)]
"""

READER = PRELUDE + """
DATA = b"%PDF-1.4\\n" + b"1 0 obj << /A 1 >> endobj\\n" * 200

class Reader:
    def __init__(self):
        self.data = io.BytesIO(DATA)

    def read(self, size=-1):
        out = bytearray()
        while chunk := self.data.read(256):
            out += chunk
            sum(range(200))
        return bytes(out)

    def seek(self, *args):
        return self.data.seek(*args)

    def tell(self):
        return self.data.tell()

call = {"PDFParser": lambda: K.PDFParser(Reader()),
        "PSBaseParser": lambda: K.PSBaseParser(Reader()),
        "repair_pdf": lambda: K.repair_pdf(Reader())}[sys.argv[1]]
"""

# A loop whose scheduling methods are Python code that takes a while, as a subclass's may be.
EVENT_LOOP = PRELUDE + """
DATA = text_pdf(numbered_pages(20))

class Loop(asyncio.SelectorEventLoop):
    def call_soon_threadsafe(self, *args, **kwargs):
        sum(range(2000))
        return super().call_soon_threadsafe(*args, **kwargs)

    def call_soon(self, *args, **kwargs):
        sum(range(2000))
        return super().call_soon(*args, **kwargs)

async def read_pages():
    async for page in K.extract_pages_async(DATA):
        sum(range(1000))

def call():
    loop = Loop()
    try:
        loop.run_until_complete(read_pages())
    finally:
        loop.close()
"""

LOOP_AND_EXIT = """
def loop():
    while True:
        call()

threading.Thread(target=loop, daemon=True).start()
time.sleep(float(sys.argv[-1]))
print("main done")
"""

# Runs at once; more would change the timing the race depends on.
AT_ONCE = 2


def bad_runs(script, cases):
    """The (arguments, status, stderr) of every run of `script` that did not end as it should
    (a crash, an abort, output, or a hang); `cases` lists the arguments of each run, the last
    one the main thread's delay."""
    bad = []
    for start in range(0, len(cases), AT_ONCE):
        children = [(args, subprocess.Popen([sys.executable, "-c", script + LOOP_AND_EXIT, *args],
                                            env=BUFFERED_ENV, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True))
                    for args in cases[start:start + AT_ONCE]]
        for args, child in children:
            try:
                out, err = child.communicate(timeout=60)
            except subprocess.TimeoutExpired:  # a thread the exit waits for in vain
                child.kill()
                out, err = child.communicate()
            if (child.returncode, out, err) != (0, "main done\n", ""):
                bad.append((args, child.returncode, err[-300:]))
    return bad


def delays(count):
    return [str(0.05 + 0.03 * (i % 6)) for i in range(count)]


def test_issue77_daemon_threads_reading_python_file_objects_at_exit():
    cases = [(reader, delay) for reader in ("PDFParser", "PSBaseParser", "repair_pdf")
             for delay in delays(12)]
    assert bad_runs(READER, cases) == []


def test_issue77_daemon_threads_reading_page_streams_under_a_python_event_loop_at_exit():
    assert bad_runs(EVENT_LOOP, [(delay,) for delay in delays(36)]) == []
