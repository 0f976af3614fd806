"""Ctrl-C (SIGINT) during a long whole-document call or a step of the blocking table stream: the
KeyboardInterrupt comes at once rather than when every page is done, the call's workers have
ended when it comes, and the next call gives the right result."""
from child_process import run_child

# Runs on two CPUs, so that the pools have two workers and that a call that ignored the signal
# until every page was done would take some seconds more on any machine.
SCRIPT = """
import os, signal, threading, time
import _kordune as K
from table_fixtures import (grid_content, grid_rows, letter_geometry, repeated_grid_pdf,
                            table_pdf)

os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
# Started with SIGINT ignored (see below), which Python and the module honour: the script asks
# for Python's own handler, as a program that wants KeyboardInterrupt does.
signal.signal(signal.SIGINT, signal.default_int_handler)
T = K._testing
BOUND = 2.0

# Every page draws the same grid, then does nothing 20000 times: some milliseconds each.
LONG = repeated_grid_pdf(4000, tail=b" q Q" * 20000)
LONG_DOC = K.PDFDocument(LONG)
SMALL = table_pdf([grid_content("a"), grid_content("b")])
SMALL_DOC = K.PDFDocument(SMALL)

def stream_step(seconds):
    stream = T.timed_table_stream(seconds, 2)
    try:
        return next(stream)
    finally:
        STREAMS.append(stream)

STREAMS = []
calls = {
    "extract_text": (lambda data, doc: K.extract_text(data)),
    "extract_pages": (lambda data, doc: [p.pageid for p in K.extract_pages(data)]),
    "process_pages": (lambda data, doc: [p.pageid for p in K.process_pages(doc)]),
    "extract_tables_from_document": (lambda data, doc: K.extract_tables_from_document(
        doc, [letter_geometry()] * doc.page_count())),
}

def interrupt_when_under_way(sent):
    deadline = time.monotonic() + 30
    while T.worker_threads_in_use() == 0 and time.monotonic() < deadline:
        time.sleep(0.005)
    time.sleep(0.2)
    sent.append(time.monotonic())
    signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

def interrupted(call):
    sent = []
    threading.Thread(target=interrupt_when_under_way, args=(sent,), daemon=True).start()
    try:
        call()
        return "returned"
    except KeyboardInterrupt:
        delay = time.monotonic() - sent[0]
        return "interrupted within bound" if delay < BOUND else "interrupted after %.1f s" % delay

for name, call in calls.items():
    before = call(SMALL, SMALL_DOC)
    outcome = interrupted(lambda: call(LONG, LONG_DOC))
    workers, calls_left = T.worker_threads_in_use(), T.running_calls()
    print(name, outcome, workers, calls_left, call(SMALL, SMALL_DOC) == before)

outcome = interrupted(lambda: stream_step([5.0, 0.0, 0.0]))
workers = T.worker_threads_in_use()
try:
    next(STREAMS[-1])
    after = "went on"
except ValueError as error:
    after = str(error)
tables = list(K.extract_tables_stream_from_document(SMALL_DOC, [letter_geometry()] * 2))
print("table stream", outcome, workers, after,
      tables == [(0, [grid_rows("a")]), (1, [grid_rows("b")])])
"""


def test_ctrl_c_stops_long_calls_and_table_stream_steps_at_once():
    # However the tests are started, the child starts as a background job of a shell would,
    # which is the case a script that relied on the inherited disposition got wrong.
    lines = run_child(SCRIPT, timeout=600, sigint_ignored=True)
    assert lines == [
        "extract_text interrupted within bound 0 0 True",
        "extract_pages interrupted within bound 0 0 True",
        "process_pages interrupted within bound 0 0 True",
        "extract_tables_from_document interrupted within bound 0 0 True",
        "table stream interrupted within bound 0 table stream closed True",
    ]
