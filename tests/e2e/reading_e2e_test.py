#!/usr/bin/python3
"""End-to-end test of Read A Review and Read Subject Reviews with the real
QLB in a pseudo-terminal.

Usage: reading_e2e_test.py PATH/TO/QLB

Builds a small library byte by byte (the record layouts of the data files),
runs QLB on a faked clock with a DOOR32.SYS for a stdio caller, drives it with
keys and reads the screen through a terminal emulator.
"""
import os
import shutil
import sys
import tempfile
import unittest

import qlb_pty
from qlb_pty import Door, pad

WIDTHS = [10, 60, 2, 1, 60, 40, 29, 10] + [73] * 14


def review(title, subject, kind, date, text):
    entries = ["05-01-1985", title, subject, kind, "Ann Author", "Pine Press",
               "Bob Writer", date, text] + [""] * 13
    return "".join(pad(e, w) for e, w in zip(entries, WIDTHS))


def write_library(data_dir, reviews):
    """reviews: list of (title, subject, type, MM-DD-YYYY, text) or None (blank)."""
    parts = {"REVIEW.QLD": [], "INDEX.QLD": [], "TITLE.QLD": []}
    for r in reviews:
        if r is None:
            parts["REVIEW.QLD"].append(" " * 1234)
            parts["INDEX.QLD"].append(" " * 11)
            parts["TITLE.QLD"].append(" " * 60)
            continue
        title, subject, kind, date, text = r
        parts["REVIEW.QLD"].append(review(title, subject, kind, date, text))
        parts["INDEX.QLD"].append(pad(subject, 2) + pad(kind, 1) + date[0:2] + date[3:5] + date[6:10])
        parts["TITLE.QLD"].append(pad(title, 60))
    for name, records in parts.items():
        with open(os.path.join(data_dir, name), "wb") as f:
            f.write("".join(records).encode("latin-1"))


class ReadingEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qlb-e2e-reading-")
        with open(os.path.join(self.dir, "QLB.CFG"), "w") as f:
            f.write("bbs_name = Test BBS\nsysop_name = Sam Sysop\n")
        write_library(self.dir, [
            ("First Book", "7", "1", "01-15-1991", "Read on the same day as the search date."),
            # Control bytes in a title make a record no door wrote (it reads
            # as blank); in a text line they are shown as placeholders.
            ("Second Book", "07", "2", "01-16-1991", "A day \x1b]0;pwned\x07later."),
            None,
            ("Fourth Book", "8", "1", "06-01-1995", "Another subject."),
            ("Fifth Book", "7", "3", "02-01-1991", "Later still."),
        ])

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_read_a_review_and_search_a_subject(self):
        door = Door(self.dir)

        # Read A Review: the title list, a review, back to the list.
        door.wait_for("Press Choice")
        door.send("1")
        door.wait_for("Press (N)ext set or (E)xit")
        lines = door.lines()
        self.assertIn("   1:  First Book", lines)
        self.assertIn("   2:  Second Book", lines)
        self.assertIn("   4:  Fourth Book", lines)
        self.assertFalse(any(line.startswith("   3:") for line in lines))
        door.send("5\r")
        door.wait_for("Press (ENTER) for another review or (E)xit")
        lines = door.lines()
        self.assertEqual(lines[0], " Record number:  5. Copyright 05-01-1985")
        self.assertEqual(lines[1], "         Title: Fifth Book")
        self.assertEqual(lines[2], "       Subject: Child Care and is Not Applicable")
        self.assertEqual(lines[5], "   Reviewed by: Bob Writer. Date: 02-01-1991")
        self.assertEqual(lines[7], "  Later still.")
        door.send("\r")
        door.wait_for("Press (N)ext set or (E)xit")
        door.send("3\r")
        door.wait_for("Record 3 is a blank record")
        door.send(" ")
        door.wait_for("Press (N)ext set or (E)xit")
        door.send("E")

        # Read Subject Reviews: subject 7, all types, since 01-15-1991.
        door.wait_for("Press Choice")
        door.send("2")
        door.wait_for("Enter number of book's subject (1 to 54)")
        door.send("7\r")
        door.wait_for("Press Choice (1 to 4) or (E)xit")
        door.send("4")
        door.wait_for("the date you enter up to and including today 12-16-2026")
        door.send("02-30-1991\r")
        door.wait_for("Invalid date was 02-30-1991")
        door.send("01-15-1991\r")
        door.wait_for("Press (ENTER) for another review or (E)xit")
        self.assertEqual(door.lines()[0], " Record number:  2. Copyright 05-01-1985")
        self.assertEqual(door.lines()[1], "         Title: Second Book")
        self.assertIn("  A day ?]0;pwned?later.", door.lines())
        door.send("\r")
        door.wait_for("Record number:  5.")
        door.send("\r")
        door.wait_for("Enter number of book's subject (1 to 54)")

        # Nothing found, then out to the menu.
        door.send("27\r")
        door.wait_for("Press Choice (1 to 4) or (E)xit")
        door.send("1")
        door.wait_for("Type in the date")
        door.send("\r")
        door.wait_for("There are no reviews for Horror that are Fiction")
        door.send(" ")
        door.wait_for("Enter number of book's subject")
        door.send("e")
        door.leave()

        # The stored escape sequence never reached the terminal.
        self.assertNotIn(b"\x1b]0;pwned", door.raw)
        self.assertNotIn(b"\x07later", door.raw)


if __name__ == "__main__":
    qlb_pty.QLB = os.path.abspath(sys.argv.pop(1))
    unittest.main()
