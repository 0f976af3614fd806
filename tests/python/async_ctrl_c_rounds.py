"""Real Ctrl-C while an async page stream is read: one stream, read in rounds; in each round a
thread sends SIGINT to the process at a random moment, and the round ends with the
KeyboardInterrupt that asyncio raises. After the last round the rest is read without signals.
Every page must come exactly once, in order, and every round must end.

usage: async_ctrl_c_rounds.py run|runner ROUNDS [SEED]
  run     each round is asyncio.run(...)
  runner  one asyncio.Runner for all rounds, runner.run(...) each round
Prints one line per round, then "right ..." or "WRONG ...".
"""
import asyncio
import os
import random
import signal
import sys
import threading
import time

import _kordune

T = _kordune._testing
PAGE_DELAY = 0.0  # pages are ready at once: the signal lands in a hand-over


def main():
    mode, rounds = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    # asyncio installs its own SIGINT handler only over the default one.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    count = rounds * 500 + 200
    stream = T.scripted_page_stream([("page", i, PAGE_DELAY) for i in range(1, count + 1)],
                                    threads=2)
    got = []
    reading = threading.Event()

    async def read(limit=None):
        reading.set()
        async for page in stream:
            got.append(page.pageid)
            if limit and len(got) >= limit:
                return

    def interrupt(delay):
        reading.wait()
        time.sleep(delay)
        os.kill(os.getpid(), signal.SIGINT)

    runner = asyncio.Runner() if mode == "runner" else None
    for number in range(rounds):
        before = len(got)
        reading.clear()
        sender = threading.Thread(target=interrupt, args=(rng.uniform(0.0, 0.02),))
        sender.start()
        outcome = "ended"
        try:
            try:
                if runner:
                    runner.run(read())
                else:
                    asyncio.run(read())
            finally:
                sender.join()
        except KeyboardInterrupt:
            outcome = "KeyboardInterrupt"
        print(f"round {number}: {outcome} after {len(got) - before} pages", flush=True)
    if runner:
        runner.close()
    asyncio.run(read())
    right = got == list(range(1, count + 1))
    lost = sorted(set(range(1, count + 1)) - set(got))
    doubled = len(got) - len(set(got))
    gaps = sum(1 for a, b in zip([0] + got, got) if b != a + 1)
    print(f"{'right' if right else 'WRONG'}: {len(got)} pages of {count}, "
          f"{len(lost)} lost, {doubled} doubled, {gaps} places out of order", flush=True)


if __name__ == "__main__":
    main()
