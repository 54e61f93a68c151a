#!/usr/bin/python3
"""Driver of bench/idle_bench.sh: QLB on a pty with a DOOR32.SYS (stdio),
for a caller whose terminal is CHARSET (cp437 or utf8, given with -C)."""
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

qlb, idle_seconds = sys.argv[1], float(sys.argv[2])
charset = sys.argv[3] if len(sys.argv) > 3 else "cp437"
# The echoed key: an accented letter for a UTF-8 caller, who types and sees
# it in two bytes.
typed = "\u00e9".encode("utf-8") if charset == "utf8" else b"1"
work = tempfile.mkdtemp(prefix="qlb_idle_")
with open(os.path.join(work, "DOOR32.SYS"), "w") as f:
    f.write("2\r\n-1\r\n38400\r\nBench BBS\r\n1\r\nIdle Caller\r\nidle\r\n10\r\n60\r\n1\r\n1\r\n")

pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    os.execv(qlb, [qlb, "-D", "DOOR32.SYS", "-C", charset])

out = bytearray()


def read_until(marker, since, seconds=20.0):
    """Reads the door's output until `marker` appears after offset `since`."""
    end = time.monotonic() + seconds
    while marker not in out[since:]:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            sys.exit("timed out waiting for %r" % marker)
        out.extend(os.read(fd, 65536))


def drain(seconds):
    end = time.monotonic() + seconds
    while select.select([fd], [], [], max(0.0, end - time.monotonic()))[0]:
        out.extend(os.read(fd, 65536))
        if time.monotonic() >= end:
            break


def proc(field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def cpu_ns():
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


MENU_END = b"minutes remaining)"
results = []
try:
    read_until(MENU_END, 0)
    drain(1.0)

    # Idle at the main menu.
    cpu0, vol0, inv0, t0 = cpu_ns(), proc("voluntary_ctxt_switches"), \
        proc("nonvoluntary_ctxt_switches"), time.monotonic()
    time.sleep(idle_seconds)
    cpu1, vol1, inv1, t1 = cpu_ns(), proc("voluntary_ctxt_switches"), \
        proc("nonvoluntary_ctxt_switches"), time.monotonic()
    secs = t1 - t0
    cpu_percent = (cpu1 - cpu0) / (secs * 1e9) * 100
    results.append(("idle CPU per minute", "<= 6 ms (0.01 %)",
                    "%.3f ms (%.4f %%)" % ((cpu1 - cpu0) / 1e6 * 60 / secs, cpu_percent)))
    results.append(("idle wake-ups per second", "<= 4",
                    "%.2f (%d voluntary, %d involuntary in %.0f s)"
                    % ((vol1 - vol0 + inv1 - inv0) / secs, vol1 - vol0, inv1 - inv0, secs)))

    # write(2) calls per main-menu drawing: choice (6) redraws the menu at once.
    trace = os.path.join(work, "strace.out")
    st = subprocess.Popen(["strace", "-e", "trace=write", "-e", "signal=none", "-o", trace,
                           "-p", str(pid)], stderr=subprocess.PIPE)
    st.stderr.readline()  # "Process N attached"
    drawings = 2
    for _ in range(drawings):
        mark = len(out)
        os.write(fd, b"6")
        read_until(MENU_END, mark)
        drain(0.3)
    st.send_signal(signal.SIGINT)
    st.wait()
    with open(trace) as f:
        writes = sum(1 for line in f if line.startswith("write(1,"))
    results.append(("write(2) per main-menu drawing", "1", "%.1f" % (writes / drawings)))

    # Echo latency: choice (3) asks for a typed line; type a key, time its
    # echo, take it back with BS.
    mark = len(out)
    os.write(fd, b"3")
    read_until(b"(MM-DD-YYYY)", mark)
    drain(0.5)
    latencies = []
    for _ in range(50):
        mark = len(out)
        start = time.perf_counter()
        os.write(fd, typed)
        read_until(typed, mark)
        latencies.append((time.perf_counter() - start) * 1000)
        mark = len(out)
        os.write(fd, b"\x7f")
        read_until(b"\b \b", mark)
        time.sleep(0.02)
    results.append(("echo latency, median of 50", "< 0.3 ms",
                    "%.3f ms (max %.3f ms)" % (statistics.median(latencies), max(latencies))))

    results.append(("peak resident memory", "< 4 MiB", "%.2f MiB" % (proc("VmHWM") / 1024)))
finally:
    try:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
    except OSError:
        pass
    shutil.rmtree(work, ignore_errors=True)

width = max(len(r[0]) for r in results)
print("%-*s  %-18s  %s" % (width, "figure", "target", "measured"))
for name, target, measured in results:
    print("%-*s  %-18s  %s" % (width, name, target, measured))
