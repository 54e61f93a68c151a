#!/usr/bin/python3
"""Driver of bench/probe_bench.sh: what the start-up question about the
caller's character set costs.

QLB starts on a pty with a DOOR32.SYS (stdio) until the first line of its
opening screen arrives, in three set-ups: charset given (-C cp437, no
question), a terminal that answers the cursor-position request at once, and
one that never answers. The figure is the median of RUNS starts; what the
question adds is the difference to the first.
"""
import os
import pty
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

qlb, runs = sys.argv[1], int(sys.argv[2])
FIRST_SCREEN = b"V E L L O M A R"
REQUEST = b"\x1b[6n"


def start_once(work, args, answer):
    """Seconds from fork to the opening screen's first line."""
    t0 = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execv(qlb, [qlb, "-D", "DOOR32.SYS"] + args)
    out = bytearray()
    answered = False
    try:
        while FIRST_SCREEN not in out:
            if not select.select([fd], [], [], 5.0)[0]:
                sys.exit("timed out waiting for the opening screen")
            out.extend(os.read(fd, 65536))
            if answer and not answered and REQUEST in out:
                os.write(fd, b"\x1b[1;2R")  # a UTF-8 terminal: U+00E9 is one column
                answered = True
        return time.monotonic() - t0
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(fd)


work = tempfile.mkdtemp(prefix="qlb_probe_")
try:
    with open(os.path.join(work, "DOOR32.SYS"), "w") as f:
        f.write("0\r\n-1\r\n38400\r\nBench BBS\r\n1\r\nProbe Caller\r\nprobe\r\n10\r\n60\r\n1\r\n1\r\n")
    medians = {}
    for name, args, answer in (("given", ["-C", "cp437"], False),
                               ("answering", [], True),
                               ("silent", [], False)):
        medians[name] = statistics.median(start_once(work, args, answer) for _ in range(runs)) * 1000
finally:
    shutil.rmtree(work, ignore_errors=True)

rows = [
    ("start-up to first screen, charset given (ms)", "-", "%.1f" % medians["given"]),
    ("charset probe added, answering terminal (ms)", "<= 50",
     "%.1f" % (medians["answering"] - medians["given"])),
    ("charset probe added, silent terminal (ms)", "<= 1000",
     "%.1f" % (medians["silent"] - medians["given"])),
]
missed = (medians["answering"] - medians["given"] > 50
          or medians["silent"] - medians["given"] > 1000)
width = max(len(r[0]) for r in rows)
print("%-*s  %-8s  %s" % (width, "figure", "target", "measured"))
for r in rows:
    print("%-*s  %-8s  %s" % (width, r[0], r[1], r[2]))
if missed:
    print("TARGET MISSED")
    sys.exit(1)
