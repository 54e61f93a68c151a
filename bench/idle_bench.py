#!/usr/bin/python3
"""Driver of bench/idle_bench.sh: what silent callers cost.

Four doors sit at the main menu at once, each with a caller who types
nothing: on a pseudo-terminal (a stdio door) and on an inherited socket
(DOOR32.SYS comm type 2), each for a CP437 and for a UTF-8 terminal (-C).
For IDLE_SECONDS their CPU time (schedstat) and wake-ups (context switches
from status), summed over the threads in /proc/PID/task, are counted.
Meanwhile a fifth door, on a clock running SPEED times fast (libfaketime), is
left silent until the watchdog lets its caller go: its bells and good-bye are
timed against the watchdog's steps (180, 210, 240, 270 and 300 s of silence on its clock).
Then write(2) calls per main-menu drawing (strace) and peak resident memory
of the pty doors.

Usage: idle_bench.py QLB IDLE_SECONDS"""
import glob
import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

qlb, idle_seconds = os.path.abspath(sys.argv[1]), float(sys.argv[2])
SPEED = 6  # 300 s of the watchdog in 50 s
FAKETIME_LIB = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + [""])[0]
MENU_END = b"minutes remaining)"
WATCHDOG = [(180, "bell"), (210, "bell"), (240, "bell"), (270, "bell"), (300, "good-bye")]


def drop_file(d, comm, handle):
    with open(os.path.join(d, "DOOR32.SYS"), "w") as f:
        f.write("%d\r\n%d\r\n38400\r\nBench BBS\r\n1\r\nIdle Caller\r\nidle\r\n10\r\n60\r\n1\r\n1\r\n"
                % (comm, handle))


class Door:
    def __init__(self, name, charset, on_socket=False, env=None):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix="qlb_idle_")
        self.out = bytearray()
        argv = [qlb, "-D", "DOOR32.SYS", "-C", charset]
        if on_socket:
            self.peer, door_end = socket.socketpair()
            drop_file(self.dir, 2, door_end.fileno())
            self.proc = subprocess.Popen(argv, cwd=self.dir, pass_fds=[door_end.fileno()],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            door_end.close()
            self.pid, self.fd = self.proc.pid, self.peer.fileno()
        else:
            drop_file(self.dir, 2, -1)
            self.pid, self.fd = pty.fork()
            if self.pid == 0:
                os.chdir(self.dir)
                if env:
                    os.execve(qlb, argv, dict(os.environ, **env))
                os.execv(qlb, argv)

    def take(self):
        data = os.read(self.fd, 65536)
        if not data:
            raise EOFError(self.name)
        self.out.extend(data)

    def read_until(self, marker, since, seconds=20.0):
        end = time.monotonic() + seconds
        while marker not in self.out[since:]:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                sys.exit("%s: timed out waiting for %r" % (self.name, marker))
            self.take()

    def thread_field(self, task, field):
        with open("%s/status" % task) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise KeyError(field)

    def proc_field(self, field):
        return self.thread_field("/proc/%d" % self.pid, field)

    def counters(self):
        """CPU time and context switches of all the door's threads."""
        cpu = voluntary = involuntary = 0
        for task in glob.glob("/proc/%d/task/*" % self.pid):
            with open("%s/schedstat" % task) as f:
                cpu += int(f.read().split()[0])
            voluntary += self.thread_field(task, "voluntary_ctxt_switches")
            involuntary += self.thread_field(task, "nonvoluntary_ctxt_switches")
        return (cpu, voluntary, involuntary, time.monotonic())

    def stop(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


def idle_rows(door, before, after):
    cpu = after[0] - before[0]
    switches = after[1] - before[1] + after[2] - before[2]
    secs = after[3] - before[3]
    return [("%s: idle CPU per minute" % door.name, "<= 6 ms (0.01 %)",
             "%.3f ms (%.4f %%)" % (cpu / 1e6 * 60 / secs, cpu / (secs * 1e9) * 100)),
            ("%s: idle wake-ups per second" % door.name, "<= 0.1",
             "%.3f (%d voluntary, %d involuntary in %.0f s)"
             % (switches / secs, after[1] - before[1], after[2] - before[2], secs))]


def writes_per_menu(door):
    """write(2) calls per main-menu drawing: choice (6) redraws it at once."""
    trace = os.path.join(door.dir, "strace.out")
    st = subprocess.Popen(["strace", "-e", "trace=write", "-e", "signal=none", "-o", trace,
                           "-p", str(door.pid)], stderr=subprocess.PIPE)
    st.stderr.readline()  # "Process N attached"
    drawings = 2
    for _ in range(drawings):
        mark = len(door.out)
        os.write(door.fd, b"6")
        door.read_until(MENU_END, mark)
        time.sleep(0.3)
        while select.select([door.fd], [], [], 0)[0]:
            door.take()
    st.send_signal(signal.SIGINT)
    st.wait()
    with open(trace) as f:
        writes = sum(1 for line in f if line.startswith("write("))
    return "%.1f" % (writes / drawings)


results = []
doors = []
try:
    doors = [Door("pty CP437", "cp437"), Door("pty UTF-8", "utf8"),
             Door("socket CP437", "cp437", on_socket=True),
             Door("socket UTF-8", "utf8", on_socket=True)]
    watchdog = Door("watchdog", "cp437", env={"LD_PRELOAD": FAKETIME_LIB,
                                              "FAKETIME": "+0 x%d" % SPEED})
    for d in doors + [watchdog]:
        d.read_until(MENU_END, 0)
    time.sleep(1.0)
    for d in doors + [watchdog]:
        while select.select([d.fd], [], [], 0)[0]:
            d.take()

    # A key the menu does not take still counts as activity: the watchdog
    # door's silence starts when it is sent.
    mark = len(watchdog.out)
    os.write(watchdog.fd, b"x")
    silence_from = time.monotonic()
    steps = []
    before = {d.name: d.counters() for d in doors}
    end = time.monotonic() + idle_seconds
    watching = True
    while time.monotonic() < end:
        left = max(0.0, end - time.monotonic())
        if not watching or not select.select([watchdog.fd], [], [], left)[0]:
            time.sleep(left if not watching else 0)
            continue
        bells = watchdog.out[mark:].count(b"\x07")
        try:
            watchdog.take()
        except (EOFError, OSError):
            watching = False  # it has let its caller go
            continue
        at = (time.monotonic() - silence_from) * SPEED
        steps += [(at, "bell")] * (watchdog.out[mark:].count(b"\x07") - bells)
        if b"Good-bye" in watchdog.out[mark:] and not any(w == "good-bye" for _, w in steps):
            steps.append((at, "good-bye"))
    after = {d.name: d.counters() for d in doors}
    for d in doors:
        results += idle_rows(d, before[d.name], after[d.name])

    if [w for _, w in steps] == [w for _, w in WATCHDOG]:
        late = [at - due for (at, _), (due, _) in zip(steps, WATCHDOG)]
        worst = max(late, key=abs)
        results.append(("watchdog steps (bells, good-bye), furthest from their time",
                        "within 1 s", "%+.2f s (%s)" % (worst, ", ".join("%+.2f" % x for x in late))))
    else:
        results.append(("watchdog steps (bells, good-bye), furthest from their time",
                        "within 1 s", "MISSED: got %s" % steps))

    for d in doors[:2]:
        results.append(("%s: write(2) per main-menu drawing" % d.name, "1", writes_per_menu(d)))
        results.append(("%s: peak resident memory" % d.name, "< 4 MiB",
                        "%.2f MiB" % (d.proc_field("VmHWM") / 1024)))
finally:
    for d in doors + ([watchdog] if "watchdog" in dir() else []):
        d.stop()

width = max(len(r[0]) for r in results)
print("%-*s  %-18s  %s" % (width, "figure", "target", "measured"))
for name, target, measured in results:
    print("%-*s  %-18s  %s" % (width, name, target, measured))
