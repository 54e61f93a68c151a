#!/usr/bin/python3
"""Driver of bench/echo_bench.sh: how long a typed key takes to come back
from QLB, against the same key through a plain relay (`cat` on a pty in raw
mode), both on the same machine in the same run, taken in turns so that load
from elsewhere falls on both alike.

QLB waits at the first prompt of Enter A Review (a typed line); each of its
keys is taken back with BS so the line never fills. A caller on a CP437
terminal types "1", one on a UTF-8 terminal "é" (two bytes each way), and the
relay gets the same bytes.

With --one-cpu the driver, the door and the relay all run on one CPU, so
no key's wake-up crosses to another (idle) CPU: what is left is the door's
own cost per key. On a virtual machine waking an idle CPU is dear, and the
more memory a program touches per key the more it costs; the figure without
the option is the one the target is about.

Usage: echo_bench.py QLB KEYS [--one-cpu]"""
import os
import pty
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time
import tty

qlb, keys = os.path.abspath(sys.argv[1]), int(sys.argv[2])
one_cpu = "--one-cpu" in sys.argv[3:]
if one_cpu:
    # The children inherit it.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
work = tempfile.mkdtemp(prefix="qlb_echo_")
with open(os.path.join(work, "DOOR32.SYS"), "w") as f:
    f.write("2\r\n-1\r\n38400\r\nBench BBS\r\n1\r\nEcho Caller\r\necho\r\n10\r\n60\r\n1\r\n1\r\n")


class Pty:
    def __init__(self, argv, cwd, raw=False):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            if raw:
                tty.setraw(0)
            os.execv(argv[0], argv)
        self.out = bytearray()

    def read_until(self, marker, since, seconds=20.0):
        end = time.monotonic() + seconds
        while marker not in self.out[since:]:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                sys.exit("timed out waiting for %r" % marker)
            self.out.extend(os.read(self.fd, 65536))

    def drain(self, seconds):
        while select.select([self.fd], [], [], seconds)[0]:
            self.out.extend(os.read(self.fd, 65536))

    def echo_ms(self, key):
        """Time from writing `key` to reading it back."""
        mark = len(self.out)
        start = time.perf_counter()
        os.write(self.fd, key)
        self.read_until(key, mark)
        return (time.perf_counter() - start) * 1000

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except OSError:
            pass


def door(charset):
    d = Pty([qlb, "-D", "DOOR32.SYS", "-C", charset], work)
    d.read_until(b"minutes remaining)", 0)
    d.drain(0.5)
    mark = len(d.out)
    os.write(d.fd, b"3")
    d.read_until(b"(MM-DD-YYYY)", mark)
    d.drain(0.5)
    return d


def door_key(d, key):
    ms = d.echo_ms(key)
    mark = len(d.out)
    os.write(d.fd, b"\x7f")
    d.read_until(b"\b \b", mark)
    return ms


E_ACUTE = "\u00e9".encode("utf-8")
runs = {"door cp437 '1'": [], "relay '1'": [], "door utf8 'é'": [], "relay 'é'": []}
started = []
try:
    d437 = door("cp437")
    started.append(d437)
    du8 = door("utf8")
    started.append(du8)
    relay = Pty(["/bin/cat"], work, raw=True)
    started.append(relay)
    time.sleep(0.2)
    for _ in range(keys):
        runs["door cp437 '1'"].append(door_key(d437, b"1"))
        time.sleep(0.005)
        runs["relay '1'"].append(relay.echo_ms(b"1"))
        time.sleep(0.005)
        runs["door utf8 'é'"].append(door_key(du8, E_ACUTE))
        time.sleep(0.005)
        runs["relay 'é'"].append(relay.echo_ms(E_ACUTE))
        time.sleep(0.005)
finally:
    for p in started:
        p.stop()
    shutil.rmtree(work, ignore_errors=True)

med = {name: statistics.median(v) for name, v in runs.items()}
ratio_437 = med["door cp437 '1'"] / med["relay '1'"]
ratio_u8 = med["door utf8 'é'"] / med["relay 'é'"]
rows = [("echo, door, CP437 caller typing '1' (ms)", "-", "%.3f" % med["door cp437 '1'"]),
        ("echo, raw-mode cat relay, '1' (ms)", "-", "%.3f" % med["relay '1'"]),
        ("echo ratio door / relay, CP437", "<= 1.10", "%.2f" % ratio_437),
        ("echo, door, UTF-8 caller typing 'é' (ms)", "-", "%.3f" % med["door utf8 'é'"]),
        ("echo, raw-mode cat relay, 'é' (ms)", "-", "%.3f" % med["relay 'é'"]),
        ("echo ratio door / relay, UTF-8", "<= 1.10", "%.2f" % ratio_u8)]
print("medians of %d keys each, taken in turns%s" % (keys, ", all on one CPU" if one_cpu else ""))
width = max(len(r[0]) for r in rows)
print("%-*s  %-9s  %s" % (width, "figure", "target", "measured"))
for name, target, measured in rows:
    print("%-*s  %-9s  %s" % (width, name, target, measured))
if ratio_437 > 1.10 or ratio_u8 > 1.10:
    print("TARGET MISSED: the door's echo is more than 1.1 times the relay's")
    sys.exit(1)
