"""A sequence that is neither a list nor a tuple, for the tests of argument conversion."""
import collections.abc


class Seq(collections.abc.Sequence):
    """The items given, through the Sequence protocol only."""

    def __init__(self, *items):
        self.items = items

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]
