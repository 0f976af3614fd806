"""Records the floor of the damaged copies, or checks a build against it.

usage: record_damage_floor.py [--jobs N] NAME=MODULE_DIR [NAME=MODULE_DIR ...]
           reads every copy with each build (the folder holding its _kordune module; processes of
           their own, N at a time, 2 by default) and writes tests/data/damage_floor/floor.tsv
       record_damage_floor.py [--jobs N] --check MODULE_DIR
           reads every copy with that build and prints the copies below the floor, grouped by the
           shape of their damage and by damage kind; exits 1 when there is one
Run it with the project's Python (the venv of scripts/setup.sh)."""
import collections
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def _jobs(argv):
    if "--jobs" in argv:
        i = argv.index("--jobs")
        return int(argv[i + 1]), argv[:i] + argv[i + 2:]
    return 2, argv


def _made():
    from damage_sources import made, sources

    return [c for source in sources() for c in made(source)]


def _names():
    from damage_sources import sources

    return [s.name for s in sources()]


def record(named_dirs, jobs):
    from damage_floor import FLOOR, Row, load_floor, write_floor
    from damage_reading import read_with

    # A copy recorded before keeps its bytes: the floor grows by new copies, never by other ones.
    recorded = load_floor()[1] if FLOOR.exists() else {}
    changed = [c.id for c in _made() if c.id in recorded and recorded[c.id].fingerprint != c.fingerprint()]
    if changed:
        sys.exit(f"{len(changed)} recorded copies would change their bytes (first {changed[0]})")
    results = read_with([d for _, d in named_dirs], _names(), jobs=jobs)
    names = [n for n, _ in named_dirs]
    by_name = {n: results[os.path.abspath(d)] for n, d in named_dirs}
    rows = []
    for c in _made():
        if {by_name[n][c.id][0] for n in names} != {c.fingerprint()}:
            sys.exit(f"{c.id}: the children made other bytes than this process")
        rows.append(Row(c.id, c.fingerprint(), {n: by_name[n][c.id][1] for n in names}, c.labels()))
    write_floor(names, rows)
    print(f"wrote {len(rows)} copies read by {', '.join(names)} to {FLOOR}")


def check(module_dir, jobs):
    from damage_floor import exemption_faults, load_exempt, load_floor, shortfalls, unneeded_exemptions
    from damage_groups import group_of
    from damage_reading import read_with

    _, rows = load_floor()
    exempt = load_exempt()
    made = _made()
    read = read_with([module_dir], _names(), jobs=jobs)[os.path.abspath(module_dir)]
    drifted = [c.id for c in made if rows.get(c.id) is None or rows[c.id].fingerprint != read[c.id][0]]
    if drifted:
        sys.exit(f"{len(drifted)} copies are not the recorded bytes (first {drifted[0]}): record the floor again")
    readings = {c: r for c, (_, r) in read.items()}
    failing = shortfalls(readings, rows, exempt, {c.id: c.labels(sites=True) for c in made})
    by_id = {c.id: c for c in made}
    groups = collections.defaultdict(list)
    for f in failing:
        groups[group_of(by_id[f.id])].append(f)
    for key, members in sorted(groups.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        print(f"{len(members):5d}  {key}")
        for f in members:
            print("         " + f.describe())
    single = collections.Counter(k for f in failing for k in set(by_id[f.id].kinds()))
    print("\ncopies below the floor by damage kind:")
    for kind, n in sorted(single.items(), key=lambda kv: (-kv[1], kv[0])):
        print(f"{n:6d}  {kind}")
    print("\ncopies below the floor by shape:")
    for key, members in sorted(groups.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        print(f"{len(members):6d}  {key}")
    for copy, why in sorted(exemption_faults(rows, exempt).items()):
        print(f"not an exemption: {copy}: {why}")
    for copy in unneeded_exemptions(readings, rows, exempt):
        print(f"exemption no longer needed: {copy}")
    print(f"\n{len(failing)} of {len(made)} copies read below the floor with {module_dir}")
    return 1 if failing else 0


def main(argv):
    sys.path.insert(0, HERE)
    jobs, argv = _jobs(argv)
    if len(argv) == 2 and argv[0] == "--check":
        return check(argv[1], jobs)
    if argv and all("=" in a for a in argv):
        record([tuple(a.split("=", 1)) for a in argv], jobs)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
