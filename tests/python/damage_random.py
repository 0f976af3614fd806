"""Choices for the damage generator that give the same result with every Python version: only
Random.random and Random.randrange (both fixed since Python 3.2) and the order of lists."""
import hashlib
import random


def rng_for(name, index):
    """The generator of copy `index` of the original `name`."""
    seed = int.from_bytes(hashlib.sha256(f"{name}/{index}".encode()).digest()[:8], "big")
    return random.Random(seed)


def pick(rng, items):
    return items[rng.randrange(len(items))]


def chance(rng, p):
    return rng.random() < p


def site_near(rng, positions, site, following=3):
    """A position to strike. Damage comes in clusters: when an earlier damage
    struck at `site`, two times in three one of the `following` positions at or after it; else any."""
    if not positions:
        return None
    if site is not None and chance(rng, 2 / 3):
        after = [p for p in positions if p >= site][:following]
        if after:
            return pick(rng, after)
    return pick(rng, positions)
