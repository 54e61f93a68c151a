#!/usr/bin/python3
"""A caller on a real telnet client: a small BBS stand-in listens on loopback,
negotiates character mode the way a BBS does, writes a DOOR32.SYS naming the
caller's socket and starts QLB on it. The caller writes a review, reads it
back and deletes it.

Usage: telnet_test.py PATH/TO/QLB
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import pexpect

from qlb_pty import faked_clock
import pyte

QLB = None
FAKETIME = "+0 x10"  # the door's timed waits pass ten times faster


class Bbs:
    """Accepts one telnet caller and hands the socket to QLB."""

    def __init__(self, data_dir):
        self.dir = data_dir
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.door = None
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def serve(self):
        conn, _ = self.listener.accept()
        # IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD: the client sends each key
        # as typed and does not echo it itself.
        conn.sendall(b"\xff\xfb\x01\xff\xfb\x03")
        with open(os.path.join(self.dir, "DOOR32.SYS"), "w") as f:
            f.write("\r\n".join(["2", str(conn.fileno()), "38400", "Stand-in BBS 1.0", "7",
                                 "Tom Telnet", "tom", "20", "45", "1", "1"]) + "\r\n")
        self.door = subprocess.Popen([QLB, "-D", "DOOR32.SYS"], env=faked_clock(FAKETIME, QLB),
                                     cwd=self.dir, pass_fds=[conn.fileno()],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        conn.close()
        self.listener.close()


class Caller:
    """The telnet client in a pty, read through an 80x25 terminal model."""

    def __init__(self, port):
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn("telnet", ["127.0.0.1", str(port)], dimensions=(25, 80))

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def wait_for(self, needle, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if needle in self.text():
                return self.text()
            try:
                self.stream.feed(self.child.read_nonblocking(65536, timeout=0.05))
            except pexpect.TIMEOUT:
                pass
        raise AssertionError("%r not on the screen:\n%s" % (needle, self.text()))

    def send(self, keys):
        for k in keys:  # one key at a time, as typed
            self.child.send(k)
            time.sleep(0.005)


class TelnetCaller(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qlb-telnet-")
        with open(os.path.join(self.dir, "QLB.CFG"), "w") as f:
            f.write("bbs_name = Loopback BBS\nsysop_name = Sam Sysop\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_write_read_and_delete_a_review(self):
        bbs = Bbs(self.dir)
        tom = Caller(bbs.port)
        try:
            tom.wait_for("(Tom, you have 45 minutes remaining)")
            tom.send("3")
            tom.wait_for("Type in the copyright date")
            tom.send("12-31-1990\r")
            tom.wait_for("Type in the book's complete name")
            tom.send("Telnet Tales\r")
            tom.wait_for("Enter number of book's subject")
            tom.send("7\r")
            tom.wait_for("Is this book")
            tom.send("1")
            tom.wait_for("author's complete name")
            tom.send("Ann Author\r")
            tom.wait_for("publisher's complete name")
            tom.send("Pine Press\r")
            tom.wait_for("You may enter up to 14 lines of 73 characters.")
            tom.send("A story told over the wire.\r\r")
            tom.wait_for("Is this correct?")
            tom.send("y")
            tom.wait_for("Press Choice")

            tom.send("1")
            tom.wait_for("Telnet Tales")
            tom.send("1\r")
            screen = tom.wait_for("for another review or (E)xit")
            self.assertIn("Title: Telnet Tales", screen)
            self.assertIn("Reviewed by: Tom Telnet", screen)
            self.assertIn("A story told over the wire.", screen)
            tom.send("e")
            tom.wait_for("Press Choice")

            tom.send("4")
            tom.wait_for("Enter review number")
            tom.send("1\r")
            tom.wait_for("to terminate")
            tom.send("y")
            tom.wait_for("has been deleted.")
            tom.send(" ")
            tom.wait_for("Enter review number")
            tom.send("e")
            tom.wait_for("Press Choice")
            tom.send("7")
            tom.wait_for("Press (Y) or (N)")
            tom.send("y")
            tom.child.expect(pexpect.EOF, timeout=30)
            bbs.thread.join(5)
            self.assertEqual(bbs.door.wait(timeout=10), 0)
        finally:
            tom.child.close(force=True)
            if bbs.door and bbs.door.poll() is None:
                bbs.door.kill()
        with open(os.path.join(self.dir, "TITLE.QLD"), "rb") as f:
            self.assertEqual(f.read(), b" " * 60)  # stored, then deleted
        with open(os.path.join(self.dir, "LATEST.QLD"), "rb") as f:
            self.assertNotIn(b"Telnet Tales", f.read())


if __name__ == "__main__":
    QLB = os.path.abspath(sys.argv.pop(1))
    unittest.main()
