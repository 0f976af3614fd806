"""Where the blocking calls run their engine work: the main thread, the only one that runs signal
handlers, hands it to one thread kept for that purpose and answers signals while it waits; any
other thread runs it itself. A failing work ends its run as a successful one does, and a child
forked during a run neither waits for a work it does not have nor loses the kept thread."""
import threading

import pytest

import _kordune as K
from child_process import run_child

T = K._testing


def on_other_thread(function):
    result = []
    thread = threading.Thread(target=lambda: result.append(function()))
    thread.start()
    thread.join()
    return result[0]


def test_main_thread_hands_its_work_to_one_kept_thread():
    runs = [T.interruptible_work() for _ in range(3)]
    workers = {worker for worker, _, _ in runs}
    assert len(workers) == 1
    assert all(worker != caller for worker, caller, _ in runs)


def test_other_threads_run_their_work_themselves():
    for _ in range(2):
        worker, caller, stopped = on_other_thread(T.interruptible_work)
        assert (worker, stopped) == (caller, False)


@pytest.mark.parametrize("where", ["main thread", "other thread"])
def test_a_failing_work_raises_after_its_end_action(where):
    def failing():
        before = T.interruptible_runs_ended()
        with pytest.raises(RuntimeError, match="the work failed"):
            T.interruptible_work(fail=True)
        return T.interruptible_runs_ended() - before

    assert (failing() if where == "main thread" else on_other_thread(failing)) == 1
    # The kept thread is free again for the next run.
    worker, caller, _ = T.interruptible_work()
    assert worker != caller


def test_forked_children_run_their_calls():
    # A child forked by another thread while the main thread waits for a long work runs its
    # own calls on a kept thread of its own; a child forked by a signal handler of the waiting
    # main thread gets an error for the work it does not have, instead of waiting for ever.
    lines = run_child("""
        import os, signal, threading, time
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf
        T = K._testing
        signal.alarm(60)
        PARENT = os.getpid()
        DATA = text_pdf(numbered_pages(2))
        TEXT = K.extract_text(DATA)

        def child_checks():
            worker, caller, _ = T.interruptible_work()
            return worker != caller and K.extract_text(DATA) == TEXT

        def fork_from_thread():
            time.sleep(0.2)
            pid = os.fork()
            if pid == 0:
                os._exit(0 if child_checks() else 1)
            statuses.append(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))

        statuses = []
        forker = threading.Thread(target=fork_from_thread)
        forker.start()
        print(T.interruptible_work(seconds=1.0)[2])
        forker.join()
        print(statuses)

        def fork_in_handler(signum, frame):
            pid = os.fork()
            if pid == 0:
                return
            statuses.append(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))

        signal.signal(signal.SIGUSR1, fork_in_handler)
        threading.Timer(0.2, lambda: signal.pthread_kill(threading.main_thread().ident,
                                                         signal.SIGUSR1)).start()
        try:
            T.interruptible_work(seconds=1.0)
            outcome = "returned"
        except RuntimeError as error:
            outcome = str(error)
        if os.getpid() != PARENT:
            os._exit(0 if outcome.endswith("by fork()") and child_checks() else 1)
        print(outcome, statuses)
    """, timeout=120)
    assert lines == ["False", "[0]", "returned [0, 0]"]
