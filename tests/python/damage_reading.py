"""Damaged copies read by builds of the module: each build in processes of its own (a process
holds one _kordune), one process per build and original, `jobs` of them at a time.

    python3 damage_reading.py NAME [NAME...] [--indices START:STOP]
runs in such a process: it prints the module's path, then one line per copy of each source
NAME (damage_sources.py: an original, or a damage family's copies of one; id, fingerprint,
pages, host words per page)."""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def _read_here(names, indices):
    import _kordune
    from damage_floor import read_copies
    from damage_sources import made, sources

    print("module", _kordune.__file__, sep="\t")
    for source in sources():
        if source.name in names:
            copies = made(source, indices)
            readings = read_copies(_kordune.extract_text, source, copies)
            for c in copies:
                r = readings[c.id]
                print(c.id, c.fingerprint(), r.pages, ",".join(map(str, r.host)), sep="\t")


def _one(module_dir, name, indices):
    """{copy id: (fingerprint, Reading)} of one source's copies as the build reads them."""
    from damage_floor import Reading

    env = {**os.environ, "PYTHONPATH": os.pathsep.join([module_dir, HERE, os.path.join(HERE, "stubs")])}
    command = [sys.executable, os.path.join(HERE, "damage_reading.py"), name]
    if indices is not None:
        command += ["--indices", f"{indices.start}:{indices.stop}"]
    done = subprocess.run(command, env=env, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"reading {name} with {module_dir} failed:\n{done.stderr[-3000:]}")
    lines = done.stdout.splitlines()
    module = lines[0].split("\t")[1]
    if os.path.dirname(os.path.abspath(module)) != module_dir:
        raise RuntimeError(f"{module_dir}: the child imported {module} instead")
    out = {}
    for line in lines[1:]:
        copy, fingerprint, pages, host = line.split("\t")
        out[copy] = (fingerprint, Reading(int(pages), tuple(int(x) for x in host.split(",") if x)))
    return out


def read_with(module_dirs, names, indices=None, jobs=2):
    """{module dir: {copy id: (fingerprint, Reading)}} for the copies of the sources `names`
    (those the floor records, or those of the range `indices`)."""
    dirs = [os.path.abspath(d) for d in module_dirs]
    tasks = [(d, n) for d in dirs for n in names]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda t: _one(t[0], t[1], indices), tasks))
    out = {d: {} for d in dirs}
    for (d, _), result in zip(tasks, results):
        out[d].update(result)
    return out


def main(argv):
    sys.path.insert(0, HERE)
    indices = None
    if "--indices" in argv:
        i = argv.index("--indices")
        start, stop = argv[i + 1].split(":")
        indices = range(int(start), int(stop))
        argv = argv[:i] + argv[i + 2:]
    _read_here(set(argv), indices)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
