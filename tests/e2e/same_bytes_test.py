#!/usr/bin/python3
"""The same session gives the same bytes on every architecture.

Usage: same_bytes_test.py QLB QLB-SORT [QLB QLB-SORT]...

Each pair of programs (one architecture's build, run natively or through
qemu-user and binfmt) gets a copy of one library of 201 reviews with CP437
high bytes and blank records, on a clock set after 2038-01-19: a caller on a
CP437 terminal enters a review with high bytes in its title, author and text
and reads one back, then QLB-SORT compacts the library. Every pair must leave
byte-identical REVIEW.QLD, INDEX.QLD, TITLE.QLD, LATEST.QLD and bulletin page
and send the caller the same bytes; the new review's entry date, the bulletin
and every QLB.LOG line must carry the faked date. Each build's faked clock
(tests/fake_clock) is found through $QLB_FAKE_CLOCK or beside its QLB.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

import qlb_pty
from qlb_pty import Door, faked_clock, pad

CLOCK = "@2040-06-15 10:00:00"
DATE, LOG_DATE = "06-15-2040", "2040-06-15"
FILES = ("REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD", "BULLETIN.TXT")
WIDTHS = [10, 60, 2, 1, 60, 40, 29, 10] + [73] * 14
WORDS = ["road", "river", "caf\x82", "na\x8bve", "\x9a ber", "se\xa4or", "\x9b5", "m\x82tier",
         "garden", "winter", "\xe1eta", "light", "stone", "\x94l"]


def field(text, width):
    return pad(text, width).encode("latin-1")


def make_library(d):
    """201 reviews in no order, every 13th record blank, and a bulletin of
    the ten latest."""
    rng = random.Random(2040)
    review, index, title, latest = [], [], [], []
    for n in range(1, 202):
        if n % 13 == 0:
            review.append(b" " * 1234)
            index.append(b" " * 11)
            title.append(b" " * 60)
            continue
        name = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 5))).title()
        date = "%02d-%02d-%04d" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(1985, 2040))
        entries = ["01-01-1980", name, str(rng.randint(1, 54)), str(rng.randint(1, 3)),
                   "Ann \x8erhus", "Pine Press", "Rita Reviewer", date]
        entries += [" ".join(rng.choice(WORDS) for _ in range(8)) for _ in range(3)] + [""] * 11
        review.append(b"".join(field(e, w) for e, w in zip(entries, WIDTHS)))
        index.append(field(entries[2], 2) + field(entries[3], 1)
                     + field(date[0:2] + date[3:5] + date[6:10], 8))
        title.append(field(name, 60))
        if len(latest) < 10:
            latest.append(field(name.ljust(62, ".") + date, 72) + b"%5d" % n)
    for name, records in (("REVIEW.QLD", review), ("INDEX.QLD", index),
                          ("TITLE.QLD", title), ("LATEST.QLD", latest)):
        with open(os.path.join(d, name), "wb") as f:
            f.write(b"".join(records))
    with open(os.path.join(d, "QLB.CFG"), "w") as f:
        f.write("bbs_name = Same Bytes BBS\nsysop_name = Sam Sysop\nbulletin = BULLETIN.TXT\n")


def session(d):
    """The caller's session; returns every byte the door sent."""
    door = Door(d, "Carl Dos", terminal="cp437")
    door.wait_for("Press Choice")
    door.send("3")
    for prompt, answer in (("Type in the copyright date", "12-31-1990"),
                           ("Type in the book's complete name", "Caf\u00e9 \u00bd in \u00dcrach"),
                           ("Enter number of book's subject", "12")):
        door.wait_for(prompt)
        door.type(answer + "\r")
    door.wait_for("Is this book")
    door.send("1")
    for prompt, answer in (("author's complete name", "Zo\u00eb \u00c4ppel"),
                           ("publisher's complete name", "Na\u00efve Press")):
        door.wait_for(prompt)
        door.type(answer + "\r")
    door.wait_for("You may enter up to 14 lines of 73 characters.")
    door.type("A r\u00e9sum\u00e9 of a long road: \u00a3 5, \u00bc of it by river, and the"
              " last \u00b1 mile on foot \u2592\u2592 through snow.\r\r")
    door.wait_for("Is this correct?")
    door.send("y")
    door.wait_for("Press Choice")
    door.send("1")
    door.wait_for("Enter number and press (ENTER)")
    door.send("13\r")
    door.wait_for("Press (ENTER) for another review or (E)xit")
    door.send("e")
    door.leave()
    return door.raw


def run(qlb, sort, library):
    d = tempfile.mkdtemp(prefix="qlb-same-bytes-")
    shutil.copytree(library, d, dirs_exist_ok=True)
    qlb_pty.QLB = qlb
    qlb_pty.FAKETIME = CLOCK
    shown = session(d)
    with open(os.path.join(d, "REVIEW.QLD"), "rb") as f:
        new = f.read()[12 * 1234:13 * 1234]
    subprocess.run([sort, d], env=faked_clock(CLOCK, sort), check=True, timeout=120)
    out = {"the caller's screen": shown}
    for name in FILES:
        with open(os.path.join(d, name), "rb") as f:
            out[name] = f.read()
    with open(os.path.join(d, "QLB.LOG"), "rb") as f:
        log = f.read().decode("latin-1").splitlines()
    shutil.rmtree(d)
    return out, new, log


def first_difference(a, b):
    n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return "lengths %d and %d, first difference at byte %d: %r / %r" % (
        len(a), len(b), n, a[n:n + 16], b[n:n + 16])


def main(args):
    if len(args) < 2 or len(args) % 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    library = tempfile.mkdtemp(prefix="qlb-same-bytes-lib-")
    make_library(library)
    faults, reference = [], None
    for qlb, sort in zip(args[0::2], args[1::2]):
        qlb, sort = os.path.abspath(qlb), os.path.abspath(sort)
        out, new, log = run(qlb, sort, library)
        # The new review took the first blank record, 13.
        if new[202:212] != DATE.encode() or new[10:25] != b"Caf\x82 \xab in \x9arach":
            faults.append("%s: the new review's record is %r" % (qlb, new[:212]))
        if ("as of " + DATE).encode() not in out["BULLETIN.TXT"]:
            faults.append("%s: the bulletin is not dated %s" % (qlb, DATE))
        stamps = {line[:10] for line in log}
        if not log or stamps != {LOG_DATE}:
            faults.append("%s: QLB.LOG dates %s, not %s" % (qlb, sorted(stamps), LOG_DATE))
        if reference is None:
            reference = (qlb, out)
            continue
        for name, data in out.items():
            if data != reference[1][name]:
                faults.append("%s differs between %s and %s: %s" % (
                    name, reference[0], qlb, first_difference(reference[1][name], data)))
    shutil.rmtree(library)
    for fault in faults:
        print(fault, file=sys.stderr)
    if not faults:
        print("%d builds: the same bytes" % (len(args) // 2))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
