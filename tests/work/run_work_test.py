#!/usr/bin/env python3
"""The proportion test: reading a file costs work and heap in proportion to the file's size.

Every shape of files (the modules *_shapes.py) is written at two sizes, n and 4n, and read by
the work driver (kordune_work_driver: opening, page count, info dictionaries, the text of every
page) under valgrind's callgrind, which counts every instruction of that work exactly, with the
driver's own count of the peak heap beside it. Every shape must hold both:

  instructions   I(4n) <= GROWTH * max(I(n), FLOOR)
  peak heap      heap <= HEAP_PER_BYTE * file size + HEAP_FIXED, at both sizes

A crash of the driver fails the test; an error of the document is a result like any other.
The counts are the same on every run: the files are read in a fixed order, in fixed groups, one
group per valgrind process, whatever the number of processes run at once (--only makes other
groups). Prints one line when every shape holds, else a table of the shapes that do not.

Before reading anything, the test checks that every name the reader's code spells out is either
a key of target_shapes.KEYS (which then has its shapes) or one it says needs none.

usage: run_work_test.py --driver PATH [--jobs N] [--only SUBSTRING,...] [--all] [--list]
                        [--write DIR]
"""
import argparse
import os
import shutil
import sys
import tempfile
from dataclasses import dataclass

import cost_shapes
import damage_shapes
import lookup_shapes
import pair_shapes
import recovery_shapes
import target_shapes
from callgrind_reads import read_groups

# Linear work grows 4x for 4x the size; 6x leaves room for what grows as n log n, and is far
# below the 16x of work that grows as the square of the size.
GROWTH = 6.0
# Reading the smallest document (one page of text in a standard font) costs 0.33 million
# instructions. A small file read for less than this floor counts as read for the floor: one that
# fails at once beside a large one that reads a page would otherwise pass for a growth.
FLOOR = 500_000
# Heap: the parsed values of a file's objects take up to about 25 times its bytes (many small
# objects, each a value and a dictionary), and any document needs less than 0.2 MiB besides.
HEAP_PER_BYTE = 32
HEAP_FIXED = 1 << 20

# Each group's shapes and n in bytes (for the pairs, the size of each of their two parts).
GROUPS = {"pairs": (pair_shapes.shapes(), 2048), "cost": (cost_shapes.SHAPES, 8192),
          "recovery": (recovery_shapes.SHAPES, 8192), "lookup": (lookup_shapes.SHAPES, 8192),
          "damage": (damage_shapes.SHAPES, 8192), "held": (damage_shapes.HELD_SHAPES, 262144),
          "targets": (target_shapes.shapes(), 16384)}
# The files are read by this many processes, a fixed share each: a file's count depends on the
# heap's state that the files read before it in its process left.
PROCESSES = 16


@dataclass
class Shape:
    name: str
    sizes: tuple  # bytes of the files at n and 4n
    names: tuple  # of the files at n and 4n
    reads: tuple = ()  # Read at n and 4n

    def growth(self):
        small, large = (read.instructions for read in self.reads)
        return None if small is None or large is None else large / max(small, FLOOR)

    def faults(self):
        found = []
        for scale, size, read in zip(("n", "4n"), self.sizes, self.reads):
            if read.result.startswith("CRASH"):
                found.append(f"crash at {scale}")
            elif read.instructions is None:
                found.append("no instruction count (a driver built without valgrind's headers?)")
            if read.heap > HEAP_PER_BYTE * size + HEAP_FIXED:
                found.append(f"heap {read.heap / size:.0f}x the file")
        growth = self.growth()
        if growth is not None and growth > GROWTH:
            found.append(f"growth {growth:.1f}x")
        return found


def write_shapes(wanted, folder):
    """Every wanted shape written at n and 4n into `folder`."""
    shapes = []
    for group, (makers, n) in GROUPS.items():
        for name, make in makers.items():
            full = f"{group}/{name}"
            if wanted and not any(w in full for w in wanted):
                continue
            names, sizes = [], []
            for scale in (1, 4):
                data = make(n * scale)
                names.append(f"{len(shapes):04d}-{scale}.pdf")
                sizes.append(len(data))
                with open(os.path.join(folder, names[-1]), "wb") as f:
                    f.write(data)
            shapes.append(Shape(full, tuple(sizes), tuple(names)))
    return shapes


def print_table(shapes):
    print(f"{'shape':40s} {'bytes n -> 4n':>15s} {'instructions n -> 4n':>29s} {'growth':>7s} "
          f"{'peak heap n -> 4n':>23s}  result at 4n / faults")
    for shape in shapes:
        small, large = shape.reads
        growth = shape.growth()
        faults = shape.faults()
        print(f"{shape.name:40s} {shape.sizes[0]:>6d} -> {shape.sizes[1]:>6d} "
              f"{small.instructions or 0:>13,} -> {large.instructions or 0:>13,} "
              + (f"{growth:6.1f}x" if growth is not None else "     - ")
              + f" {small.heap:>10,} -> {large.heap:>10,}  {large.result[:70]}"
              + (f" / {'; '.join(faults)}" if faults else ""))


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--driver", required=True, help="the kordune_work_driver executable")
    ap.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    ap.add_argument("--only", help="only shapes whose name holds one of these (comma-separated)")
    ap.add_argument("--all", action="store_true", help="print every shape's row")
    ap.add_argument("--list", action="store_true", help="name every shape and stop")
    ap.add_argument("--write", help="keep the files in DIR (shapes.txt names them)")
    args = ap.parse_args()
    if args.list:
        print("\n".join(f"{group}/{name}" for group, (makers, _) in GROUPS.items()
                        for name in makers))
        return 0
    # A key the code follows gets its shapes: every name the reader's code spells out is a key
    # of the table or said to need none.
    unlisted = target_shapes.unlisted_names()
    if unlisted:
        print("work test: names in the reader's code that target_shapes.py neither lists in KEYS "
              f"nor in NOT_FOLLOWED: {', '.join(unlisted)}", file=sys.stderr)
        return 1
    if shutil.which("valgrind") is None:
        print("work test: valgrind is not installed (scripts/setup.sh installs it)",
              file=sys.stderr)
        return 1
    wanted = args.only.split(",") if args.only else []
    with tempfile.TemporaryDirectory(prefix="kordune-work.") as folder:
        files = args.write or folder
        os.makedirs(files, exist_ok=True)
        shapes = write_shapes(wanted, files)
        if args.write:
            with open(os.path.join(files, "shapes.txt"), "w") as f:
                f.writelines(f"{name} {shape.name} {size}\n"
                             for shape in shapes for name, size in zip(shape.names, shape.sizes))
        groups = [[name for shape in shapes[k::PROCESSES] for name in shape.names]
                  for k in range(PROCESSES)]
        reads = read_groups(os.path.abspath(args.driver), [g for g in groups if g], files,
                            folder, max(1, args.jobs))
    for shape in shapes:
        shape.reads = tuple(reads[name] for name in shape.names)
    failing = [shape for shape in shapes if shape.faults()]
    if args.all or failing:
        print_table(shapes if args.all else failing)
    grown = [shape for shape in shapes if shape.growth() is not None]
    top = max(grown, key=Shape.growth, default=None)
    print(f"work test: {len(shapes)} shapes at n and 4n, {len(failing)} out of proportion"
          + (f"; largest growth {top.growth():.2f}x ({top.name})" if top else ""))
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())
