#!/usr/bin/env python3
"""Runs our command (A) and a reference command (B) interleaved, A B A B ...,
and compares the CPU time (user + system, of the whole process and every
thread it ran) each one took, pair by pair. Wall time is shown but not
compared: on a shared machine it mostly measures the neighbours.

With --printed, a command's figure is the CPU time it reports for the part
of its run it measures itself, on its standard output or error: a line
"... <x> s CPU" (our tools), or ffmpeg's -benchmark line "bench: utime=<u>s
stime=<s>s" (its processing loop: after the program's start and the opening
of its input and output).

Given two more commands, a baseline for each side (A0 for A, B0 for B; "-"
for none), each side's figure is its command's minus its baseline's, the
commands run one after the other in each pair (A A0 B B0): what a command
shares with its baseline (the reading of its input, say) drops out of the
comparison.

Prints each pair's ratio A / B (or (A - A0) / (B - B0)), then the median
ratio with its spread (lowest and highest pair, and the median absolute
deviation) and the median figure of every command. One warm-up pair runs
first and is not counted (it fills the page cache for all).

    pairs.py NAME PAIRS [--printed] -- A-COMMAND... -- B-COMMAND... [-- A0-COMMAND... -- B0-COMMAND...]
"""
import os
import re
import resource
import statistics
import subprocess
import sys
import time


def printed_cpu(text):
    """The CPU seconds a program reported for its own work, or None."""
    m = re.search(r"bench: utime=([0-9.]+)s stime=([0-9.]+)s", text)
    if m:
        return float(m.group(1)) + float(m.group(2))
    m = re.search(r"([0-9.]+) s CPU", text)
    return float(m.group(1)) if m else None


def cpu_of(cmd, printed):
    """(CPU seconds, wall seconds) of one run: the whole process's, or with
    printed the part the program measured itself."""
    if cmd == ["-"]:
        return 0.0, 0.0
    # Runs one child at a time, so the growth of the children's usage is
    # exactly this child's.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    code, err = proc.returncode, proc.stderr
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if code != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit(f"{' '.join(cmd)} failed with {code}")
    if printed:
        cpu = printed_cpu(proc.stdout.decode(errors="replace") + "\n" + err.decode(errors="replace"))
        if cpu is None:
            raise SystemExit(f"{' '.join(cmd)} printed no CPU time of its own")
    return cpu, wall


def main(argv):
    printed = len(argv) > 3 and argv[3] == "--printed"
    if printed:
        argv = argv[:3] + argv[4:]
    if len(argv) < 6 or argv[3] != "--" or "--" not in argv[4:]:
        raise SystemExit(__doc__)
    name, pairs = argv[1], int(argv[2])
    commands, cur = [], None
    for a in argv[4:]:
        if a == "--":
            cur = None
            continue
        if cur is None:
            cur = []
            commands.append(cur)
        cur.append(a)
    if len(commands) not in (2, 4):
        raise SystemExit(__doc__)
    # Run order within a pair: A, its baseline, B, its baseline.
    order = [0, 2, 1, 3] if len(commands) == 4 else [0, 1]
    for i in order:
        cpu_of(commands[i], printed)
    ratios, cpus = [], [[] for _ in commands]
    for p in range(pairs):
        got = {}
        for i in order:
            got[i] = cpu_of(commands[i], printed)
            cpus[i].append(got[i][0])
        if len(commands) == 4:
            a, b = got[0][0] - got[2][0], got[1][0] - got[3][0]
            shown = (f"ours {got[0][0]:.3f} - {got[2][0]:.3f} = {a:.3f} s CPU, "
                     f"reference {got[1][0]:.3f} - {got[3][0]:.3f} = {b:.3f} s CPU")
        else:
            a, b = got[0][0], got[1][0]
            shown = (f"ours {a:.3f} s CPU ({got[0][1]:.3f} s wall), reference {b:.3f} s CPU ({got[1][1]:.3f} s wall)")
        ratio = a / b if b > 0 else float("inf")
        ratios.append(ratio)
        print(f"  {name} pair {p + 1}: {shown}, ratio {ratio:.3f}; load average {os.getloadavg()[0]:.1f}",
              flush=True)
    med = statistics.median(ratios)
    mad = statistics.median(abs(r - med) for r in ratios)
    medians = [statistics.median(c) for c in cpus]
    if len(commands) == 4:
        spent = (f"median CPU ours {medians[0]:.3f} s with baseline {medians[2]:.3f} s, "
                 f"reference {medians[1]:.3f} s with baseline {medians[3]:.3f} s")
    else:
        spent = f"median CPU ours {medians[0]:.3f} s, reference {medians[1]:.3f} s"
    print(f"{name}: CPU ratio ours/reference median {med:.3f} "
          f"(lowest {min(ratios):.3f}, highest {max(ratios):.3f}, median abs deviation {mad:.3f}; "
          f"{pairs} pairs; {spent})")


if __name__ == "__main__":
    main(sys.argv)
