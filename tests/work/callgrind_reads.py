"""Files read by the work driver under valgrind's callgrind: the instructions of each file's
work, counted exactly, and the driver's own figures for it.

The driver runs in the files' folder, given their names alone, with an empty environment: the
size of its arguments and environment would otherwise move its heap's state."""
import concurrent.futures
import os
import shutil
import subprocess
from dataclasses import dataclass


@dataclass
class Read:
    instructions: int | None  # None when the driver crashed before its count was dumped
    heap: int  # peak heap bytes of the work
    result: str  # "ok", the document's error, or "CRASH ..."


def parse_dumps(path):
    """{file: instructions} from the driver's callgrind dumps, each named after its file."""
    counts, current = {}, None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("desc: Trigger: Client Request: "):
                current = line.split(": ", 3)[3].strip()
            elif line.startswith("totals: ") and current is not None:
                counts[current] = int(line.split()[1])
                current = None
    return counts


def read_in_one_process(driver, names, folder, dump_prefix):
    """{name: Read} of the files `names` of `folder`, read in this order by one driver process;
    after a crash, the files after the one that crashed are read by a new process."""
    reads, pending, run = {}, list(names), 0
    while pending:
        dump = f"{dump_prefix}.{run}"
        proc = subprocess.run(
            [shutil.which("valgrind"), "--tool=callgrind", f"--callgrind-out-file={dump}",
             "--combine-dumps=yes", "--dump-line=no", driver, *pending],
            cwd=folder, env={}, capture_output=True, text=True, check=False)
        counts = parse_dumps(dump) if os.path.exists(dump) else {}
        for line in proc.stdout.splitlines():
            heap, _pages, _text_bytes, name, result = line.split(" ", 4)
            reads[name] = Read(counts.get(name), int(heap), result)
        rest = [name for name in pending if name not in reads]
        if not rest:
            if proc.returncode != 0:
                raise RuntimeError(f"the work driver failed (exit {proc.returncode}) after its "
                                   f"last file: {proc.stderr[-2000:]}")
            break
        lines = proc.stderr.strip().splitlines()
        why = next((line for line in lines if "Process terminating" in line), " ".join(lines[-1:]))
        reads[rest[0]] = Read(None, 0, f"CRASH (exit {proc.returncode}) {why.split('== ')[-1]}")
        pending, run = rest[1:], run + 1
    return reads


def read_groups(driver, groups, folder, dump_folder, jobs):
    """{name: Read} of every file of `groups` (lists of names of files in `folder`), one process
    per group, `jobs` processes at a time. A file's count depends only on its group, never on
    `jobs`."""
    reads = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        tasks = [pool.submit(read_in_one_process, driver, group, folder,
                             os.path.join(dump_folder, f"callgrind.{index}"))
                 for index, group in enumerate(groups)]
        for task in tasks:
            reads.update(task.result())
    return reads
