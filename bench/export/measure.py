#!/usr/bin/env python3
"""Runs one command as a whole process and prints, on one line:

  wall-seconds cpu-seconds peak-rss-KB peak-pss-KB processes

cpu-seconds is user + system time of the command and every process it
started (cpu / wall is the number of cores it kept busy); peak-rss-KB the
largest resident set of any one of its processes; peak-pss-KB the largest
sum, sampled every 50 ms, of the proportional set sizes of all its processes
at once (memory that forked workers share is counted once); processes the
most that ran at once. The command's output goes to /dev/null.

  measure.py COMMAND [ARG...]
"""

import os
import subprocess
import sys
import threading
import time


def tree(root):
    """The process and its descendants, through /proc/PID/task/TID/children."""
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/children") as f:
                    todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return found


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    start = time.monotonic()
    proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
    peak = {"pss": 0, "procs": 1}
    done = threading.Event()

    # Memory is sampled beside the wait, so that the wall time is the
    # process's own and not rounded up to the next sample.
    def sample():
        while not done.is_set():
            pids = tree(proc.pid)
            peak["procs"] = max(peak["procs"], len(pids))
            peak["pss"] = max(peak["pss"], sum(pss_kb(p) for p in pids))
            done.wait(0.05)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    done.set()
    sampler.join()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"measure.py: {sys.argv[1]} failed")
    print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss} {peak['pss']} {peak['procs']}")


main()
