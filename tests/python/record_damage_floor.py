"""Records the floor of the damaged copies, or checks a build against it.

usage: record_damage_floor.py NAME=MODULE_DIR [NAME=MODULE_DIR ...]
           reads every copy with each build (the folder holding its _kordune module, each in a
           process of its own) and writes tests/data/damage_floor/floor.tsv
       record_damage_floor.py --check MODULE_DIR
           reads every copy with that build and prints the copies below the floor, grouped by
           their damages; exits 1 when there is one
Run it with the project's Python (the venv of scripts/setup.sh)."""
import collections
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def read_here():
    """In the child: one line per copy (id, fingerprint, pages, words, host words)."""
    import _kordune
    from damage_copies import copies
    from damage_floor import read_copies
    from damage_originals import originals

    print("module", _kordune.__file__, sep="\t")
    for original in originals():
        made = copies(original)
        readings = read_copies(_kordune.extract_text, original, made)
        for c in made:
            print(c.id, c.fingerprint(), *readings[c.id], sep="\t")


def read_with(module_dir):
    """{copy id: (fingerprint, Reading)} as the build in `module_dir` reads them."""
    from damage_floor import Reading

    module_dir = os.path.abspath(module_dir)
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([module_dir, HERE])}
    done = subprocess.run([sys.executable, os.path.abspath(__file__), "--read"], env=env,
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"reading with {module_dir} failed:\n{done.stderr[-3000:]}")
    lines = done.stdout.splitlines()
    module = lines[0].split("\t")[1]
    if os.path.dirname(os.path.abspath(module)) != module_dir:
        sys.exit(f"{module_dir}: the child imported {module} instead")
    out = {}
    for line in lines[1:]:
        copy, fingerprint, *numbers = line.split("\t")
        out[copy] = (fingerprint, Reading(*map(int, numbers)))
    return out


def labelled_copies():
    from damage_copies import copies
    from damage_originals import originals

    return [c for original in originals() for c in copies(original)]


def record(named_dirs):
    from damage_floor import FLOOR, Row, write_floor

    names = [n for n, _ in named_dirs]
    # Each build reads in its own process; two at a time is the machine's fair share.
    with ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(read_with, [d for _, d in named_dirs]))
    rows = []
    for c in labelled_copies():
        fingerprints = {r[c.id][0] for r in results}
        if fingerprints != {c.fingerprint()}:
            sys.exit(f"{c.id}: the children made other bytes than this process")
        rows.append(Row(c.id, c.fingerprint(), {n: r[c.id][1] for n, r in zip(names, results)}, c.labels()))
    write_floor(names, rows)
    print(f"wrote {len(rows)} copies read by {', '.join(names)} to {FLOOR}")


def check(module_dir):
    from damage_floor import load_exempt, load_floor, shortfalls, unneeded_exemptions

    _, rows = load_floor()
    exempt = load_exempt()
    made = labelled_copies()
    read = read_with(module_dir)
    drifted = [c.id for c in made if rows.get(c.id) is None or rows[c.id].fingerprint != read[c.id][0]]
    if drifted:
        sys.exit(f"{len(drifted)} copies are not the recorded bytes (first {drifted[0]}): record the floor again")
    readings = {c: r for c, (_, r) in read.items()}
    kinds = {c.id: c.kinds() for c in made}
    failing = shortfalls(readings, rows, exempt, {c.id: c.labels(sites=True) for c in made})
    groups = collections.defaultdict(list)
    for f in failing:
        groups[" + ".join(sorted(set(kinds[f.id])))].append(f)
    for key, members in sorted(groups.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        print(f"{len(members):4d}  {key}")
        for f in members:
            print("        " + f.describe())
    single = collections.Counter(k for f in failing for k in set(kinds[f.id]))
    print("\ncopies below the floor by damage kind:")
    for kind, n in sorted(single.items(), key=lambda kv: (-kv[1], kv[0])):
        print(f"{n:6d}  {kind}")
    for copy in unneeded_exemptions(readings, rows, exempt):
        print(f"exemption no longer needed: {copy}")
    print(f"\n{len(failing)} of {len(made)} copies read below the floor with {module_dir}")
    return 1 if failing else 0


def main(argv):
    sys.path.insert(0, HERE)
    if argv == ["--read"]:
        read_here()
        return 0
    if len(argv) == 2 and argv[0] == "--check":
        return check(argv[1])
    if argv and all("=" in a for a in argv):
        record([tuple(a.split("=", 1)) for a in argv])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
