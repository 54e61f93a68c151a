#!/usr/bin/python3
"""A caller who floods the line while the door asks the terminal for its
character set, instead of answering: the door keeps only a little of it, so
its peak resident memory stays within a fixed bound, and it goes on to its
main menu.

The real QLB on a pseudo-terminal (a stdio door, charset auto), flooded with
"x" (a key no screen takes) for FLOOD_SECONDS from its start; the door's
output is read all the while. Its peak resident memory (VmHWM) must stay at
or below LIMIT_KIB. A sanitizer build's memory is the sanitizer's: there the
flood runs and the door must survive it, but the bound is not checked.

Usage: probe_flood_test.py --qlb PATH [--sort PATH] [--sanitized]
Exit status 0 when every check held.
"""
import argparse
import errno
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

FLOOD_SECONDS = 3.0
LIMIT_KIB = 16 * 1024


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for %d" % pid)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qlb", required=True)
    ap.add_argument("--sort")
    ap.add_argument("--sanitized", action="store_true")
    args = ap.parse_args()
    qlb = os.path.abspath(args.qlb)

    d = pk.make_data_dir(bulletin=False)
    drop = pk.write_drop_file(d, "node1", "Flo Od")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(d)
        os.execv(qlb, [qlb, "-D", drop])
    os.set_blocking(fd, False)
    out = bytearray()
    sent = 0
    chunk = b"x" * 65536
    failures = []
    try:
        started = time.monotonic()
        while time.monotonic() - started < FLOOD_SECONDS:
            r, w, _ = select.select([fd], [fd], [], 0.05)
            if r:
                try:
                    out.extend(os.read(fd, 65536))
                except OSError as e:
                    if e.errno != errno.EAGAIN:
                        raise
            if w:
                try:
                    sent += os.write(fd, chunk)
                except OSError as e:
                    if e.errno != errno.EAGAIN:
                        raise
        peak = vm_hwm_kib(pid)
        # The door works through what is queued, then shows its main menu.
        deadline = time.monotonic() + 60
        while b"minutes remaining)" not in out and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.2)[0]:
                out.extend(os.read(fd, 65536))
        peak = max(peak, vm_hwm_kib(pid))
        if b"minutes remaining)" not in out:
            failures.append("no main menu after the flood")
        if args.sanitized:
            print("peak resident memory %d KiB (sanitizer build: bound of %d KiB not checked)"
                  % (peak, LIMIT_KIB))
        elif peak > LIMIT_KIB:
            failures.append("peak resident memory %d KiB, bound %d KiB" % (peak, LIMIT_KIB))
        print("flooded %.1f MB in %.0f s during the probe; peak resident memory %d KiB"
              % (sent / 1e6, FLOOD_SECONDS, peak))
        with open(os.path.join(d, "QLB.LOG"), "rb") as f:
            if b"charset cp437 (no answer from the terminal)" not in f.read():
                failures.append("QLB.LOG does not note the unanswered probe")
    finally:
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except OSError:
            pass
        os.close(fd)
        shutil.rmtree(d, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
