"""Ctrl-C (SIGINT) while a whole-document call or a table stream step is inside one slow page:
the call stops within that page rather than when it ends. Measured by the work done: the
processor time the interrupted call took is well under what the whole page takes."""
from child_process import run_child

SCRIPT = """
import signal, threading, time
import _kordune as K
from table_fixtures import letter_geometry, repeated_grid_pdf

# The test process may have been started with SIGINT ignored (a background job): the child
# answers it as an interactive Python does.
signal.signal(signal.SIGINT, signal.default_int_handler)
T = K._testing

# One page: a ruled grid, then 3 million no-op q/Q pairs, seconds of work on any machine.
DATA = repeated_grid_pdf(1, tail=b" q Q" * 3000000)
DOC = K.PDFDocument(DATA)
GEOMETRIES = [letter_geometry()]

calls = {
    "extract_text": lambda: K.extract_text(DATA),
    "extract_pages": lambda: [p.pageid for p in K.extract_pages(DATA)],
    "process_pages": lambda: [p.pageid for p in K.process_pages(DOC)],
    "extract_tables_from_document": lambda: K.extract_tables_from_document(DOC, GEOMETRIES),
    "table stream step": lambda: next(K.extract_tables_stream_from_document(DOC, GEOMETRIES)),
}

def interrupt_inside_the_page():
    deadline = time.monotonic() + 60
    while T.worker_threads_in_use() == 0 and time.monotonic() < deadline:
        time.sleep(0.005)
    # Well inside the page, and far from its end.
    time.sleep(0.2)
    signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

def processor_time(call):
    start = time.process_time()
    try:
        call()
        outcome = "returned"
    except KeyboardInterrupt:
        outcome = "interrupted"
    return outcome, time.process_time() - start

for name, call in calls.items():
    whole = processor_time(call)[1]
    threading.Thread(target=interrupt_inside_the_page, daemon=True).start()
    outcome, spent = processor_time(call)
    left = T.worker_threads_in_use(), T.running_calls()
    print(name, outcome, "within the page" if spent < whole / 2 else
          "%.2f s of %.2f s" % (spent, whole), *left)
"""


def test_ctrl_c_stops_a_call_inside_its_slow_page():
    lines = run_child(SCRIPT, timeout=600)
    assert lines == [
        "extract_text interrupted within the page 0 0",
        "extract_pages interrupted within the page 0 0",
        "process_pages interrupted within the page 0 0",
        "extract_tables_from_document interrupted within the page 0 0",
        "table stream step interrupted within the page 0 0",
    ]
