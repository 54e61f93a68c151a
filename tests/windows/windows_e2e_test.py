#!/usr/bin/python3
"""QLB.EXE and QLB-SORT.EXE under wine, as a Windows BBS runs them.

- A caller over TCP: the launcher (a Windows BBS in miniature) accepts the
  connection, writes DOOR32.SYS with the SOCKET's number and starts QLB.EXE
  inheriting it. The caller writes a review, reads it, deletes it and leaves;
  a second caller hangs up at the main menu, and the door must end at once.
- QLB-SORT.EXE on a generated library gives the very files the Linux
  QLB-SORT gives.
- Windows and Linux programs appending to one library at once lose nothing.

Usage: windows_e2e_test.py --launcher L.EXE --qlb QLB.EXE --sort QLB-SORT.EXE
                           --linux-build DIR
"""
import argparse
import filecmp
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
CONFIG = "bbs_name = Stand-in\nsysop_name = Bob Jones\ntelnet = no\ncharset = cp437\n"
DATA_FILES = ["REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD"]


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, **kw):
    return subprocess.Popen(["wine", *args], **kw)


class Caller:
    """A TCP caller of QLB.EXE started by the launcher (or, with `linux`, of
    the Linux QLB handed the accepted socket the same way)."""

    def __init__(self, data_dir, drop="DOOR32.SYS", linux=False):
        self.linux = linux
        self.data_dir = data_dir
        if linux:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.sock = socket.create_connection(listener.getsockname(), timeout=30)
            conn, _ = listener.accept()
            listener.close()
            with open(os.path.join(data_dir, drop), "w") as f:
                f.write("\r\n".join(["2", str(conn.fileno()), "38400", "Stand-in", "7",
                                     "Win Caller", "win", "20", "45", "1", "1"]) + "\r\n")
            self.bbs = subprocess.Popen([os.path.join(ARGS.linux_build, "QLB"), "-D", drop],
                                        cwd=data_dir, pass_fds=[conn.fileno()],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            conn.close()
        else:
            self.start_door(drop)
        self.sock.settimeout(0.2)
        self.raw = b""

    def start_door(self, drop):
        """Starts the launcher, connects as the caller and waits until the
        door runs. When the launcher itself could not start the door (wine
        failing to start a process: no fault of the door), it is tried once
        more, saying so."""
        for attempt in (1, 2):
            self.bbs = wine(ARGS.launcher, wine_path(self.data_dir),
                            wine_path(os.path.join(self.data_dir, drop)), wine_path(ARGS.qlb), "-D",
                            drop.replace("/", "\\"), stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, text=True)
            line = self.bbs.stdout.readline()
            match = re.match(r"port (\d+)", line)
            if not match:
                raise AssertionError("launcher said: %r" % line)
            self.sock = socket.create_connection(("127.0.0.1", int(match.group(1))), timeout=30)
            said = self.bbs.stdout.readline()
            if said.strip() == "started":
                return
            self.sock.close()
            rest, _ = self.bbs.communicate(timeout=30)
            message = "launcher could not start the door (status %r): %r" % (
                self.bbs.returncode, said + rest)
            if attempt == 2:
                raise AssertionError(message)
            print(message + "; trying again", file=sys.stderr)

    def text(self):
        return ANSI.sub(b"", self.raw).decode("latin-1")

    def wait_for(self, needle, seconds=30):
        end = time.time() + seconds
        while needle not in self.text():
            if time.time() > end:
                raise AssertionError("%r not seen; last: %r" % (needle, self.text()[-400:]))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise AssertionError("line closed before %r; seen: %r; %s"
                                     % (needle, self.text()[-400:], self.ending()))
            self.raw += data

    def send(self, keys):
        for k in keys:
            self.sock.sendall(k.encode("latin-1"))
            time.sleep(0.02)

    def ending(self):
        """How the door ended, for a failure's message."""
        if self.linux:
            status = self.bbs.poll()
            told = ""
        else:
            try:
                told, _ = self.bbs.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                return "the launcher still runs"
            status = self.bbs.returncode
        log = os.path.join(self.data_dir, "QLB.LOG")
        tail = open(log, "rb").read()[-300:] if os.path.exists(log) else b"(no QLB.LOG)"
        return "launcher status %r, said %r; QLB.LOG ends %r" % (status, told, tail)

    def door_exit(self, seconds):
        """The door's exit status as the launcher saw it."""
        if self.linux:
            return self.bbs.wait(timeout=seconds)
        out, _ = self.bbs.communicate(timeout=seconds)
        match = re.search(r"exit (\d+)", out)
        return int(match.group(1)) if match else None


def enter_review(c, title, text):
    """Enters a review of `title` from the main menu, up to its "Is this
    correct?"."""
    c.send("3")
    c.wait_for("Type in the copyright date")
    c.send("12-31-1990\r")
    c.wait_for("Type in the book's complete name")
    c.send(title + "\r")
    c.wait_for("Enter number of book's subject")
    c.send("7\r")
    c.wait_for("Is this book")
    c.send("1")
    c.wait_for("author's complete name")
    c.send("Ann Author\r")
    c.wait_for("publisher's complete name")
    c.send("Pine Press\r")
    c.wait_for("You may enter up to 14 lines of 73 characters.")
    c.send(text + "\r\r")
    c.wait_for("Is this correct?")


def write_reviews(c, titles):
    """Enters a review of each title, then leaves the door."""
    c.wait_for("Press Choice")
    for title in titles:
        mark = len(c.raw)
        enter_review(c, title, "A line.")
        c.raw = c.raw[mark:]
        mark = len(c.raw)
        c.send("y")
        c.wait_for("Press Choice", 60)
        c.raw = c.raw[mark:]
    c.send("7")
    c.wait_for("Press (Y) or (N)")
    c.send("y")


def make_dir():
    d = tempfile.mkdtemp(prefix="qlb_win_")
    with open(os.path.join(d, "QLB.CFG"), "w") as f:
        f.write(CONFIG)
    return d


class Door32Socket(unittest.TestCase):
    def setUp(self):
        self.dir = make_dir()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_enter_read_delete_and_leave(self):
        c = Caller(self.dir)
        c.wait_for("Press Choice")
        enter_review(c, "Windows Tales", "Told over an inherited socket.")
        c.send("y")
        mark = len(c.raw)
        c.wait_for("Press Choice")
        c.raw = c.raw[mark:]
        c.send("1")
        c.wait_for("Windows Tales")
        c.send("1\r")
        c.wait_for("for another review or (E)xit")
        self.assertIn("Told over an inherited socket.", c.text())
        c.send("e")
        c.wait_for("Press Choice")
        c.send("4")
        c.wait_for("Enter review number")
        c.send("1\r")
        c.wait_for("to terminate")
        c.send("y")
        c.wait_for("has been deleted.")
        c.send(" ")
        c.wait_for("Enter review number")
        c.send("e")
        c.wait_for("Press Choice")
        c.send("7")
        c.wait_for("Press (Y) or (N)")
        c.send("y")
        self.assertEqual(c.door_exit(30), 0)
        c.sock.close()
        with open(os.path.join(self.dir, "REVIEW.QLD"), "rb") as f:
            review = f.read()
        # One record, blanked by the delete; no CR crept into it.
        self.assertNotIn(b"Windows Tales", review)
        self.assertGreater(len(review), 0)
        self.assertNotIn(b"\r", review)

    def test_hang_up_ends_the_door(self):
        c = Caller(self.dir)
        c.wait_for("Press Choice")
        start = time.time()
        c.sock.close()
        status = c.door_exit(30)
        self.assertIsNotNone(status)
        self.assertLess(time.time() - start, 10)
        with open(os.path.join(self.dir, "QLB.LOG"), "rb") as f:
            log = f.read().decode("utf-8", "replace")
        self.assertIn("Win Caller", log)

    def test_urgent_data_is_not_a_hang_up(self):
        # A telnet client's Synch comes as urgent (out-of-band) data: the door
        # drops it and goes on.
        c = Caller(self.dir)
        c.wait_for("Press Choice")
        c.sock.send(b"\xf2", socket.MSG_OOB)
        time.sleep(1.5)
        c.send("7")
        c.wait_for("Press (Y) or (N)")
        c.send("y")
        self.assertEqual(c.door_exit(30), 0)
        with open(os.path.join(self.dir, "QLB.LOG"), "rb") as f:
            self.assertIn(b"end: exit", f.read())


def linux(name):
    return os.path.join(ARGS.linux_build, name)


class AcrossSystems(unittest.TestCase):
    def setUp(self):
        if not ARGS.linux_build or not os.path.exists(linux("QLB-SORT")):
            self.skipTest("no Linux build given")
        self.dirs = [tempfile.mkdtemp(prefix="qlb_x_") for _ in range(2)]

    def tearDown(self):
        for d in self.dirs:
            shutil.rmtree(d, ignore_errors=True)

    def test_sort_gives_the_files_linux_gives(self):
        win, lin = self.dirs
        gen = os.path.join(ARGS.linux_build, "bench", "qlb-generate")
        if not os.path.exists(gen):
            gen = os.path.join(ARGS.linux_build, "qlb-generate")
        subprocess.run([gen, win, "301"], check=True, stdout=subprocess.DEVNULL)
        for name in os.listdir(win):
            shutil.copy(os.path.join(win, name), os.path.join(lin, name))
        subprocess.run([linux("QLB-SORT")], cwd=lin, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        w = wine(ARGS.sort, cwd=win, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                 stdin=subprocess.DEVNULL)
        self.assertEqual(w.wait(timeout=120), 0)
        for name in DATA_FILES:
            if os.path.exists(os.path.join(lin, name)):
                self.assertTrue(filecmp.cmp(os.path.join(win, name), os.path.join(lin, name),
                                            shallow=False), name)


    def test_windows_and_linux_nodes_lose_nothing(self):
        if not os.path.exists(linux("QLB")):
            self.skipTest("no Linux QLB")
        lib = self.dirs[0]
        with open(os.path.join(lib, "QLB.CFG"), "w") as f:
            f.write(CONFIG)
        callers = []
        for node in range(4):
            os.mkdir(os.path.join(lib, "node%d" % node))
            callers.append(Caller(lib, drop="node%d/DOOR32.SYS" % node, linux=node % 2 == 1))
        titles = {node: ["Node %d book %d" % (node, k) for k in range(3)] for node in range(4)}
        # The Windows doors are given the drop file's path as a Windows BBS
        # gives it, with backslashes.
        errors = []

        def run(node):
            try:
                write_reviews(callers[node], titles[node])
                if callers[node].door_exit(60) != 0:
                    errors.append("node %d: exit status" % node)
            except Exception as e:  # reported below, with the node
                errors.append("node %d: %s" % (node, e))
            finally:
                callers[node].sock.close()

        threads = [threading.Thread(target=run, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(240)
        self.assertEqual(errors, [])
        with open(os.path.join(lib, "REVIEW.QLD"), "rb") as f:
            review = f.read()
        with open(os.path.join(lib, "TITLE.QLD"), "rb") as f:
            title = f.read()
        for node in titles:
            for t in titles[node]:
                self.assertEqual(review.count(t.encode()), 1, t)
                self.assertEqual(title.upper().count(t.upper().encode()), 1, t)
        self.assertNotIn(b"\r", review)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--launcher", required=True)
    p.add_argument("--qlb", required=True)
    p.add_argument("--sort", required=True)
    p.add_argument("--linux-build", default="")
    ARGS, rest = p.parse_known_args()
    for name in ("launcher", "qlb", "sort", "linux_build"):
        value = getattr(ARGS, name)
        if value:
            setattr(ARGS, name, os.path.abspath(value))
    os.environ.setdefault("WINEDEBUG", "-all")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
