"""A child forked after the parent used an asynchronous page stream inherits none of the async
run time's threads or work: its own streams start what they need and deliver their pages, with
os.fork and with a multiprocessing pool of the "fork" start method. A child forked after the
exit hook stopped the parent's calls makes its own. A child forked on one of the run time's
threads ends with it."""
import pytest

from child_process import run_child


def test_forked_child_streams_pages_after_the_parent_used_a_stream():
    # A child that waits for a page that never comes is ended by its alarm (status -14).
    lines = run_child("""
        import asyncio, multiprocessing, os, signal
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf

        DATA = text_pdf(numbered_pages(3))

        async def count():
            return len([page async for page in K.extract_pages_async(DATA)])

        def work(_):
            signal.alarm(20)
            return asyncio.run(count())

        def closed_early():
            async def first_then_close():
                stream = K.extract_pages_async(DATA)
                await stream.__anext__()
                await stream.aclose()
            asyncio.run(first_then_close())

        print(work(0))
        closed_early()
        pid = os.fork()
        if pid == 0:
            threads_before = K._testing.async_runtime_threads()
            pages = work(0)
            os._exit(0 if (threads_before, pages) == (0, 3) else 1)
        print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
        with multiprocessing.get_context("fork").Pool(2) as pool:
            print(pool.map_async(work, [0, 1]).get(timeout=30))
    """, timeout=120)
    assert lines == ["3", "0", "[3, 3]"]


def test_child_forked_by_an_exit_handler_streams_pages():
    # The module's exit hook closes the async run time; a child forked by an exit handler that
    # runs after it is a process of its own, whose streams still deliver their pages.
    lines = run_child("""
        import asyncio, atexit, os, signal

        async def count():
            return len([page async for page in K.extract_pages_async(DATA)])

        def fork_at_exit():
            pid = os.fork()
            if pid == 0:
                signal.alarm(20)
                os._exit(0 if asyncio.run(count()) == 3 else 1)
            print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))

        atexit.register(fork_at_exit)
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf

        DATA = text_pdf(numbered_pages(3))
        print(asyncio.run(count()))
    """, timeout=120)
    assert lines == ["3", "0"]


def test_a_stream_inherited_by_a_forked_child_refuses_to_be_read_there():
    # The stream's threads stayed in the parent: the child is told so at once, whatever its
    # queue holds, and never waits for a page (its alarm would end it with status -14).
    lines = run_child("""
        import asyncio, os, signal, time
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf

        T = K._testing
        stream = T.scripted_page_stream([("page", i, 0.01) for i in range(1, 41)])

        async def two():
            made = stream.__anext__()
            return [(await stream.__anext__()).pageid for _ in range(2)], made
        read, made_before = asyncio.run(two())
        while T.async_stream_queued(stream) < 3:
            time.sleep(0.01)
        pid = os.fork()
        if pid == 0:
            signal.alarm(20)

            async def in_child():
                outcomes = []
                for attempt in (lambda: stream.__anext__(), lambda: made_before):
                    try:
                        await attempt()
                        outcomes.append("a page")
                    except RuntimeError as error:
                        outcomes.append(str(error))
                await stream.aclose()
                own = [p.pageid async for p in K.extract_pages_async(text_pdf(numbered_pages(2)))]
                return outcomes, own
            outcomes, own = asyncio.run(in_child())
            right = all("belongs to the process that made it" in o for o in outcomes)
            del stream, made_before
            os._exit(0 if right and own == [1, 2] else 1)
        print(read, os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))

        async def rest():
            return [p.pageid async for p in stream]
        print(asyncio.run(rest()) == list(range(3, 41)))
    """, timeout=120)
    assert lines == ["[1, 2] 0", "True"]


def test_a_task_awaiting_the_parents_stream_in_a_forked_child_is_told_so():
    # Forked from inside a running loop while a task waits for a slow page: the child goes on
    # running that loop, and the task's await raises instead of waiting for good.
    lines = run_child("""
        import asyncio, os, signal
        import _kordune as K

        async def main():
            stream = K._testing.scripted_page_stream([("page", 1, 0.5), ("page", 2)])
            waiting = asyncio.ensure_future(stream.__anext__())
            await asyncio.sleep(0.05)
            pid = os.fork()
            if pid == 0:
                signal.alarm(20)
                try:
                    await waiting
                    os._exit(1)
                except RuntimeError as error:
                    os._exit(0 if "belongs to the process that made it" in str(error) else 2)
            page = await waiting
            print(page.pageid, os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
            print([p.pageid async for p in stream])
        asyncio.run(main())
    """, timeout=120)
    assert lines == ["1 0", "[2]"]


# Each call the exit hook stops in the process that exits, made again in a child forked after
# the hook ran: the child is a process of its own, whose calls are allowed.
CALLS_IN_CHILD = {
    "extract_text": "K.extract_text(DATA).count(chr(12))",
    "extract_pages": "len(list(K.extract_pages(DATA)))",
    "process_pages": "len(list(K.process_pages(K.PDFDocument(DATA))))",
    "extract_pages_async": "asyncio.run(count())",
    "extract_tables_stream_from_document":
        "len(list(K.extract_tables_stream_from_document(K.PDFDocument(DATA), [GEOMETRY] * 3)))",
}


@pytest.mark.parametrize("forker", ["daemon thread", "main thread"])
@pytest.mark.parametrize("call", sorted(CALLS_IN_CHILD))
def test_a_child_forked_after_the_exit_hook_may_call(call, forker):
    lines = run_child(f"""
        import asyncio, atexit, os, signal, threading
        import _kordune as K
        from extract_fixtures import numbered_pages, text_pdf
        from table_fixtures import letter_geometry

        DATA, GEOMETRY = text_pdf(numbered_pages(3)), letter_geometry()
        CALL = {CALLS_IN_CHILD[call]!r}

        async def count():
            return len([page async for page in K.extract_pages_async(DATA)])

        K.extract_text(DATA)
        atexit._run_exitfuncs()  # as at exit: the calls of other threads are stopped from here

        def fork_and_call():
            pid = os.fork()
            if pid == 0:
                signal.alarm(20)
                try:
                    result = repr(eval(CALL))
                except BaseException as error:
                    result = type(error).__name__ + ": " + str(error)
                os.write(1, (result + "\\n").encode())
                os._exit(0)
            print(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]), flush=True)

        if {forker!r} == "daemon thread":
            thread = threading.Thread(target=fork_and_call, daemon=True)
            thread.start()
            thread.join()
        else:
            fork_and_call()
    """, timeout=120)
    assert lines == ["3", "0"]


def test_a_child_forked_by_code_that_a_stream_thread_ran_ends_with_it():
    # A garbage collector's callback runs on the thread that collects, here one of those that
    # wake the loop for a page, and forks there: the child is that thread alone. It finishes what
    # it was doing and ends, as the child of a Python thread does, rather than wait for work
    # that nobody will give it (its alarm would end it with status -14).
    lines = run_child("""
        import asyncio, gc, os, signal, threading
        import _kordune as K

        children, forked = [], []

        def fork_off_the_loop(phase, info):
            if phase != "start" or forked or threading.current_thread() is main:
                return
            forked.append(True)
            pid = os.fork()
            if pid == 0:
                signal.signal(signal.SIGALRM, signal.SIG_DFL)
                signal.alarm(10)
                os.write(1, b"child\\n")
                return
            children.append(pid)

        async def read():
            # Each page comes after the await started waiting: a stream thread wakes the loop.
            stream = K._testing.scripted_page_stream([("page", i, 0.01) for i in range(1, 41)])
            return [page.pageid async for page in stream]

        main = threading.main_thread()
        gc.callbacks.append(fork_off_the_loop)
        gc.set_threshold(1)
        pages = asyncio.run(read())
        gc.set_threshold(700)
        gc.callbacks.remove(fork_off_the_loop)
        statuses = [os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in children]
        print(pages == list(range(1, 41)), statuses)
    """, timeout=120)
    assert lines == ["child", "True [0]"]
