#!/usr/bin/python3
"""End-to-end tests of Enter A Review with the real QLB in a pseudo-terminal.

Usage: entry_e2e_test.py PATH/TO/QLB

Each test builds a data directory with a DOOR32.SYS for a stdio caller and a
QLB.CFG, runs QLB on a faked clock (a fixed date), drives it with keys and reads
the screen through a terminal emulator.
"""
import os
import shutil
import sys
import tempfile
import unittest

import qlb_pty
from qlb_pty import Door, pad

DATE = "12-16-2026"


class EntryEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qlb-e2e-")
        with open(os.path.join(self.dir, "QLB.CFG"), "w") as f:
            f.write("bbs_name = Test BBS\nsysop_name = Sam Sysop\nbulletin = BULLETIN.TXT\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read().decode("latin-1")

    def header(self, door, title, arrows=False):
        """Answers the six header prompts of a first pass."""
        door.wait_for("Press Choice")
        door.send("3")
        door.wait_for("Type in the copyright date")
        door.send("12-31-1990\r")
        door.wait_for("Type in the book's complete name")
        if arrows:
            # Arrow keys and a stray escape while typing: none may reach the field.
            door.send(title[:3] + "\x1b[A\x1b[D" + title[3:] + "\x1bOB\r")
        else:
            door.send(title + "\r")
        door.wait_for("Enter number of book's subject")
        door.send("7\r")
        door.wait_for("Is this book")
        door.send("2")
        door.wait_for("author's complete name")
        door.send("Ann Author\r")
        door.wait_for("publisher's complete name")
        door.send("Pine Press\r")
        door.wait_for("You may enter up to 14 lines of 73 characters.")

    def test_review_entered_saved_and_read_back(self):
        door = Door(self.dir)
        self.header(door, "The Long Road", arrows=True)
        # The 74th character falls inside "warm": the word moves to line 2.
        door.send("It was a long road and a good one to read on a cold winter evening by a"
                  " warm fireside with tea.\r")
        door.wait_for(" 2 ")
        door.send("\r")
        door.wait_for("Is this correct?")
        self.assertIn("       Title 2:The Long Road", door.lines())
        self.assertIn(" 9:It was a long road and a good one to read on a cold winter evening by a",
                      door.lines())
        self.assertIn("10:warm fireside with tea.", door.lines())
        door.send("y")
        door.wait_for("Press Choice")

        review = self.read("REVIEW.QLD")
        self.assertEqual(len(review), 1234)
        self.assertEqual(review[:212],
                         "12-31-1990" + pad("The Long Road", 60) + "7 2" + pad("Ann Author", 60)
                         + pad("Pine Press", 40) + pad("Alice Reader", 29) + DATE)
        self.assertEqual(self.read("INDEX.QLD"), "7 212162026")
        self.assertEqual(self.read("LATEST.QLD")[:77],
                         "The Long Road" + "." * 49 + DATE + "    1")
        self.assertIn("The Latest Quilbury Reviews as of " + DATE, self.read("BULLETIN.TXT"))

        door.send("1")
        door.wait_for("Enter number and press (ENTER)")
        door.send("1\r")
        door.wait_for("Press (ENTER) for another review or (E)xit")
        screen = door.text()
        self.assertIn("         Title: The Long Road", screen)
        self.assertIn("  warm fireside with tea.", screen)
        door.send("e")
        door.leave()

    def test_upload_of_fourteen_lines_in_one_write(self):
        door = Door(self.dir)
        self.header(door, "Uploaded")
        lines = []
        for n in range(1, 15):
            line = ("Line %d of an upload " % n).ljust(73 if n % 2 else 40, chr(ord("a") + n))
            lines.append(line)
        ends = ["\r\n", "\r", "\n"]
        burst = "".join(line + ends[n % 3] for n, line in enumerate(lines))
        door.send(burst)  # one write, like a paste
        door.wait_for("Is this correct?")
        screen = door.text()
        for n, line in enumerate(lines, start=9):
            self.assertIn("%2d:%s" % (n, line), screen)
        door.send("y")
        door.wait_for("Press Choice")
        review = self.read("REVIEW.QLD")
        for k, line in enumerate(lines):
            self.assertEqual(review[212 + 73 * k:212 + 73 * (k + 1)], pad(line, 73))
        door.leave()

    def test_two_doors_saving_at_the_same_moment_are_both_stored(self):
        first = Door(self.dir, "Alice Reader", "node1")
        second = Door(self.dir, "Bob Writer", "node2")
        for door, title in ((first, "First Node"), (second, "Second Node")):
            self.header(door, title)
            door.send("Some text\r\r")
            door.wait_for("Is this correct?")
        # Both chose record 1 when they started; both confirm together.
        first.send("y")
        second.send("y")
        for door in (first, second):
            door.wait_for("Press Choice")
        titles = self.read("TITLE.QLD")
        self.assertEqual(len(titles), 120)
        self.assertEqual(sorted([titles[:60], titles[60:]]),
                         [pad("First Node", 60), pad("Second Node", 60)])
        self.assertEqual(len(self.read("REVIEW.QLD")), 2 * 1234)
        latest = self.read("LATEST.QLD")
        self.assertEqual(sorted([latest[72:77], latest[77 + 72:77 + 77]]), ["    1", "    2"])
        for door in (first, second):
            door.leave()


if __name__ == "__main__":
    qlb_pty.QLB = os.path.abspath(sys.argv.pop(1))
    unittest.main()
