#!/usr/bin/env python3
"""Runs our command (A) and a reference command (B) interleaved, A B A B ...,
and compares the CPU time (user + system, of the whole process and every
thread it ran) each one took, pair by pair. Wall time is shown but not
compared: on a shared machine it mostly measures the neighbours.

Prints each pair's ratio A / B, then the median ratio with its spread (lowest
and highest pair, and the median absolute deviation). One warm-up pair runs
first and is not counted (it fills the page cache for both).

    pairs.py NAME PAIRS -- A-COMMAND... -- B-COMMAND...
"""
import resource
import statistics
import subprocess
import sys
import time


def cpu_of(cmd):
    # Runs one child at a time, so the growth of the children's usage is
    # exactly this child's.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    code, err = proc.returncode, proc.stderr
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if code != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit(f"{' '.join(cmd)} failed with {code}")
    return cpu, wall


def main(argv):
    if len(argv) < 6 or argv[3] != "--" or "--" not in argv[4:]:
        raise SystemExit(__doc__)
    name, pairs = argv[1], int(argv[2])
    rest = argv[4:]
    split = rest.index("--")
    ours, theirs = rest[:split], rest[split + 1:]
    cpu_of(ours)
    cpu_of(theirs)
    ratios, a_cpu, b_cpu = [], [], []
    for i in range(pairs):
        a, a_wall = cpu_of(ours)
        b, b_wall = cpu_of(theirs)
        a_cpu.append(a)
        b_cpu.append(b)
        ratios.append(a / b)
        print(f"  {name} pair {i + 1}: ours {a:.3f} s CPU ({a_wall:.3f} s wall), "
              f"reference {b:.3f} s CPU ({b_wall:.3f} s wall), ratio {a / b:.3f}")
    med = statistics.median(ratios)
    mad = statistics.median(abs(r - med) for r in ratios)
    print(f"{name}: CPU ratio ours/reference median {med:.3f} "
          f"(lowest {min(ratios):.3f}, highest {max(ratios):.3f}, median abs deviation {mad:.3f}; "
          f"{pairs} pairs; median CPU ours {statistics.median(a_cpu):.3f} s, "
          f"reference {statistics.median(b_cpu):.3f} s)")


if __name__ == "__main__":
    main(sys.argv)
