"""Items that send a signal to their own process while a call reads them, made by C code alone.

The interpreter runs a Python signal handler between two steps of Python code. Items made by
Python code (a `__getitem__` written in Python) would give it that chance inside the call under
test; these give it none: the sequence's `__getitem__`, and the number slots of the probes, are
built-in callables drawing from one iterator. Its items are `item` BEFORE times, then, while the
next is made, SIGUSR1 goes to the process group (os.killpg runs no handler itself, unlike
os.kill), then `item` AFTER times. How many of those last items were never read shows where the
call stopped.

Only for a child process that is alone in its process group (start_new_session)."""
import collections.abc
import functools
import itertools
import operator
import os
import signal
import sys

BEFORE = 10
AFTER = 100_000


class Feed:
    def __init__(self, item=1, before=BEFORE):
        self._before = before
        self._group = iter([os.getpgid(0)])
        self._rest = itertools.repeat(item, AFTER)
        sender = filter(None, map(os.killpg, self._group, [signal.SIGUSR1]))
        self._items = itertools.chain(itertools.repeat(item, before), sender, self._rest)
        self._marker = iter([1])

    def sent(self):
        return operator.length_hint(self._group) == 0

    def left(self):
        """The items after the signal that were never read."""
        return operator.length_hint(self._rest)

    def sequence(self, head=(), length=sys.maxsize):
        """A collections.abc.Sequence that claims `length` items: those of `head`, then the
        feed's items, then IndexError."""
        end = map(operator.getitem, [()], [0])  # raises IndexError when reached
        items = itertools.chain(head, self._items, end)
        cls = type("FedSequence", (collections.abc.Sequence,), {
            "__len__": lambda self: length,
            "__getitem__": staticmethod(functools.partial(next, items)),
        })
        return cls()

    def probe(self):
        """An object whose __index__ and __float__ give the next of the feed's items (numbers)."""
        return _number(self._items)

    def marker(self):
        """A number that notes whether it was ever read (marker_read)."""
        return _number(self._marker)

    def marker_read(self):
        return operator.length_hint(self._marker) == 0

    def dict(self, key=str):
        """A dict whose values each read one of the feed's items when converted to a number (as
        many as the feed has), under the keys key(0), key(1), ..."""
        value = self.probe()
        return {key(i): value for i in range(self._before + AFTER)}


def _number(items):
    """An object whose __index__ and __float__ give the next of `items` (numbers)."""
    cls = type("FedNumber", (), {
        "__index__": staticmethod(functools.partial(next, map(int, items))),
        "__float__": staticmethod(functools.partial(next, map(float, items))),
    })
    return cls()


def padded(first, last):
    """A dict of `first`, then AFTER entries that a call takes no note of, then `last`: (key,
    value) pairs."""
    fillers = {f"unused{i}": 0 for i in range(AFTER)}
    return {first[0]: first[1], **fillers, last[0]: last[1]}
