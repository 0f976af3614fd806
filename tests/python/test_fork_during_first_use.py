"""Every value that the process builds once and keeps (tables, registries, the worker threads,
the async run time, interning tables, cached Python objects) stays usable in a child forked
while another thread of the parent builds it: the child builds it again, or finds it whole, and
never waits for a builder that stayed in the parent.

One row per such value. A value built on first use is held at the start of its build, on
whatever thread makes it, while another thread forks: the child then uses it (under an alarm,
which turns a hang into status -14) and must get what the parent gets once the build is
released. The other rows name how the value is kept safe: built at import, constant from the
start, or kept under the interpreter lock with no guard that a fork could copy taken (these
are used by one thread while another forks)."""
import pytest

from child_process import run_child

PRELUDE = """
import asyncio, os, signal, sys, tempfile, threading
import _kordune as K
from extract_fixtures import numbered_pages, text_pdf

T = K._testing
DATA = text_pdf(numbered_pages(3))
PATH = os.path.join(tempfile.mkdtemp(), "doc.pdf")
with open(PATH, "wb") as f:
    f.write(DATA)

async def async_pages():
    return [page.pageid async for page in K.extract_pages_async(DATA)]

async def running_loop_twice():
    loop = asyncio.get_running_loop()
    return [await K.async_runtime_poc(), loop.is_running()]

def ccitt(bits):
    # Horizontal mode (a white run, a black run), then the uncompressed-mode extension.
    data = int(bits, 2).to_bytes((len(bits) + 7) // 8, "big")
    decoder = K.CCITTFaxDecoder(8)
    try:
        decoder.feedbytes(data)
    except ValueError as error:
        return str(error)
    return decoder.close() if hasattr(decoder, "close") else "read"

CCITT_BITS = "001" + "00110101" + "0000110111" + "0000001111" + "1" * 16
"""

# (name of the value, how it is kept safe, a Python expression that uses it)
FIRST_USE = "first use"
ROWS = [
    ("glyph list", FIRST_USE, "K.name2unicode('Alpha')"),
    ("font metrics", FIRST_USE, "sorted(K.font_metrics())[:3]"),
    ("predefined colour spaces", FIRST_USE, "T.process_value('predefined colour spaces')"),
    ("CCITT mode codes", FIRST_USE, "ccitt(CCITT_BITS)"),
    ("CCITT white runs", FIRST_USE, "ccitt(CCITT_BITS)"),
    ("CCITT black runs", FIRST_USE, "ccitt(CCITT_BITS)"),
    ("CCITT uncompressed codes", FIRST_USE, "ccitt(CCITT_BITS)"),
    ("JIS Unicode map", FIRST_USE, "T.process_value('JIS Unicode map')"),
    ("C locale", FIRST_USE, "T.process_value('C locale')"),
    ("empty shared value", FIRST_USE, "T.process_value('empty shared value')"),
    ("empty shared dictionary", FIRST_USE, "T.process_value('empty shared dictionary')"),
    ("empty font table", FIRST_USE, "T.process_value('empty font table')"),
    ("empty text line", FIRST_USE, "T.process_value('empty text line')"),
    ("empty dash array", FIRST_USE, "T.process_value('empty dash array')"),
    ("empty character style", FIRST_USE, "T.process_value('empty character style')"),
    ("absent inherited value", FIRST_USE, "T.process_value('absent inherited value')"),
    ("SIGBUS handler", FIRST_USE, "K.extract_text_from_path(PATH)"),
    ("worker budget", FIRST_USE, "K.extract_text(DATA)"),
    ("worker threads", FIRST_USE, "K.extract_text(DATA)"),
    ("call registry", FIRST_USE, "K.extract_text(DATA)"),
    ("kept thread", FIRST_USE, "K.extract_text(DATA)"),
    ("stream registry", FIRST_USE, "[page.pageid for page in K.extract_pages(DATA)]"),
    ("async run time", FIRST_USE, "asyncio.run(async_pages())"),
    ("waiting awaitables", FIRST_USE, "asyncio.run(async_pages())"),
    ("literal interning table", FIRST_USE, "K.LIT('x') is K.LIT('x')"),
    ("buffer release gate", FIRST_USE, "T.InputProbe(DATA).release_on_thread()"),
    ("awaited returns", FIRST_USE, "T.process_value('awaited returns')"),
    # Built when the module is imported, before any thread can use it.
    ("keyword interning table", "import", "K.KWD('x') is K.KWD('x')"),
    ("module functions and methods", "import", "K.extract_text.__text_signature__"),
    # Constant-initialized, with their fork handlers installed when the library is loaded.
    ("fork handlers and fork-safe mutexes", "constant", "K.PDFDocument(DATA).page_count()"),
    # Made under the interpreter lock, kept in a pointer with no guard.
    ("asyncio's running-loop functions", "interpreter lock", "asyncio.run(running_loop_twice())"),
    ("context keyword names", "interpreter lock", "asyncio.run(async_pages())"),
    ("collections.abc.Sequence", "interpreter lock",
     "K.safe_rect_list([(0, 0, 1, 1)])"),
    ("omitted boxes_flow", "interpreter lock", "repr(K.LAParams())"),
    ("layout object keys", "interpreter lock",
     "sorted(vars(next(iter(next(iter(K.extract_pages(DATA)))))))"),
]

# The main thread uses the value (the kept thread serves the main thread alone); another thread
# forks once the build is held, or at once when there is nothing to hold.
SUBJECT = PRELUDE + """
name, kind, expression = sys.argv[1:4]
use = lambda: repr(eval(expression))
held = []

def fork_and_use_in_child():
    held.append(T.build_held(30) if kind == "first use" else None)
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        signal.alarm(20)
        os.write(write_end, use().encode())
        os._exit(0)
    os.close(write_end)
    T.release_builds()
    with os.fdopen(read_end, "rb") as pipe:
        held.append(pipe.read().decode())
    held.append(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))

T.hold_first_build(name)
forker = threading.Thread(target=fork_and_use_in_child)
forker.start()
in_parent = use()
forker.join()
held_build, in_child, status = held
print(held_build, status, in_child == in_parent)
print(in_parent)
"""


@pytest.mark.parametrize("name, kind, expression", ROWS, ids=[row[0] for row in ROWS])
def test_a_child_forked_during_a_first_use_can_use_the_value(name, kind, expression):
    lines = run_child(SUBJECT, name, kind, expression, timeout=120)
    held = {"first use": "True"}.get(kind, "None")
    assert lines[0] == f"{held} 0 True", lines


def test_children_forked_while_the_first_extraction_runs_can_extract():
    # No hook: the main thread forks children one after another while a thread makes the
    # process's first extraction, which builds the glyph list, the worker threads and the rest
    # on its way; every child extracts a small document of its own under an alarm. Each round is
    # a fresh process.
    script = """
        import os, signal, threading, time
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf

        big, small = text_pdf(numbered_pages(400)), text_pdf(numbered_pages(2))
        first = threading.Thread(target=K.extract_text, args=(big,))
        first.start()
        children = []
        for _ in range(40):
            pid = os.fork()
            if pid == 0:
                signal.alarm(20)
                os._exit(0 if K.extract_text(small).count("\\f") == 2 else 1)
            children.append(pid)
            time.sleep(0.0005)
        first.join()
        print(sorted({os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in children}))
    """
    rounds = [run_child(script, timeout=120) for _ in range(5)]
    assert rounds == [["[0]"]] * 5
