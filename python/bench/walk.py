"""Times a Python walk of a file that touches every value (its typed value,
and for bit strings their integer), beside `vantaro --json -o /dev/null` of
the same file, and reports seconds, values per second and peak resident
memory of each (the program's by GNU time, /usr/bin/time).
    usage: PYTHONPATH=build/python python3 python/bench/walk.py VANTARO FILE [REPEATS]"""

import os
import resource
import subprocess
import sys
import time

import vantaro


def walk(path):
    records = values = 0
    with vantaro.open(path) as r:
        for rec in r:
            records += 1
            for f in rec.fields:
                for sf in f.values:
                    sf.value
                    sf.int
                    values += 1
    return records, values


def main():
    prog, path = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    mb = os.path.getsize(path) / 1e6
    base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    best = None
    for _ in range(repeats):
        t = time.perf_counter()
        records, values = walk(path)
        t = time.perf_counter() - t
        best = t if best is None else min(best, t)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    jbest, jpeak = None, 0.0
    for _ in range(repeats):
        t = time.perf_counter()
        # The program's own peak by GNU time (a child's high-water mark
        # from the kernel would include the pages of the interpreter that
        # forked it).
        r = subprocess.run(["/usr/bin/time", "-f", "%M", prog, "-q", "--json", "-o", "/dev/null", path],
                           capture_output=True, text=True, check=True)
        t = time.perf_counter() - t
        jbest = t if jbest is None else min(jbest, t)
        jpeak = max(jpeak, int(r.stderr.split()[-1]) / 1024)
    print("file %s: %.1f MB, %d records, %d values" % (os.path.basename(path), mb, records, values))
    print("%-28s %8s %8s %14s %8s" % ("", "seconds", "MB/s", "values/s", "peak MB"))
    print("%-28s %8.2f %8.1f %14.0f %8.1f" % ("python walk (every value)", best, mb / best, values / best, peak))
    print("%-28s %8.2f %8.1f %14.0f %8.1f" % ("vantaro --json -o /dev/null", jbest, mb / jbest, values / jbest, jpeak))
    print("python / json: %.2f; the interpreter with the module imported, before the walk: %.1f MB"
          % (best / jbest, base))


if __name__ == "__main__":
    main()
