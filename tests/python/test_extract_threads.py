"""Threads around the extraction functions: other Python threads run while the engine works,
and stream threads still running when the interpreter exits are stopped and joined first."""
import os
import subprocess
import sys
import textwrap
import threading

import pytest

import _kordune
from _kordune import LAParams, PDFDocument
from extract_fixtures import image_pages_pdf, image_object, numbered_pages, text_pdf

HERE = os.path.dirname(os.path.abspath(__file__))
LARGE = text_pdf(numbered_pages(200))
# One page of many characters, and bytes with many boxes to repair: work enough for a thread
# woken when the lock is given up to find it still free.
HEAVY_PAGE = text_pdf([["word after word, line %d" % i for i in range(1500)]])
MANY_BOXES = LARGE + b"/MediaBox [9 9 0 0] " * 500000


def ran_during(call):
    """Whether another Python thread got to run while `call` ran on a thread of its own.

    With a switch interval far longer than the test, the interpreter never takes the lock from a
    running thread: this thread can run during `call` only if `call` gives the lock up itself.
    So a call that keeps the lock always answers False; one that gives it up answers True once
    this thread is scheduled before the call takes the lock back (see released_lock)."""
    old = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        entered, done = threading.Event(), threading.Event()
        failure = []

        def work():
            entered.set()
            try:
                call()
            except BaseException as error:  # reported below
                failure.append(error)
            done.set()

        worker = threading.Thread(target=work)
        worker.start()
        entered.wait()
        result = not done.is_set()
        worker.join()
    finally:
        sys.setswitchinterval(old)
    if failure:
        raise failure[0]
    return result


def released_lock(call, attempts=20):
    """Whether `call` gives up the interpreter lock: no attempt can say so wrongly, and one that
    does is enough (this thread may wake too late on a busy machine)."""
    return any(ran_during(call) for _ in range(attempts))


@pytest.fixture
def large_file(tmp_path):
    path = tmp_path / "large.pdf"
    path.write_bytes(LARGE)
    return str(path)


def calls(path, out):
    doc = PDFDocument(LARGE)
    heavy = PDFDocument(HEAVY_PAGE)
    images = image_pages_pdf([image_object(b"/Filter /DCTDecode /Width 1 /Height 1", b"\xff\xd8")])
    return {
        "extract_text": lambda: _kordune.extract_text(LARGE),
        "extract_text_from_path": lambda: _kordune.extract_text_from_path(path),
        "extract_pages": lambda: _kordune.extract_pages(LARGE),
        "extract_pages_from_path": lambda: _kordune.extract_pages_from_path(path),
        "extract_pages_with_images": lambda: _kordune.extract_pages_with_images(images, out),
        "extract_pages_with_images_from_path":
            lambda: _kordune.extract_pages_with_images_from_path(path, out),
        "process_page": lambda: _kordune.process_page(heavy, heavy.get_pages()[0], LAParams()),
        "process_pages": lambda: _kordune.process_pages(doc),
        "repair_pdf": lambda: _kordune.repair_pdf(MANY_BOXES),
    }


@pytest.mark.parametrize("name", list(calls("", "")))
def test_the_lock_is_released_around_the_engine_work(large_file, tmp_path, name):
    assert released_lock(calls(large_file, str(tmp_path / "img"))[name])


def test_opening_a_document_keeps_the_lock():
    # The harness itself: a call that holds the lock throughout lets nothing else run.
    assert not released_lock(lambda: PDFDocument(LARGE), attempts=5)


def test_results_of_concurrent_calls_are_those_of_sequential_ones():
    expected = _kordune.extract_text(LARGE)
    results = [None] * 4

    def work(i):
        results[i] = _kordune.extract_text(LARGE if i % 2 else bytearray(LARGE))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_stream_threads_are_joined_before_the_interpreter_exits():
    # A page stream left half read by a script that then exits: its threads are still running
    # (the workers wait for the reader) when the interpreter starts to finish, and are stopped
    # and joined before anything of the interpreter goes. The reporter below is registered
    # before the module, so it runs after the module's exit function.
    script = textwrap.dedent("""
        import atexit

        def report():
            import _kordune
            print("live at exit:", _kordune._testing.live_stream_threads(), flush=True)

        atexit.register(report)

        import _kordune
        from extract_fixtures import numbered_pages, text_pdf
        held = _kordune._testing.start_page_stream(text_pdf(numbered_pages(300)), 1)
        print("live before exit:", _kordune._testing.live_stream_threads() > 0, flush=True)
    """)
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([HERE, *sys.path])}
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         env=env, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ["live before exit: True", "live at exit: 0"]


@pytest.mark.parametrize("cpus, calls", [(1, 1), (2, 1), (2, 4)])
def test_calls_ask_one_worker_per_cpu_from_a_budget_of_twice_the_cpus(cpus, calls):
    """In a child bound to `cpus` CPUs: a call starts at most one worker per CPU, and calls at
    once share twice that, each still getting one when nothing is left. The workers are the
    threads of /proc/self/task other than those that were there before, the sampling thread
    and the calls' own Python threads."""
    if len(os.sched_getaffinity(0)) < cpus:
        pytest.skip(f"needs {cpus} CPUs")
    from child_process import run_child

    code = """
    import os, sys, threading
    import _kordune
    from extract_fixtures import text_pdf
    cpus, calls = int(sys.argv[1]), int(sys.argv[2])
    os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:cpus])
    data = text_pdf([["word %d" % i] * 50 for i in range(40)])
    tasks = lambda: set(map(int, os.listdir("/proc/self/task")))
    known = tasks()
    go = threading.Barrier(calls + 1)
    texts = []
    def call():
        go.wait()
        texts.append(_kordune.extract_text(data))
    callers = [threading.Thread(target=call) for _ in range(calls)]
    for t in callers:
        t.start()
    known |= {t.native_id for t in callers}
    peak, done = [0], threading.Event()
    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], len(tasks() - known))
    sampler = threading.Thread(target=sample)
    sampler.start()
    known.add(sampler.native_id)
    go.wait()
    for t in callers:
        t.join()
    idle = len(tasks() - known)  # the workers kept for the next call
    done.set()
    sampler.join()
    print(len(texts), len(set(texts)), idle, peak[0])
    """
    finished, distinct, idle, workers = map(int, run_child(code, str(cpus), str(calls))[0].split())
    assert (finished, distinct) == (calls, 1)
    assert max(idle, workers) >= 1  # the pages went to workers
    if calls == 1:
        assert idle <= cpus and workers <= cpus
    else:
        assert workers <= 2 * cpus + calls
