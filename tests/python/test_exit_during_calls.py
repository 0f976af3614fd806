"""The interpreter exits while a daemon thread is inside an engine call, and many calls
run at once. Every exit ends as it would with the thread asleep: the exit hook stops the
whole-document calls and the table streams, and a daemon thread whose call was stopped or
refused ends silently, through SystemExit (another thread gets "... the interpreter is shutting
down"); nothing a worker still reads is destroyed, and a thread that asks for the interpreter
lock too late stays out, as does one the interpreter ends while a call of it runs Python code.
The worker threads of all calls share one budget."""
import subprocess
import sys
import textwrap

import pytest

from child_process import ENV, run_child

RUNS = 20

# An error printed by a daemon thread at exit aborts the process only when stderr is buffered,
# as it is on a terminal or a pipe without this variable.
BUFFERED_ENV = {k: v for k, v in ENV.items() if k != "PYTHONUNBUFFERED"}

# A daemon thread runs one call over and over; the main thread exits while it does.
EXIT_SCRIPT = """
import sys, threading, time
from exit_calls import call_named

name, out = sys.argv[1], sys.argv[2]
call = call_named(name, out, 30)
started = threading.Event()

def loop():
    while True:
        started.set()
        call()

threading.Thread(target=loop, daemon=True).start()
started.wait()
time.sleep(0.05)
print("main thread done")
"""

CALL_NAMES = ["extract_text", "extract_text_from_path", "extract_pages",
              "extract_pages_with_images", "extract_tables_from_document",
              "extract_tables_stream_from_document", "one_page_extract_text", "process_page",
              "converter_writing_to_python"]


@pytest.mark.parametrize("name", CALL_NAMES)
def test_issue71_exit_while_a_daemon_thread_is_in_a_call(name, tmp_path):
    # The runs go at once: each child is short, and most of its time is start-up and exit.
    # Each one exits as it would with the thread asleep: status 0, the main thread's line,
    # and nothing on stderr (no error of the stopped call, no abort).
    children = []
    for run in range(RUNS):
        out = tmp_path / str(run)
        out.mkdir()
        children.append(subprocess.Popen([sys.executable, "-c", EXIT_SCRIPT, name, str(out)],
                                         env=BUFFERED_ENV, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE))
    results = []
    for child in children:
        out, err = child.communicate(timeout=300)
        results.append((child.returncode, out.decode(errors="replace"),
                         err.decode(errors="replace")[-500:]))
    assert [r for r in results if r != (0, "main thread done\n", "")] == []


# A thread loops over a call and keeps what the calls raise; the exit hook runs while it does.
STOPPED_LOOP = """
    import atexit, os, sys, threading, time
    atexit.register(time.sleep, 1.0)  # runs after the module's exit hook: time to come back
    import _kordune as K
    from extract_fixtures import numbered_pages, text_pdf

    DATA = text_pdf(numbered_pages(60))
    started = threading.Event()

    def loop():
        errors = []
        while len(errors) < 2:
            try:
                started.set()
                K.extract_text(DATA)
            except ValueError as error:
                errors.append(str(error))
        os.write(1, ("\\n".join(errors) + "\\n").encode())

    kind = sys.argv[1]
    if kind == "unknown_to_threading":
        import _thread
        _thread.start_new_thread(loop, ())
    else:
        thread = threading.Thread(target=loop, daemon=kind == "daemon")
        thread.start()
    started.wait()
    time.sleep(0.05)
    if kind == "waited_for":
        atexit._run_exitfuncs()  # as at exit, but the program goes on and waits for the thread
        thread.join()
"""


@pytest.mark.parametrize("kind, expected", [
    # Ended silently: the stopped call raises SystemExit, which the loop does not catch, and
    # the thread ends before the last exit handler's second is over.
    ("daemon", []),
    # Nothing waits for a thread the threading module did not start: ended the same way.
    ("unknown_to_threading", []),
    # A thread the program waits for gets the error of each.
    ("waited_for", ["Failed to extract text: the interpreter is shutting down"] * 2),
])
def test_issue71_a_stopped_call_comes_back_only_to_a_thread_the_program_waits_for(kind,
                                                                                   expected):
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(STOPPED_LOOP), kind],
                            env=BUFFERED_ENV, capture_output=True, text=True, timeout=300)
    assert (result.returncode, result.stdout.splitlines(), result.stderr) == (0, expected, "")


def test_no_whole_document_call_starts_after_the_exit_hook():
    # Refused on any thread but the one that ran the exit handlers.
    lines = run_child("""
        import atexit, threading
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf
        from table_fixtures import letter_geometry

        DATA = text_pdf(numbered_pages(2))
        DOC = K.PDFDocument(DATA)
        assert K.extract_text(DATA)
        atexit._run_exitfuncs()  # the module's exit hook, as at exit

        def late_calls():
            for call in (lambda: K.extract_text(DATA), lambda: K.extract_pages(DATA),
                         lambda: K.process_pages(DOC),
                         lambda: K.extract_tables_from_document(DOC, [letter_geometry()] * 2)):
                try:
                    call()
                    print("ran")
                except ValueError as error:
                    print(error)
            # A single page is no whole-document call: it still runs.
            print(type(K.process_page(DOC, DOC.get_pages()[0])).__name__)

        thread = threading.Thread(target=late_calls)
        thread.start()
        thread.join()
    """)
    assert lines == ["Failed to extract text: the interpreter is shutting down",
                     "Failed to extract pages: the interpreter is shutting down",
                     "Failed to process pages: the interpreter is shutting down",
                     "Failed to extract tables: the interpreter is shutting down",
                     "LTPage"]


def test_exit_handler_registered_before_the_import_can_still_call():
    # Such a handler runs after the module's exit hook, on the thread that ran the hook: its
    # calls run to the end. Calls from other threads stay refused.
    lines = run_child("""
        import atexit, threading

        def late_work():
            doc = K.PDFDocument(DATA)
            print(K.extract_text(DATA) == EXPECTED)
            print(len(K.extract_pages(DATA)), len(K.process_pages(doc)))
            print(K.extract_tables_from_document(doc, [letter_geometry()] * 2) == TABLES)
            def other_thread():
                try:
                    K.extract_text(DATA)
                    print("ran")
                except ValueError as error:
                    print(error)
            thread = threading.Thread(target=other_thread)
            thread.start()
            thread.join()

        atexit.register(late_work)
        import _kordune as K
        from table_fixtures import grid_content, grid_rows, letter_geometry, table_pdf

        DATA = table_pdf([grid_content("a"), grid_content("b")])
        EXPECTED = K.extract_text(DATA)
        TABLES = [[grid_rows("a")], [grid_rows("b")]]
    """)
    assert lines == ["True", "2 2", "True",
                     "Failed to extract text: the interpreter is shutting down"]


def test_concurrent_calls_share_one_budget_of_worker_threads():
    # Eight calls at once used to start a pool of one worker per CPU each; together they stay
    # within the budget but for the one worker each call always gets.
    lines = run_child("""
        import threading
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf

        DATA = text_pdf(numbered_pages(80))
        expected = K.extract_text(DATA)
        results = []
        barrier = threading.Barrier(8)

        def work():
            barrier.wait()
            results.append(K.extract_text(DATA))

        threads = [threading.Thread(target=work) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        T = K._testing
        print(results == [expected] * 8)
        print(T.worker_threads_peak() <= T.worker_thread_budget() + 7)
        print(T.worker_threads_in_use())
    """)
    assert lines == ["True", "True", "0"]


def test_a_forked_child_has_workers_of_its_own():
    # The parent's idle worker threads and its live stream's tasks did not come along: the
    # child's calls start their own threads, and its exit waits for nothing of the parent's.
    lines = run_child("""
        import os, sys
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf

        DATA = text_pdf(numbered_pages(40))
        expected = K.extract_text(DATA)
        held = K._testing.start_page_stream(text_pdf(numbered_pages(300)), 1)
        pid = os.fork()
        if pid == 0:
            sys.exit(0 if K.extract_text(DATA) == expected else 1)
        print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
    """)
    assert lines == ["0"]
