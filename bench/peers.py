#!/usr/bin/env python3
"""Runs our player (the first command) and its peers (the others) on the same
clip, interleaved round by round (A B C, A B C, ...), one whole process at a
time, and compares their CPU time per second of the clip (start-up and ending
included; wall time is shown but not compared: start-up waits and a loaded
machine stretch it) and their peak resident memory.

For each run: the process's CPU (user + system, all its threads and those of
the processes it started and waited for, from wait4: a shell that starts four
players and waits counts all four), its wall time from start to exit, its
peak resident set (ru_maxrss: of the largest process), and the CPU of every
thread by name ("main" for a process's main thread), sampled from
/proc/PID/task/*/comm and stat of the process and its descendants every 0.2 s
while it runs (a thread's last 0.2 s before it ends, and threads that live
shorter than that, fall into "unsampled"). A line the program writes on its
standard error that begins with "live view" (our player's count of the
pictures it decoded and showed) is printed with the run. One warm-up round
first, not counted. Prints every run, then per peer the median of the
per-round ratios ours/peer with the lowest and highest, and per program the
median CPU-s per s of each thread name (numbered names such as llvmpipe-3
count apart).

    peers.py ROUNDS CLIP-SECONDS -- NAME COMMAND... -- NAME COMMAND... [-- NAME COMMAND...]
"""
import collections
import os
import re
import statistics
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def descendants(pid):
    """pid and the processes it started, and theirs, alive now."""
    parent = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parent[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    found, todo = [pid], [pid]
    while todo:
        p = todo.pop()
        kids = [c for c, pp in parent.items() if pp == p]
        found += kids
        todo += kids
    return found


def threads_of(pid):
    """{(pid, tid): (name, cpu seconds)} of the threads alive now."""
    out = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        # The main thread carries the program's name, as unnamed threads do.
        out[(pid, tid)] = ("main" if tid == str(pid) else name, (int(fields[11]) + int(fields[12])) / TICK)
    return out


def run(cmd):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seen = {}  # (pid, tid): (name, CPU seconds) at the last sample
    err = []
    # stderr is read by a thread of its own so that a talkative child never blocks.
    import threading
    reader = threading.Thread(target=lambda: err.append(proc.stderr.read()), daemon=True)
    reader.start()
    names = collections.defaultdict(float)
    while True:
        # A pooled thread takes the name of the work it runs and gives it up
        # after: the CPU between two samples counts for the name it had at
        # the first of them.
        for pid in descendants(proc.pid):
            for key, (name, seconds) in threads_of(pid).items():
                was_name, was = seen.get(key, (name, 0.0))
                names[was_name] += seconds - was
                seen[key] = (name, seconds)
        try:
            _, status, usage = os.wait4(proc.pid, os.WNOHANG)
        except ChildProcessError:
            raise SystemExit("lost the child")
        if _ == proc.pid:
            break
        time.sleep(0.2)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    reader.join()
    if proc.returncode != 0:
        sys.stderr.write(b"".join(err).decode(errors="replace"))
        raise SystemExit(f"{' '.join(cmd)} failed with {proc.returncode}")
    cpu = usage.ru_utime + usage.ru_stime
    names["unsampled"] = max(0.0, cpu - sum(names.values()))
    said = [line for line in b"".join(err).decode(errors="replace").splitlines() if line.startswith("live view")]
    return cpu, wall, usage.ru_maxrss / 1024.0, dict(names), said


def main(argv):
    if len(argv) < 5 or argv[3] != "--":
        raise SystemExit(__doc__)
    rounds, clip = int(argv[1]), float(argv[2])
    programs, cur = [], None
    for a in argv[4:]:
        if a == "--":
            cur = None
            continue
        if cur is None:
            cur = (a, [])
            programs.append(cur)
        else:
            cur[1].append(a)
    if len(programs) < 2 or any(not cmd for _, cmd in programs):
        raise SystemExit(__doc__)
    for _, cmd in programs:
        run(cmd)
    results = {name: [] for name, _ in programs}
    for r in range(rounds):
        for name, cmd in programs:
            cpu, wall, rss, names, said = run(cmd)
            results[name].append((cpu / clip, rss, {n: s / clip for n, s in names.items()}, cpu, wall))
            print(f"  round {r + 1} {name}: {cpu:.2f} s CPU ({wall:.2f} s wall) = {cpu / clip:.3f} CPU-s/s, "
                  f"peak RSS {rss:.1f} MiB; load average {os.getloadavg()[0]:.1f}"
                  + "".join(f"; {line}" for line in said), flush=True)
    ours = programs[0][0]
    print(f"median over the rounds (lowest-highest), CPU-s per second of the {clip:g} s clip:")
    for name, _ in programs:
        rate = [x[0] for x in results[name]]
        rss = [x[1] for x in results[name]]
        print(f"  {name}: {statistics.median(rate):.3f} CPU-s/s ({min(rate):.3f}-{max(rate):.3f}), "
              f"peak RSS {statistics.median(rss):.1f} MiB ({min(rss):.1f}-{max(rss):.1f})")
    for name, _ in programs[1:]:
        ratios = [a[0] / b[0] for a, b in zip(results[ours], results[name])]
        rss = [a[1] / b[1] for a, b in zip(results[ours], results[name])]
        med = statistics.median(ratios)
        mad = statistics.median(abs(x - med) for x in ratios)
        print(f"{ours} vs {name}: CPU ratio median {med:.3f} (lowest {min(ratios):.3f}, highest {max(ratios):.3f}, "
              f"median abs deviation {mad:.3f}; {rounds} pairs), peak RSS ratio median {statistics.median(rss):.3f}")
    for name, _ in programs:
        print(f"threads of {name}, CPU-s/s (median over the rounds):")
        per = collections.defaultdict(list)
        for x in results[name]:
            for n, v in x[2].items():
                per[n].append(v)
        # A name missing from a round counts as 0 there.
        rows = sorted(((statistics.median(v + [0.0] * (rounds - len(v))), n) for n, v in per.items()), reverse=True)
        groups = collections.defaultdict(float)
        for v, n in rows:
            groups[re.sub(r"[-:]?\d+$", "-N", n)] += v
        print("  " + ", ".join(f"{n} {v:.3f}" for v, n in rows if v >= 0.0005))
        print("  by kind: " + ", ".join(f"{n} {v:.3f}" for n, v in sorted(groups.items(), key=lambda kv: -kv[1])))


if __name__ == "__main__":
    main(sys.argv)
