"""QLB-NET between three boards with Debian's binkd, on 127.0.0.1 only.

A (1:1/1) and B (1:1/2) are linked through a hub H (1:1/100). Each board has
its own data directory, mail folders and binkd daemon; sessions carry a
password, so files land in the secure inbound. A review entered on A by a
door session reaches B after QLB-NET on A, a poll, QLB-NET on H, a poll,
QLB-NET on B; the writer's delete on A removes it on H and B; B's own delete
of another review stays on B, and a resend of the bundle does not bring it
back; a bundle sent twice, a delete that overtakes its review, a corrupt and
a hostile bundle change nothing; QLB-SORT runs on every board between the
rounds. Every wait is bounded; the daemons are children of the test, ended
with it however it ends.

Exit status 77 (skipped) when binkd is not installed.

  net_proof_test.py --qlb build/QLB --sort build/QLB-SORT --net build/QLB-NET
"""
import argparse
import ctypes
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
DEADLINE = time.time() + 300
STEP_TIMEOUT = 60

BOARDS = {  # name: (address, links)
    "A": ("1:1/1", ["1:1/100"]),
    "H": ("1:1/100", ["1:1/1", "1:1/2"]),
    "B": ("1:1/2", ["1:1/100"]),
}
PASSWORDS = {frozenset("AH"): "pw-a-h", frozenset("BH"): "pw-b-h"}


def end_with_parent():
    """In the child before binkd starts: SIGTERM when this test ends, however
    it ends (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("ok:", what)


def remaining():
    left = DEADLINE - time.time()
    if left <= 0:
        raise AssertionError("the proof ran out of time")
    return min(left, STEP_TIMEOUT)


def free_ports(n):
    """Ports nobody listens on now, on 127.0.0.1."""
    socks = []
    for _ in range(n):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        socks.append(s)
    ports = [s.getsockname()[1] for s in socks]
    for s in socks:
        s.close()
    return ports


class Board:
    def __init__(self, root, name, port):
        self.name = name
        self.address, self.links = BOARDS[name]
        self.root = os.path.join(root, name)
        self.data = os.path.join(self.root, "data")
        self.inbound = os.path.join(self.root, "in")
        self.outbound = os.path.join(self.root, "out")
        for d in (self.data, self.inbound, self.outbound, os.path.join(self.root, "in-insecure")):
            os.makedirs(d)
        self.port = port
        self.cfg = os.path.join(self.root, "binkd.cfg")
        self.pid_file = os.path.join(self.root, "binkd.pid")
        self.daemon = None
        self.log = os.path.join(self.root, "binkd.log")
        pk.write_config(self.data)
        with open(os.path.join(self.data, "QLB.CFG"), "a") as f:
            f.write("net_address = %s\nnet_links = %s\nnet_outbound = %s\nnet_inbound = %s\n"
                    % (self.address, ", ".join(self.links), self.outbound, self.inbound))
        pk.write_drop_file(self.data, "node1", "Bob Writer")

    def write_binkd_cfg(self, boards):
        lines = [
            "domain fidonet %s 1" % self.outbound,
            "address %s@fidonet" % self.address,
            'sysname "Board %s"' % self.name,
            'sysop "Sysop %s"' % self.name,
            'location "Loopback"',
            "nodeinfo 115200,TCP,BINKP",
            "iport %d" % self.port,
            "bindaddr 127.0.0.1",
            "inbound %s" % self.inbound,
            "inbound-nonsecure %s" % os.path.join(self.root, "in-insecure"),
            "log %s" % self.log,
            "pid-file %s" % self.pid_file,
        ]
        for other in boards.values():
            if other.address in self.links:
                pw = PASSWORDS[frozenset(self.name + other.name)]
                lines.append("node %s@fidonet 127.0.0.1:%d %s" % (other.address, other.port, pw))
        with open(self.cfg, "w") as f:
            f.write("\n".join(lines) + "\n")

    def start_daemon(self):
        """binkd as a server in the foreground, a child of this test that the
        kernel ends with it (even when the test itself is killed)."""
        self.daemon = subprocess.Popen([BINKD, "-s", self.cfg], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       preexec_fn=end_with_parent)
        deadline = time.time() + 10
        while time.time() < deadline:
            if self.daemon.poll() is not None:
                raise AssertionError("binkd of %s ended at once (status %d); see %s"
                                     % (self.name, self.daemon.returncode, self.log))
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                print("ok: binkd of %s listens on 127.0.0.1:%d" % (self.name, self.port))
                return
            except OSError:
                time.sleep(0.05)
        raise AssertionError("binkd of %s does not listen on port %d" % (self.name, self.port))

    def stop_daemon(self):
        d = getattr(self, "daemon", None)
        if d is None or d.poll() is not None:
            return
        d.terminate()
        try:
            d.wait(timeout=5)
        except subprocess.TimeoutExpired:
            d.kill()
            d.wait(timeout=5)

    def poll(self, other):
        """One session with `other`, both ways, then binkd exits."""
        r = subprocess.run([BINKD, "-p", "-P", other.address, self.cfg], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=remaining())
        if r.returncode != 0:
            raise AssertionError("poll %s -> %s: %s" % (self.name, other.name, r.stderr.decode()))

    def net(self):
        r = pk.run([NET, self.data], cwd=self.data, timeout=remaining())
        if r.returncode != 0:
            raise AssertionError("QLB-NET on %s: status %d\n%s" % (self.name, r.returncode,
                                                                   r.stderr.decode()))

    def sort(self):
        r = pk.run([SORT, self.data], cwd=self.data, timeout=remaining())
        if r.returncode != 0:
            raise AssertionError("QLB-SORT on %s: status %d" % (self.name, r.returncode))

    def library(self):
        lib = pk.Library(self.data)
        bad = lib.problems()
        if bad:
            raise AssertionError("%s's library is inconsistent: %s" % (self.name, bad))
        return lib

    def titles(self):
        return sorted(self.library().titles().values())

    def record_of(self, title):
        return [n for n, t in self.library().titles().items() if t == title][0]

    def log_lines(self, text):
        with open(os.path.join(self.data, "QLB.LOG"), encoding="utf-8", errors="replace") as f:
            return [line for line in f if text in line]

    def queue(self, link, path):
        """Names a file in the flow file for `link`, as QLB-NET does."""
        flo = os.path.join(self.outbound, "%04x%04x.flo" % tuple(
            int(x) for x in link.address.split(":")[1].split("/")))
        with open(flo, "a") as f:
            f.write("^%s\n" % path)


def door_session(board, steps):
    s = pk.Session(QLB, board.data, "node1/DOOR32.SYS")
    try:
        s.reach_menu()
        steps(s)
        s.leave()
    finally:
        s.kill()


def enter(board, *titles):
    def steps(s):
        for t in titles:
            target = pk.enter_review(s, t, "Ann Author", "Pine Press", ["Read it twice."])
            pk.confirm_save(s, target)
    door_session(board, steps)


def delete(board, title):
    n = board.record_of(title)

    def steps(s):
        s.send("4")
        s.wait_for("Enter review number")
        s.send("%d\r" % n)
        s.wait_for("Press (ANY OTHER KEY)")
        s.send("y")
        s.wait_for("has been deleted")
        s.send("\r")
        s.wait_for("Enter review number")
        s.send("e")
        s.reach_menu()
    door_session(board, steps)


def hostile_bundle(sender, receiver):
    """A bundle whose checksum is right and whose review holds an escape
    sequence in a text line: refused whole."""
    record = pk.review_bytes("Hostile Review", reviewer="Mallory",
                             text=("\x1b[2J cleared your screen",))
    body = "QLB-NET BUNDLE 1\nFROM %s\nTO %s\nITEMS 1\nREVIEW %s\n%s\n" % (
        sender.address, receiver.address, sender.address, record)
    body = body.encode("latin-1")
    return body + b"END " + hashlib.sha256(body).hexdigest().encode() + b"\n"


def cycle(a, h, b):
    """QLB-SORT everywhere, then A, a poll, H, a poll, B (and B's way back)."""
    for x in (a, h, b):
        x.sort()
    a.net()
    b.net()
    a.poll(h)
    b.poll(h)
    h.net()
    h.poll(a)
    h.poll(b)
    a.net()
    b.net()


def main():
    root = tempfile.mkdtemp(prefix="qlb-net-proof-")
    ports = free_ports(3)
    boards = {n: Board(root, n, p) for n, p in zip("AHB", ports)}
    a, h, b = boards["A"], boards["H"], boards["B"]
    for x in boards.values():
        x.write_binkd_cfg(boards)

    def stop(*_):
        for x in boards.values():
            x.stop_daemon()
        shutil.rmtree(root, ignore_errors=True)
    signal.signal(signal.SIGTERM, lambda *_: (stop(), sys.exit(1)))
    try:
        for x in boards.values():
            x.start_daemon()

        enter(a, "The Writer Deletes This", "B Deletes Its Copy")
        a.net()
        sent = sorted(os.listdir(a.outbound))
        first_bundle = [n for n in sent if n.endswith(".QNB")][0]
        saved = os.path.join(root, "first.QNB")
        shutil.copy(os.path.join(a.outbound, first_bundle), saved)
        a.poll(h)
        h.net()
        h.poll(b)
        b.net()
        both = ["B Deletes Its Copy", "The Writer Deletes This"]
        check(b.titles() == both, "A's reviews reached B through H: %s" % b.titles())
        check(h.titles() == both, "and H keeps them: %s" % h.titles())
        check(b.log_lines("imported QLB-1-1-100-"), "B's QLB.LOG names the bundle it imported")
        with open(h.log, errors="replace") as f:
            check("pwd protected session" in f.read(), "the sessions were password-protected")

        delete(a, "The Writer Deletes This")
        delete(b, "B Deletes Its Copy")
        cycle(a, h, b)
        cycle(a, h, b)
        check(h.titles() == ["B Deletes Its Copy"], "the writer's delete removed it on H")
        check(b.titles() == [], "and on B; B's own delete stayed on B")
        check(a.titles() == ["B Deletes Its Copy"], "A keeps the review B deleted")

        # A lost bundle resent (the mailer carries it again), and sent twice:
        # nothing comes back, nothing is stored twice.
        for name in ("resent-1.QNB", "resent-2.QNB"):
            copy = os.path.join(a.outbound, "QLB-1-1-1-" + name)
            shutil.copy(saved, copy)
            a.queue(h, copy)
        a.poll(h)
        h.net()
        h.poll(b)
        b.net()
        resent = h.log_lines("imported QLB-1-1-1-resent")
        check(len(resent) == 2 and all(": 0 stored, 0 deleted, 2 already known" in l for l in resent),
              "H imported the resent bundle twice: %s" % resent)
        check(h.titles() == ["B Deletes Its Copy"], "H: the resent bundle changed nothing")
        check(b.titles() == [], "B: nothing came back")

        # A delete that overtakes its review.
        enter(a, "Overtaken Review")
        a.net()
        flo = os.path.join(a.outbound, "00010064.flo")
        late = open(flo).read()
        os.remove(flo)
        delete(a, "Overtaken Review")
        a.net()
        a.poll(h)
        h.net()
        with open(flo, "w") as f:
            f.write(late)
        a.poll(h)
        h.net()
        late_name = os.path.basename(late.strip().lstrip("^"))
        check(any(": 0 stored, 0 deleted, 1 already known" in l
                  for l in h.log_lines("imported " + late_name)),
              "H imported the late review (%s) as already known: deleted" % late_name)
        check("Overtaken Review" not in h.titles(), "the late review stays out on H")

        # A corrupt and a hostile bundle, carried by the mailer: refused, set aside.
        corrupt = bytearray(open(saved, "rb").read())
        corrupt[len(corrupt) // 2] ^= 0x20
        for name, data in (("corrupt", bytes(corrupt)), ("hostile", hostile_bundle(a, h))):
            path = os.path.join(a.outbound, "QLB-1-1-1-%s.QNB" % name)
            with open(path, "wb") as f:
                f.write(data)
            a.queue(h, path)
        before = h.library().review
        a.poll(h)
        h.net()
        check(h.library().review == before, "the corrupt and hostile bundles reached nothing")
        check(len(h.log_lines("refused bundle")) == 2, "each left one QLB.LOG line on H")
        check(sorted(n for n in os.listdir(h.inbound) if n.endswith(".bad")) ==
              ["QLB-1-1-1-corrupt.QNB.bad", "QLB-1-1-1-hostile.QNB.bad"], "and was set aside")

        cycle(a, h, b)
        check((a.titles(), h.titles(), b.titles()) ==
              (["B Deletes Its Copy"], ["B Deletes Its Copy"], []),
              "after QLB-SORT and a further round nothing changed")
        print("net proof passed in %.0f s" % (time.time() - (DEADLINE - 300)))
    finally:
        stop()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--qlb")
    p.add_argument("--sort")
    p.add_argument("--net")
    args = p.parse_args()
    if not os.access(BINKD, os.X_OK):
        print("binkd is not installed (Debian package binkd): skipped")
        sys.exit(77)
    QLB, SORT = pk.find_programs(args.qlb, args.sort)
    NET = os.path.abspath(args.net)
    main()
