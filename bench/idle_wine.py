#!/usr/bin/python3
"""What an idle caller costs QLB.EXE under wine: the door started by the
Windows stage's launcher (a Windows BBS in miniature) on an inherited socket,
left at the main menu with a caller who types nothing. Reports, for
IDLE_SECONDS, the context switches of every thread of the wine process that
runs QLB.EXE and its CPU time; then, for IDLE_SECONDS more under strace, its
wake-ups: each time the door's wait returns, it talks to the wine server in a
burst of calls, each of which blocks on the server's answer and counts as a
context switch, so the bursts (calls apart by less than half a second) are
counted.

Usage: idle_wine.py LAUNCHER.EXE QLB.EXE [IDLE_SECONDS]
Target: at most 0.1 wake-ups a second (a silent caller's door sleeps until a
key, a hang-up or its deadline).
"""
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def door_pid(data_dir):
    """The Linux process that runs QLB.EXE (wine names it by its .exe)."""
    for stat in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            cmd = open(stat, "rb").read().split(b"\0")
        except OSError:
            continue
        if cmd and cmd[0].upper().endswith(b"QLB.EXE"):
            return int(stat.split("/")[2])
    return None


def counters(pid):
    """(wake-ups, CPU seconds) summed over the process's threads."""
    wakes, cpu = 0, 0.0
    for task in glob.glob("/proc/%d/task/*" % pid):
        try:
            with open(task + "/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        wakes += int(line.split()[1])
            with open(task + "/schedstat") as f:
                cpu += int(f.read().split()[0]) / 1e9
        except OSError:
            pass
    return wakes, cpu


def wake_bursts(pid, seconds):
    """The times (s) the door woke in `seconds` under strace: bursts of calls
    apart by less than half a second; the call it was asleep in when strace
    came, which returns at the first wake, starts none."""
    out = tempfile.mktemp(prefix="qlb_idle_wine_trace_")
    trace = subprocess.Popen(["strace", "-f", "-tt", "-o", out, "-p", str(pid)],
                             stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    trace.terminate()
    trace.wait()
    stamps = []
    with open(out) as f:
        for line in f:
            m = re.match(r"\d+\s+(\d+):(\d+):(\d+\.\d+) ", line)
            if m and "resumed>" not in line and "detached" not in line:
                stamps.append(int(m.group(1)) * 3600 + int(m.group(2)) * 60 + float(m.group(3)))
    os.unlink(out)
    bursts = []
    for t in stamps[1:]:  # the first: the wait it sleeps in
        if not bursts or t - bursts[-1][-1] > 0.5:
            bursts.append([t])
        else:
            bursts[-1].append(t)
    return bursts


def main():
    launcher, qlb = sys.argv[1], sys.argv[2]
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    d = tempfile.mkdtemp(prefix="qlb_idle_wine_")
    with open(os.path.join(d, "QLB.CFG"), "w") as f:
        f.write("bbs_name = Stand-in\nsysop_name = Bob Jones\ntelnet = no\ncharset = cp437\n")
    bbs = subprocess.Popen(["wine", launcher, wine_path(d), wine_path(os.path.join(d, "DOOR32.SYS")),
                            wine_path(qlb), "-D", "DOOR32.SYS"],
                           stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        port = int(re.match(r"port (\d+)", bbs.stdout.readline()).group(1))
        caller = socket.create_connection(("127.0.0.1", port), timeout=30)
        if bbs.stdout.readline().strip() != "started":
            raise SystemExit("the launcher could not start the door")
        seen, end = b"", time.time() + 60
        while b"Press Choice" not in seen and time.time() < end:
            seen += caller.recv(65536)
        if b"Press Choice" not in seen:
            raise SystemExit("no main menu: %r" % seen[-300:])
        pid = door_pid(d)
        if pid is None:
            raise SystemExit("no process runs QLB.EXE")
        time.sleep(2)  # the menu drawn, the door asleep
        threads = len(glob.glob("/proc/%d/task/*" % pid))
        w0, c0 = counters(pid)
        time.sleep(idle)
        w1, c1 = counters(pid)
        bursts = wake_bursts(pid, idle)
        print("QLB.EXE under wine, socket, idle at the main menu (%d threads):" % threads)
        print("  context switches per second: %.3f (%d in %.0f s)" % ((w1 - w0) / idle, w1 - w0, idle))
        print("  CPU: %.1f ms in %.0f s" % ((c1 - c0) * 1000, idle))
        print("  wake-ups per second: %.3f (%d in %.0f s, strace)" % (len(bursts) / idle, len(bursts),
                                                                    idle))
        caller.close()
        bbs.communicate(timeout=30)
    finally:
        if bbs.poll() is None:
            bbs.kill()
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
