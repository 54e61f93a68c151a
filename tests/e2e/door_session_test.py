#!/usr/bin/python3
"""The real QLB as a BBS runs it: on a pseudo-terminal (stdio door) and on an
inherited socket (DOOR32.SYS comm type 2), with a drop file and QLB.CFG.

Usage: door_session_test.py PATH/TO/QLB
"""
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import pexpect
import pyte

from qlb_pty import exit_status, faked_clock

QLB = None  # set from the command line

DOOR32 = "{comm}\r\n{handle}\r\n38400\r\nTest BBS 1.0\r\n7\r\nJohn Smith\r\njs\r\n50\r\n{minutes}\r\n1\r\n1\r\n"
CONFIG = "bbs_name = Dark Tower\nsysop_name = Bob Jones\n"


def make_data_dir(minutes=30, comm=2, handle=-1):
    d = tempfile.mkdtemp(prefix="qlb_e2e_")
    with open(os.path.join(d, "door32.sys"), "w") as f:
        f.write(DOOR32.format(comm=comm, handle=handle, minutes=minutes))
    with open(os.path.join(d, "QLB.CFG"), "w") as f:
        f.write(CONFIG)
    return d


class PtyDoor:
    """QLB on a pty; everything it sends is kept raw and drawn on an 80x25 screen."""

    def __init__(self, data_dir, faketime=None):
        env = faked_clock(faketime, QLB) if faketime else None
        self.child = pexpect.spawn(QLB, ["-D", "door32.sys"], cwd=data_dir, dimensions=(25, 80),
                                   env=env)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.eof = False

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end and not self.eof:
            try:
                data = self.child.read_nonblocking(65536, timeout=0.05)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                self.eof = True
                break
            self.raw += data
            self.stream.feed(data)

    def read_briefly(self):
        """Takes what has come within 10 ms."""
        try:
            data = self.child.read_nonblocking(65536, timeout=0.01)
        except pexpect.TIMEOUT:
            return
        except pexpect.EOF:
            self.eof = True
            return
        self.raw += data
        self.stream.feed(data)

    def wait_for(self, text, seconds=15):
        """Waits until `text` is on the screen, or has been sent in one piece
        (a text shown only for a moment may be gone from the screen)."""
        end = time.time() + seconds
        while not self.seen(text) and not self.eof and time.time() < end:
            self.pump(0.1)
        return self.seen(text)

    def seen(self, text):
        return text in self.text() or text.encode("latin-1") in self.raw

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def send(self, keys):
        self.child.send(keys)

    def exit_status(self, seconds):
        """The exit status once the process has ended (None if it still runs)."""
        return exit_status(self.child, seconds, lambda: self.pump(0.05))

    def kill(self):
        try:
            self.child.terminate(force=True)
        except Exception:
            pass


class PtySession(unittest.TestCase):
    def setUp(self):
        self.dir = make_data_dir()
        self.door = None

    def tearDown(self):
        if self.door:
            self.door.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def reach_menu(self, door):
        self.assertTrue(door.wait_for("Press Choice  (1 to 7)"), door.text())
        self.assertTrue(door.wait_for("(John, you have 30 minutes remaining)"), door.text())

    def test_opening_menu_and_confirmed_exit(self):
        door = self.door = PtyDoor(self.dir)
        self.assertTrue(door.wait_for("Version  4.00"), door.text())
        self.assertIn("Quilbury", door.text())
        self.reach_menu(door)
        screen = door.text()
        for item in ("(1) Read A Review", "(6) Turn Color ON/OFF", "(7) Return to Dark Tower",
                     "Dark Tower presents"):
            self.assertIn(item, screen)
        door.send("7")
        self.assertTrue(door.wait_for("Are you sure you want to exit Quilbury?"), door.text())
        door.send("Y")
        self.assertTrue(door.wait_for("Good-bye, John, have a nice day"), door.text())
        self.assertTrue(door.wait_for("Returning to Dark Tower"), door.text())
        self.assertIn("Bob Jones hopes that you have enjoyed this door", door.text())
        self.assertEqual(door.exit_status(10), 0)
        self.assertIn(b"Dark Tower\x1b[;0;m", door.raw)
        self.assertNotIn(b"\n\n", door.raw.replace(b"\r\n", b""), "every line end is CR LF")

    def test_hang_up_ends_the_door_within_a_second(self):
        door = self.door = PtyDoor(self.dir)
        self.reach_menu(door)
        os.close(door.child.child_fd)  # the caller drops: the pty goes away
        door.child.child_fd = -1
        door.eof = True
        started = time.time()
        status = door.exit_status(1.0)
        self.assertIsNotNone(status, "still running a second after the hang-up")
        self.assertLess(time.time() - started, 1.0)
        self.assertEqual(status, 0)

    def test_silence_gives_four_bells_then_good_bye(self):
        # 300 s of silence at ten times the speed of the clock: the door
        # sleeps until each step of the watchdog and takes it on time.
        speed = 10
        door = self.door = PtyDoor(self.dir, faketime="+0 x%d" % speed)
        self.reach_menu(door)
        door.pump(0.5)
        # A key the menu does not take still counts as activity: the
        # silence starts when it is sent.
        mark, started = len(door.raw), time.time()
        door.send("x")
        steps = []  # (seconds of silence on the door's clock, what came)
        while b"Good-bye" not in door.raw[mark:] and time.time() - started < 60:
            before = door.raw[mark:].count(b"\x07")
            door.read_briefly()
            now = (time.time() - started) * speed
            steps += [(now, "bell")] * (door.raw[mark:].count(b"\x07") - before)
        steps.append(((time.time() - started) * speed, "good-bye"))
        self.assertEqual([what for _, what in steps], ["bell"] * 4 + ["good-bye"], steps)
        for (at, what), due in zip(steps, (180, 210, 240, 270, 300)):
            # Within a second of its time, allowing the test's own reading.
            self.assertTrue(due - 0.5 <= at <= due + 1.5, "%s at %.2f s, due at %d s" % (what, at, due))
        self.assertTrue(door.wait_for("Returning to Dark Tower"), door.text())
        self.assertEqual(door.exit_status(10), 0)

    def test_half_typed_line_draws_no_bell(self):
        # A caller who types part of an answer and stops is never warned nor
        # logged off: past the fourth warning's time and the log-off's (at
        # fifty times the speed of the clock) the door has sent nothing.
        door = self.door = PtyDoor(self.dir, faketime="+0 x50")
        self.reach_menu(door)
        door.send("3")
        self.assertTrue(door.wait_for("Type in the copyright date"), door.text())
        door.send("01-02")
        self.assertTrue(door.wait_for("01-02"), door.text())
        door.pump(0.5)
        mark = len(door.raw)
        door.pump(400.0 / 50)
        self.assertEqual(door.raw[mark:], b"", "sent while the caller was half-way")
        self.assertIsNone(door.exit_status(0), "the caller was let go")
        # The line is still there to finish; then silence counts again.
        door.send("-2003\r")
        self.assertTrue(door.wait_for("Type in the book's complete name"), door.text())

    def test_silence_at_a_pause_gives_good_bye(self):
        # An empty library: choice 1 ends at a pause. 300 s of silence there
        # (at fifty times the speed of the clock) lets the caller go as well.
        door = self.door = PtyDoor(self.dir, faketime="+0 x50")
        self.reach_menu(door)
        door.send("1")
        self.assertTrue(door.wait_for("There are no Quilbury entries"), door.text())
        started = time.time()
        self.assertTrue(door.wait_for("Good-bye, John", seconds=30), door.text())
        self.assertGreater(time.time() - started, 4.0, "gone before 300 s of silence")
        self.assertEqual(door.exit_status(10), 0)

    def test_time_limit_ends_the_call(self):
        shutil.rmtree(self.dir)
        self.dir = make_data_dir(minutes=1)
        door = self.door = PtyDoor(self.dir, faketime="+0 x50")
        self.assertTrue(door.wait_for("Your time on the system has run out.", seconds=30),
                        door.text())
        self.assertTrue(door.wait_for("Returning to Dark Tower"), door.text())
        self.assertEqual(door.exit_status(10), 0)


class SocketSession(unittest.TestCase):
    """DOOR32.SYS comm type 2: the caller's telnet socket handed down by the BBS."""

    def setUp(self):
        self.bbs_end, door_end = socket.socketpair()
        self.dir = make_data_dir(handle=door_end.fileno())
        self.proc = subprocess.Popen([QLB, "-D", self.dir], cwd=self.dir, pass_fds=[door_end.fileno()],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        door_end.close()
        self.raw = b""

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stderr.close()
        self.bbs_end.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def wait_for(self, text, since=0, seconds=15):
        """Waits until `text` (bytes) arrives after offset `since` of the output."""
        end = time.time() + seconds
        while text not in self.raw[since:] and time.time() < end:
            r, _, _ = select.select([self.bbs_end], [], [], 0.1)
            if r:
                data = self.bbs_end.recv(65536)
                if not data:
                    break
                self.raw += data
        return text in self.raw[since:]

    def test_menu_colour_toggle_and_hang_up(self):
        self.assertTrue(self.wait_for(b"minutes remaining)"), self.raw)
        self.assertIn(b"\x1b[0;1;37mDark Tower", self.raw)
        # Telnet commands from the client are no keys; "6" turns colour off
        # and redraws the menu in plain text.
        mark = len(self.raw)
        self.bbs_end.sendall(b"\xff\xfd\x01\xff\xfa\x18\x00ANSI\xff\xf06")
        self.assertTrue(self.wait_for(b"minutes remaining)", since=mark), self.raw[mark:])
        redrawn = self.raw[mark:]
        self.assertIn(b"(7) Return to Dark Tower", redrawn)
        self.assertNotIn(b"\x1b[0;1;", redrawn)
        self.bbs_end.shutdown(socket.SHUT_RDWR)
        started = time.time()
        try:
            status = self.proc.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            self.fail("still running a second after the hang-up")
        self.assertLess(time.time() - started, 1.0)
        self.assertEqual(status, 0)
        self.assertEqual(self.proc.stderr.read(), b"")


class StartupFailure(unittest.TestCase):
    def test_broken_drop_file_gives_one_line_and_failure_status(self):
        d = make_data_dir()
        try:
            with open(os.path.join(d, "door32.sys"), "w") as f:
                f.write("garbage\n")
            r = subprocess.run([QLB, "-D", "door32.sys"], cwd=d, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=10)
            self.assertNotEqual(r.returncode, 0)
            lines = r.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("door32.sys: only 1 line; line 6", lines[0])
        finally:
            shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    QLB = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
