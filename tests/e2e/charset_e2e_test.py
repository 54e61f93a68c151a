#!/usr/bin/python3
"""End-to-end test of callers on UTF-8 and CP437 terminals sharing a library.

Usage: charset_e2e_test.py PATH/TO/QLB

Each caller's terminal model answers the door's cursor-position request as a
terminal of its character set does; keys are typed in that character set and
the screen is read through it. The data files must hold CP437 whatever the
caller's terminal.
"""
import os
import shutil
import sys
import tempfile
import unittest

import qlb_pty
from qlb_pty import Door

# Every CP437 character a caller may type as text, as Python's own codec
# knows them: bytes 128..254 in two text lines.
ALL_HIGH = bytes(range(0x80, 0xFF))
LINE_1, LINE_2 = ALL_HIGH[:73], ALL_HIGH[73:]


class CharsetEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="qlb-e2e-charset-")
        with open(os.path.join(self.dir, "QLB.CFG"), "w") as f:
            f.write("bbs_name = Test BBS\nsysop_name = Sam Sysop\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def record(self, name, size, number):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()[(number - 1) * size:number * size]

    def enter(self, door, title_keys, title, author, lines):
        """Enters a review; the title is typed with `title_keys` (BS included)."""
        door.wait_for("Press Choice")
        door.send("3")
        door.wait_for("Type in the copyright date")
        door.send("12-31-1990\r")
        door.wait_for("Type in the book's complete name")
        door.type(title_keys)
        # An erased character leaves nothing of itself on the screen.
        door.wait_for(title)
        door.send("\r")
        door.wait_for("Enter number of book's subject")
        door.send("7\r")
        door.wait_for("Is this book")
        door.send("1")
        door.wait_for("author's complete name")
        door.type(author + "\r")
        door.wait_for("publisher's complete name")
        door.send("Pine Press\r")
        door.wait_for("You may enter up to 14 lines of 73 characters.")
        door.type("".join(line + "\r" for line in lines) + "\r")
        door.wait_for("Is this correct?")
        screen = door.lines()
        self.assertIn("       Title 2:" + title, screen)
        self.assertIn("   Author(s) 5:" + author, screen)
        for n, line in enumerate(lines, 9):
            # What CP437 lacks comes back as "?".
            shown = line.encode("cp437", "replace").decode("cp437")
            self.assertIn("%2d:%s" % (n, shown), screen)
        door.send("y")
        door.wait_for("Press Choice")

    def read(self, door, number, title, text):
        door.wait_for("Press Choice")
        door.send("1")
        door.wait_for("Press (N)ext set or (E)xit")
        self.assertIn("   %d:  %s" % (number, title), door.lines())
        door.send("%d\r" % number)
        door.wait_for("Press (ENTER) for another review or (E)xit")
        screen = door.lines()
        self.assertEqual(screen[1], "         Title: " + title)
        self.assertEqual(screen[7], "  " + text)
        door.send("\r")
        door.wait_for("Press (N)ext set or (E)xit")
        door.send("e")

    def test_utf8_and_cp437_callers_read_each_others_reviews(self):
        utf8 = Door(self.dir, "Una Eight", terminal="utf8")
        all_high = [LINE_1.decode("cp437"), LINE_2.decode("cp437")]
        self.enter(utf8, "Caf\u00e8\x7f\u00e9 Cr\u00e8me", "Caf\u00e9 Cr\u00e8me",
                   "Zo\u00eb Bront\u00eb", all_high + ["Na\u00efve \u2014 \u20ac5"])
        utf8.leave()

        review = self.record("REVIEW.QLD", 1234, 1)
        self.assertEqual(review[10:70], "Café Crème".encode("cp437").ljust(60))
        self.assertEqual(review[73:133], "Zoë Brontë".encode("cp437").ljust(60))
        self.assertEqual(review[212:285], LINE_1)
        self.assertEqual(review[285:358], LINE_2.ljust(73))
        # What CP437 lacks (the dash, the euro sign) is stored as "?".
        self.assertEqual(review[358:431], b"Na\x8bve ? ?5".ljust(73))
        self.assertEqual(self.record("TITLE.QLD", 60, 1), review[10:70])
        self.assertEqual(self.record("LATEST.QLD", 77, 1)[:10], b"Caf\x82 Cr\x8ame")

        cp437 = Door(self.dir, "Carl Dos", terminal="cp437")
        self.read(cp437, 1, "Café Crème", all_high[0])
        self.enter(cp437, "\u00dcbex\x7fr \u00c4rger", "\u00dcber \u00c4rger",
                   "No\u00ebl Fran\u00e7ois", ["\u00bd price, \u00e0 la carte"])
        cp437.leave()
        review = self.record("REVIEW.QLD", 1234, 2)
        self.assertEqual(review[10:70], b"\x9aber \x8erger".ljust(60))
        self.assertEqual(review[212:285], b"\xab price, \x85 la carte".ljust(73))

        utf8 = Door(self.dir, "Una Eight", terminal="utf8")
        self.read(utf8, 2, "Über Ärger", "½ price, à la carte")
        utf8.leave()
        self.assertIn("Über Ärger".encode("utf-8"), utf8.raw)

    def test_cp437_session_takes_utf8_keys_and_sends_no_c1_control(self):
        # A BBS that converts the door's output for a UTF-8 caller but hands
        # the caller's keys on as typed: the probe finds a CP437 terminal
        # (two columns for its two bytes) and the keys come in UTF-8.
        door = Door(self.dir, "Enid Ma", terminal="cp437")
        door.encoding = "utf-8"
        # "┬¢" typed is CP437 C2 9B, the UTF-8 form of the C1 control CSI:
        # it is stored as typed and never sent as it is.
        self.enter(door, "Caf\u00e8\x7f\u00e9 \u252c\u00a2", "Caf\u00e9 \u252c?",
                   "Zo\u00eb Bront\u00eb", ["Na\u00efve \u2500 text"])
        review = self.record("REVIEW.QLD", 1234, 1)
        self.assertEqual(review[10:70], b"Caf\x82 \xc2\x9b".ljust(60))
        self.assertEqual(review[73:133], b"Zo\x89 Bront\x89".ljust(60))
        self.assertEqual(review[212:285], b"Na\x8bve \xc4 text".ljust(73))
        self.read(door, 1, "Caf\u00e9 \u252c?", "Na\u00efve \u2500 text")
        door.leave()
        self.assertNotIn(b"\xc2\x9b", door.raw)
        with open(os.path.join(self.dir, "QLB.LOG"), "rb") as f:
            self.assertIn(b"charset cp437 (the terminal answered)", f.read())

    def test_cp437_caller_pastes_box_art(self):
        # Pasted at once, "┌┬┐├┤┬░" holds pairs that are also UTF-8 (┬┐ is the
        # UTF-8 of ¿), but ┌ then ┬ never comes from a UTF-8 terminal: the
        # caller types CP437, and everything stays as pasted, later text too.
        door = Door(self.dir, "Carl Dos", terminal="cp437")
        grid = "\u250c\u252c\u2510\u251c\u2524\u252c\u2591 grid"
        self.enter(door, grid, grid, "Ann \u251c\u2310", ["\u252c\u2591 \u251c\u2524"])
        door.leave()
        review = self.record("REVIEW.QLD", 1234, 1)
        self.assertEqual(review[10:70], b"\xda\xc2\xbf\xc3\xb4\xc2\xb0 grid".ljust(60))
        self.assertEqual(review[73:133], b"Ann \xc3\xa9".ljust(60))
        self.assertEqual(review[212:285], b"\xc2\xb0 \xc3\xb4".ljust(73))


if __name__ == "__main__":
    qlb_pty.QLB = os.path.abspath(sys.argv.pop(1))
    unittest.main()
