#!/usr/bin/python3
"""Faults against the real programs, each case ending with a look at the data
files:

- hang-up (the pty's master closed) at every kind of prompt, and SIGHUP or
  SIGTERM from the BBS: the door ends within two seconds and no file changed;
- SIGKILL and SIGTERM during a save and a delete, between the writes of the
  three files (strace fault injection): the other reviews are intact and a
  door started next works; the state left behind is reported;
- QLB-SORT killed at its file-changing system calls: after the next door
  start the library is the whole old one or the whole new one;
- a caller who stops reading (a socket never read): the door still ends at
  its time limit, at SIGHUP, and once judged gone, with its memory bounded;
- a full disk (a small tmpfs, else RLIMIT_FSIZE) during a save, a delete and
  a sort: the door's error report or delete message, QLB-SORT's error 61 in
  QLB-SORT.ERR, and consistent files.

Usage: fault_test.py [--quick] [--only TEXT,...] [--no-tmpfs] [--qlb PATH] [--sort PATH] [--keep]
Prints one line per case and a summary line; exit status 0 when all passed.
"""
import argparse
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

CALLER = "Alice Reader"
OTHER = "Bob Writer"
DATE = "05-01-2026"


class CaseFailed(Exception):
    pass


def require(cond, message):
    if not cond:
        raise CaseFailed(message)


# ------------------------------------------------------------ the libraries

def door_library(d, reviews=8, blank=4):
    """Reviews 1..N, record `blank` blank (None: no blank record, so a new
    review is appended); 1 to 3 written by the caller, the rest by another;
    the bulletin lists the latest ones."""
    recs, latest = [], []
    for n in range(1, reviews + 1):
        if n == blank:
            recs.append(None)
            continue
        title = "Book %02d of the proof" % n
        recs.append(pk.review_bytes(title, subject=str(n), kind=str(n % 3 + 1), date=DATE,
                                    reviewer=CALLER if n <= 3 else OTHER,
                                    text=("Review %d, line one." % n, "Line two.")))
        latest.insert(0, (title, DATE, n))
    pk.write_library(d, recs, latest[:10])


def sort_library(d, reviews=40):
    """Reviews in reverse title order with every fifth one deleted, and a
    bulletin naming some of the kept ones: QLB-SORT has work."""
    recs = []
    for n in range(1, reviews + 1):
        recs.append(None if n % 5 == 0 else
                    pk.review_bytes("Title %03d" % (reviews + 1 - n), subject=str(n % 54 + 1),
                                    date=DATE, reviewer=OTHER))
    pk.write_library(d, recs, [("Title %03d" % (reviews + 1 - n), DATE, n)
                               for n in (1, 2, 3, 7, 11, 19, 33, 39)])


def old_records_intact(before, d, records):
    """The given records of the three files as they were."""
    now = pk.snapshot(d)
    for name, size in (("REVIEW.QLD", pk.REVIEW_LEN), ("INDEX.QLD", pk.INDEX_LEN),
                       ("TITLE.QLD", pk.TITLE_LEN)):
        for n in records:
            if (now[name] or "")[(n - 1) * size:n * size] != before[name][(n - 1) * size:n * size]:
                return False
    return True


def first_page_titles(d):
    return [t for n, t in pk.Library(d).titles().items() if n <= 20]


def extra_files(d, allowed=("QLB.LCK", "QLB.JNL")):
    """Files the run left in the data directory beyond the library's own and
    the run log."""
    own = set(pk.DATA_FILES) | {"QLB.CFG", "BULLETIN.TXT", "node1", "QLB.LOG", "QLB.LOG.1"} | set(allowed)
    return sorted(set(os.listdir(d)) - own)


# ------------------------------------------------------------------ context

class Context:
    def __init__(self, qlb, sort, quick, keep):
        self.qlb, self.sort, self.quick, self.keep = qlb, sort, quick, keep
        self.root = tempfile.mkdtemp(prefix="qlb-faults-")
        self.disk = None

    def data_dir(self, fill=door_library, parent=None):
        d = pk.make_data_dir(parent or self.root)
        if fill:
            fill(d)
        self.drop = pk.write_drop_file(d, "node1", CALLER)
        return d

    def session(self, d, **kw):
        return pk.Session(self.qlb, d, self.drop, **kw)

    def next_door_works(self, d, old_titles):
        """A door started next: the menu, every review listed that should be,
        a new review stored and read back, and a normal exit. Returns the
        record number the new review got."""
        s = self.session(d)
        try:
            s.reach_menu()
            s.send("1")
            text = s.wait_for("Enter number and press (ENTER)")
            for t in old_titles:
                require(t in text, "next door: %r not in the title list:\n%s" % (t, text))
            s.send("e")
            s.reach_menu()
            target = pk.enter_review(s, "Entered After The Fault", "Ann Author", "Pine Press",
                                     ["After the fault."])
            n = pk.confirm_save(s, target)
            s.send("1")
            s.wait_for("Enter number and press (ENTER)")
            s.send("%d\r" % n)
            text = s.wait_for("for another review or (E)xit")
            require("Title: Entered After The Fault" in text, "next door: review %d not shown" % n)
            s.send("e")
            s.reach_menu()
            s.leave()
            return n
        finally:
            s.kill()

    def close(self, ok):
        if self.disk:
            self.disk.release()
        if self.keep or not ok:
            print("data directories kept under " + self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


# ------------------------------------------------------------ hang-up cases

ENTRY = [("3", "Type in the copyright date"), ("12-31-1990\r", "book's complete name"),
         ("Hung Up Title\r", "Enter number of book's subject"), ("7\r", "Is this book"),
         ("2", "author's complete name"), ("Ann Author\r", "publisher's complete name"),
         ("Pine Press\r", "characters.")]
EDIT = ENTRY + [("A line of text\r\r", "Is this correct?")]

PROMPTS = [
    ("main menu", []),
    ("title list", [("1", "Enter number and press (ENTER)")]),
    ("review shown", [("1", "Enter number and press"), ("1\r", "for another review or (E)xit")]),
    ("subject screen", [("2", "Enter number of book's subject")]),
    ("type of book to search", [("2", "book's subject"), ("7\r", "Press Choice (1 to 4)")]),
    ("date prompt", [("2", "book's subject"), ("7\r", "(1 to 4)"), ("4", "Type in the date")]),
    ("copyright date prompt", ENTRY[:1]),
    ("title prompt", ENTRY[:2]),
    ("subject prompt", ENTRY[:3]),
    ("type prompt", ENTRY[:4]),
    ("author(s) prompt", ENTRY[:5]),
    ("publisher prompt", ENTRY[:6]),
    ("text entry, line half typed", ENTRY + [("Half a line", "Half a line")]),
    ("edit screen", EDIT),
    ("text line edit", EDIT + [("9\r", "You must type the entire line")]),
    ("delete number prompt", [("4", "Enter review number")]),
    ("delete confirmation", [("4", "Enter review number"), ("1\r", "to terminate")]),
    ("key press after a blank record", [("4", "Enter review number"), ("4\r", "is a blank record.")]),
    ("help menu", [("5", "Press Choice (1 to 5)")]),
    ("help page end", [("5", "Press Choice (1 to 5)"), ("2", "(ENTER) continue or (E)xit")]),
    ("exit question", [("7", "Press (Y) or (N)")]),
]


def hang_up_case(steps, how):
    def run(ctx):
        d = ctx.data_dir()
        before, files_before = pk.snapshot(d), extra_files(d)
        s = ctx.session(d)
        try:
            s.reach_menu()
            for keys, wait in steps:
                s.send(keys)
                s.wait_for(wait)
            started = time.time()
            if how == "pty":
                s.hang_up()
            else:
                os.kill(s.child.pid, how)
            status = s.exit_status(2.0)
            took = time.time() - started
        finally:
            s.kill()
        require(status is not None, "still running 2 s after the hang-up")
        require(status == 0, "ended with status %r" % status)
        require(pk.snapshot(d) == before, "data files changed")
        require(extra_files(d) == files_before, "left files: %s" % extra_files(d))
        problems = pk.Library(d).problems()
        require(not problems, "; ".join(problems))
        return "ended in %.2f s with status 0, files unchanged" % took
    return run


def hang_up_while_saving(ctx):
    """(Y) on the edit screen and the line dropped in the same instant: the
    review is stored whole or not at all, and the door ends."""
    d = ctx.data_dir(lambda d: door_library(d, 8, None))
    before = pk.snapshot(d)
    s = ctx.session(d)
    try:
        s.reach_menu()
        pk.enter_review(s, "Saved As The Line Dropped", "Ann Author", "Pine Press", ["Text."])
        s.child.send("y")
        s.hang_up()
        status = s.exit_status(2.0)
    finally:
        s.kill()
    require(status == 0, "status %r" % status)
    require(old_records_intact(before, d, range(1, 9)), "an old record changed")
    problems = pk.Library(d).problems()
    require(not problems, "; ".join(problems))
    stored = "Saved As The Line Dropped" in pk.Library(d).titles().values()
    listed = "Saved As The Line Dropped" in (pk.get(d, "LATEST.QLD") or "")
    return "ended with status 0; review %s, bulletin %s, files consistent" % (
        "stored" if stored else "not stored", "lists it" if listed else "does not list it")


# ----------------------------------------------------- killed during a save

def describe(before_count, d):
    lib = pk.Library(d)
    parts = []
    for name, size, data in (("REVIEW", pk.REVIEW_LEN, lib.review), ("INDEX", pk.INDEX_LEN, lib.index),
                             ("TITLE", pk.TITLE_LEN, lib.title)):
        extra = len(data) - before_count * size
        parts.append("%s %+d" % (name, extra // size) + ("" if extra % size == 0 else " (+%d bytes)" % extra))
    return ", ".join(parts)


def killed_save_case(sig, at_write, blank):
    """The door saving a new review gets `sig` on entry to its `at_write`-th
    pwrite (1 the journal entry in QLB.JNL, 2 REVIEW, 3 INDEX, 4 TITLE, 5 the
    journal cleared, 6 the journal entry of LATEST, 7 LATEST, 8 the journal
    cleared, 9 the bulletin page); the review is appended (blank
    None) or reuses the blank record. The next door must find the files
    consistent, finishing a write the killed door left half done."""
    def run(ctx):
        d = ctx.data_dir(lambda d: door_library(d, 8, blank))
        before = pk.snapshot(d)
        others = [n for n in range(1, 9) if n != blank]
        old_titles = first_page_titles(d)
        inject = "inject=pwrite64:signal=%s:when=%d" % (sig, at_write)
        s = ctx.session(d, strace=["-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e", inject])
        try:
            s.reach_menu()
            target = pk.enter_review(s, "Saved While Killed", "Ann Author", "Pine Press", ["Text."])
            s.send("y")
            status = s.exit_status(5.0)
        finally:
            s.kill()
        require(status is not None, "the door still runs 5 s after %s" % sig)
        require(old_records_intact(before, d, others), "another record changed")
        lib = pk.Library(d)
        state = "status %s; %s" % (status, describe(8, d))
        if blank:
            got = [name for name, data, size in (("REVIEW", lib.review, pk.REVIEW_LEN),
                                                 ("INDEX", lib.index, pk.INDEX_LEN),
                                                 ("TITLE", lib.title, pk.TITLE_LEN))
                   if data[(blank - 1) * size:blank * size].strip()]
            state += ", record %d written in %s" % (blank, "+".join(got) or "none")
        if lib.latest == before["LATEST.QLD"]:
            state += ", LATEST unchanged"
        else:
            state += ", LATEST %s" % ("lists it" if "Saved While Killed" in lib.latest else "changed")
        problems = lib.problems()
        state += ", consistent" if not problems else ", NOT consistent (%s)" % problems[0]
        sorted_dir = d + "-sorted"
        shutil.copytree(d, sorted_dir)
        r = pk.run([ctx.sort], sorted_dir, timeout=60)
        state += "; QLB-SORT on it: " + ("ok" if r.returncode == 0 else
                                        (pk.get(sorted_dir, "QLB-SORT.ERR") or "?")[:25].strip())
        n = ctx.next_door_works(d, old_titles)
        require(old_records_intact(before, d, others), "the next door changed another record")
        after = pk.Library(d).problems()
        state += "; next door works, stored record %d (target was %d), then %s" % (
            n, target, "consistent" if not after else "NOT consistent (%s)" % after[0])
        require(not after, state)
        return state
    return run


def killed_delete_case(sig, at_write):
    """Deleting review 2 (listed in the bulletin, with a bulletin page):
    pwrite 1 the journal entry of LATEST, 2 LATEST, 3 the journal cleared,
    4 the page, 5 the journal entry of the records, 6 REVIEW, 7 INDEX,
    8 TITLE."""
    def run(ctx):
        d = ctx.data_dir()
        before = pk.snapshot(d)
        inject = "inject=pwrite64:signal=%s:when=%d" % (sig, at_write)
        s = ctx.session(d, strace=["-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e", inject])
        try:
            s.reach_menu()
            s.send("4")
            s.wait_for("Enter review number")
            s.send("2\r")
            s.wait_for("to terminate")
            s.send("y")
            status = s.exit_status(5.0)
        finally:
            s.kill()
        require(status is not None, "the door still runs 5 s after %s" % sig)
        now = pk.snapshot(d)
        for name, size in (("REVIEW.QLD", pk.REVIEW_LEN), ("INDEX.QLD", pk.INDEX_LEN), ("TITLE.QLD", pk.TITLE_LEN)):
            for n in (1, 3, 5, 6, 7, 8):
                require(now[name][(n - 1) * size:n * size] == before[name][(n - 1) * size:n * size],
                        "record %d of %s changed" % (n, name))
        rec = pk.Library(d)
        blank = [name[:-4] for name, size in (("REVIEW.QLD", pk.REVIEW_LEN), ("INDEX.QLD", pk.INDEX_LEN),
                                              ("TITLE.QLD", pk.TITLE_LEN))
                 if not now[name][size:2 * size].strip()]
        state = "%s: record 2 blank in %s, LATEST %s" % (
            sig, "+".join(blank) or "none", "still lists it" if "Book 02" in rec.latest else "no longer lists it")
        problems = rec.problems()
        state += ", consistent" if not problems else ", NOT consistent (%s)" % problems[0]
        # A delete whose journal entry reached the disk is finished by the
        # next door; one killed before that never happened. Either way the
        # other reviews stay listed.
        ctx.next_door_works(d, [t for t in first_page_titles(d) if not t.startswith("Book 02")])
        after = pk.Library(d).problems()
        state += "; next door works, then " + ("consistent" if not after else "NOT consistent (%s)" % after[0])
        require(not after, state)
        return state
    return run


# --------------------------------------------------------- QLB-SORT killed

CHANGING_CALLS = ["openat", "pwrite64", "write", "fsync", "rename", "unlink", "ftruncate"]


class SortKill:
    """The old and new library of one generated library, and the count of
    each file-changing call of a complete QLB-SORT run."""

    def __init__(self, ctx):
        self.origin = ctx.data_dir(sort_library)
        self.old = pk.snapshot(self.origin)
        done = self.origin + "-done"
        shutil.copytree(self.origin, done)
        trace = os.path.join(ctx.root, "sort-trace.txt")
        r = pk.run(["/usr/bin/strace", "-qq", "-f", "-o", trace, "-e", "trace=" + ",".join(CHANGING_CALLS),
                    ctx.sort], done, timeout=60)
        require(r.returncode == 0, "QLB-SORT failed on the generated library")
        self.new = pk.snapshot(done)
        require(self.new != self.old, "QLB-SORT changed nothing")
        self.counts = {}
        with open(trace) as f:
            for line in f:
                m = re.match(r"(?:\d+ +)?(\w+)\(", line)
                if m and m.group(1) in CHANGING_CALLS:
                    self.counts[m.group(1)] = self.counts.get(m.group(1), 0) + 1

    def points(self, quick):
        pts = [(call, k) for call in CHANGING_CALLS for k in range(1, self.counts.get(call, 0) + 1)]
        if quick:
            # Every rename (the commit), and a spread of the others.
            renames = [p for p in pts if p[0] == "rename"]
            others = [p for p in pts if p[0] != "rename"]
            step = max(1, len(others) // 8)
            pts = others[::step] + renames
        return pts


def sort_kill_case(ctx, sk, call, k):
    d = sk.origin + "-%s-%d" % (call, k)
    shutil.copytree(sk.origin, d)
    r = pk.run(["/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                "inject=%s:signal=SIGKILL:when=%d" % (call, k), ctx.sort], d, timeout=60)
    require(r.returncode != 0, "QLB-SORT was not killed")
    # The door started next rolls an unfinished commit forward.
    s = ctx.session(d)
    try:
        s.reach_menu()
        s.leave()
    finally:
        s.kill()
    now = pk.snapshot(d)
    state = "old" if now == sk.old else "new" if now == sk.new else None
    require(state, "neither the old nor the new library")
    problems = pk.Library(d).problems()
    require(not problems, "; ".join(problems))
    require(not os.path.exists(os.path.join(d, "QLB-SORT.CMT")), "the commit record is left")
    left = [f for f in extra_files(d) if f.endswith(".TMP")]
    # Work files of a run killed before its commit stay until QLB-SORT runs
    # again; that run finishes the sort and leaves none.
    r = pk.run([ctx.sort], d, timeout=60)
    require(r.returncode == 0 and pk.snapshot(d) == sk.new, "the next QLB-SORT did not finish the sort")
    require(not [f for f in extra_files(d) if f.endswith(".TMP")], "work files after the next QLB-SORT")
    return state + (" (work files %s left until the next QLB-SORT)" % "+".join(left) if left else "")


# ----------------------------------------------------------------- full disk

class Disk:
    """A small file system to fill: a tmpfs when mount is allowed, else the
    file-size limit RLIMIT_FSIZE on the programs (SIGXFSZ ignored, so a write
    past it fails with EFBIG)."""

    def __init__(self, root, try_tmpfs=True):
        self.mount = os.path.join(root, "tmpfs")
        os.makedirs(self.mount)
        self.tmpfs = try_tmpfs and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.mount], capture_output=True).returncode == 0
        self.method = "tmpfs" if self.tmpfs else "RLIMIT_FSIZE"
        self.limit = None

    def release(self):
        if self.tmpfs:
            subprocess.run(["umount", self.mount], capture_output=True)

    def fill(self, leave=0):
        """Takes every free block of the tmpfs but `leave` bytes."""
        fd = os.open(os.path.join(self.mount, "FILLER"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            for size in (65536, 4096, 512, 64, 8, 1):
                try:
                    while os.write(fd, b"\0" * size) > 0:
                        pass
                except OSError:
                    pass
            if leave:
                os.ftruncate(fd, os.fstat(fd).st_size - leave)
        finally:
            os.close(fd)

    def free(self):
        if self.tmpfs:
            os.unlink(os.path.join(self.mount, "FILLER"))
        self.limit = None

    def preexec(self):
        if self.limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.limit, self.limit))


def disk(ctx):
    if ctx.disk is None:
        ctx.disk = Disk(ctx.root, ctx.try_tmpfs)
    # A fresh tmpfs for every case, so earlier cases leave nothing in it.
    if ctx.disk.tmpfs:
        for name in os.listdir(ctx.disk.mount):
            p = os.path.join(ctx.disk.mount, name)
            shutil.rmtree(p) if os.path.isdir(p) else os.unlink(p)
    return ctx.disk


def full_disk_save_case(reviews, crossing):
    """A save on a full disk: REVIEW.QLD of `reviews` records, so that the
    append needs a new block of the tmpfs (crossing "REVIEW"), or only
    INDEX.QLD's append does ("INDEX", tmpfs only)."""
    def run(ctx):
        dk = disk(ctx)
        if crossing == "INDEX" and not dk.tmpfs:
            return "SKIP (needs tmpfs)"
        d = ctx.data_dir(lambda d: door_library(d, reviews, None), parent=dk.mount if dk.tmpfs else None)
        before = pk.snapshot(d)
        old_titles = first_page_titles(d)
        if dk.tmpfs:
            dk.fill()
        else:
            dk.limit = len(before["REVIEW.QLD"]) + 800
        s = pk.Session(ctx.qlb, d, ctx.drop, preexec_fn=dk.preexec)
        try:
            s.reach_menu()
            pk.enter_review(s, "Saved On A Full Disk", "Ann Author", "Pine Press", ["Text."])
            s.send("y")
            s.wait_for("Error #", "minutes remaining)")
            status = s.exit_status(5)
            text = s.since_mark()
        finally:
            s.kill()
        report = [line.strip() for line in text.splitlines() if line.strip()][-3:]
        require(len(report) == 3 and report[0] == "Disk is full!"
                and report[1] == "Please notify SysOp: Program failure in Main Module of Quilbury."
                and report[2].startswith("Error # 61 in line"), "no disk-full report: %s" % report)
        require(status == 2, "ended with status %r" % status)
        require(old_records_intact(before, d, range(1, reviews + 1)), "an old record changed")
        problems = pk.Library(d).problems()
        state = "%s, then %s" % (report[2], describe(reviews, d))
        dk.free()
        n = ctx.next_door_works(d, old_titles)
        after = pk.Library(d).problems()
        require(not problems, "after the failed save: %s (%s)" % ("; ".join(problems), state))
        require(not after, "after the next door: " + "; ".join(after))
        return state + "; consistent; next door stored record %d" % n
    return run


def full_disk_delete_case(ctx):
    dk = disk(ctx)
    d = ctx.data_dir(parent=dk.mount if dk.tmpfs else None)
    before = pk.snapshot(d)
    if dk.tmpfs:
        dk.fill()
    else:
        dk.limit = 1000  # LATEST.QLD (770 bytes) fits, the bulletin page does not
    s = pk.Session(ctx.qlb, d, ctx.drop, preexec_fn=dk.preexec)
    try:
        s.reach_menu()
        s.send("4")
        s.wait_for("Enter review number")
        s.send("2\r")
        s.wait_for("to terminate")
        s.send("y")
        text = s.wait_for("record not deleted", "has been deleted.")
        require("There has been a program error and the record not deleted" in text,
                "no delete failure message:\n" + text)
        s.wait_for("Enter review number", timeout=20)
        s.send("e")
        s.reach_menu()
        s.leave()
    finally:
        s.kill()
    dk.free()
    lib = pk.Library(d)
    require(lib.review == before["REVIEW.QLD"] and lib.index == before["INDEX.QLD"]
            and lib.title == before["TITLE.QLD"], "the review files changed")
    problems = lib.problems()
    require(not problems, "; ".join(problems))
    return "message shown, review 2 kept, LATEST %s" % (
        "unchanged" if lib.latest == before["LATEST.QLD"] else "without its entry")


def full_disk_sort_case(ctx):
    dk = disk(ctx)
    d = ctx.data_dir(sort_library, parent=dk.mount if dk.tmpfs else None)
    before = pk.snapshot(d)
    if dk.tmpfs:
        dk.fill(leave=8192)  # room for the error log, not for the work files
    else:
        dk.limit = 4096
    r = subprocess.run([ctx.sort], cwd=d, stdin=subprocess.DEVNULL, capture_output=True,
                       preexec_fn=dk.preexec, timeout=60)
    log = (pk.get(d, "QLB-SORT.ERR") or "")[:25].strip()
    dk.free()
    require(r.returncode == 1, "QLB-SORT ended with %d" % r.returncode)
    require(log.startswith("Error 61 in line"), "QLB-SORT.ERR holds %r" % log)
    require(pk.snapshot(d) == before, "the library changed")
    left = [f for f in extra_files(d, ("QLB.LCK", "QLB.JNL", "QLB-SORT.ERR")) if f != "FILLER"]
    require(not left, "left behind: %s" % left)
    r = pk.run([ctx.sort], d, timeout=60)
    require(r.returncode == 0 and not pk.Library(d).problems(), "QLB-SORT with room failed")
    return "QLB-SORT.ERR: %s; old library whole; sorted once there was room" % log


# ---------------------------------------------------- a caller who stops reading

def stalled_door(ctx, d, minutes):
    """QLB on a socket (DOOR32.SYS comm type 2) with small buffers whose
    caller end is never read; returns (process, caller socket)."""
    door_end, caller_end = socket.socketpair()
    door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    caller_end.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    drop = os.path.join(d, "node1", "DOOR32.SYS")
    with open(drop, "w") as f:
        f.write("\r\n".join(["2", str(door_end.fileno()), "38400", "Proof BBS 1.0", "1", CALLER,
                              CALLER.split()[0], "10", str(minutes), "1", "1"]) + "\r\n")
    env = dict(os.environ, TZ="UTC", LD_PRELOAD=pk.FAKETIME_LIB, FAKETIME="+0 x10",
               ASAN_OPTIONS=pk.asan_options(os.environ, "verify_asan_link_order=0"))
    with open(os.path.join(d, "stderr.txt"), "w") as err:
        proc = subprocess.Popen([ctx.qlb, "-D", drop], cwd=d, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err,
                                pass_fds=[door_end.fileno()])
    door_end.close()
    return proc, caller_end


def fill_the_line(caller, rounds=12):
    """Keys that draw screens (title list and back), never reading them."""
    time.sleep(1.0)
    for _ in range(rounds):
        caller.send(b"1")
        time.sleep(0.05)
        caller.send(b"e")
        time.sleep(0.05)


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def stalled_case(how):
    def run(ctx):
        d = ctx.data_dir()
        before = pk.snapshot(d)
        proc, caller = stalled_door(ctx, d, 1 if how == "time limit" else 60)
        peak = 0
        try:
            fill_the_line(caller)
            unread = len(caller.recv(1 << 20, socket.MSG_PEEK | socket.MSG_DONTWAIT))
            started = time.time()
            if how == "time limit":
                limit = 40  # one minute at ten times speed, the good-bye, slack
            elif how == "SIGHUP":
                proc.send_signal(signal.SIGHUP)
                limit = 2
            else:  # typing without reading: judged gone, memory bounded
                limit = 45
                while proc.poll() is None and time.time() - started < limit:
                    try:
                        caller.send(b"1e", socket.MSG_DONTWAIT)
                    except BlockingIOError:
                        pass
                    peak = max(peak, rss_kib(proc.pid))
                    time.sleep(0.02)
            try:
                status = proc.wait(max(0.1, limit - (time.time() - started)))
            except subprocess.TimeoutExpired:
                status = None
            took = time.time() - started
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            caller.close()
        require(status is not None, "still running %d s after the %s" % (limit, how))
        require(status == 0, "ended with status %r" % status)
        require(pk.snapshot(d) == before, "data files changed")
        if peak:
            require(peak < 64 * 1024, "the door grew to %d KiB" % peak)
        return "ended %.1f s after the %s (%d bytes waited unread%s)" % (
            took, how, unread, ", peak RSS %d KiB" % peak if peak else "")
    return run


# ------------------------------------------------------------- the checker

def checker_sees_damage(ctx):
    """The consistency check itself finds each kind of damage."""
    d = ctx.data_dir()
    good = pk.snapshot(d)
    require(not pk.Library(d).problems(), "clean library reported damaged")
    damage = {
        "INDEX record differs": lambda s: s.update({"INDEX.QLD": s["INDEX.QLD"][:11] + "99" + s["INDEX.QLD"][13:]}),
        "TITLE one record short": lambda s: s.update({"TITLE.QLD": s["TITLE.QLD"][:-60]}),
        "REVIEW part of a record": lambda s: s.update({"REVIEW.QLD": s["REVIEW.QLD"] + "x" * 700}),
        "LATEST names a blank record": lambda s: s.update(
            {"LATEST.QLD": pk.bulletin_slot("Book 04", DATE, 4) + s["LATEST.QLD"][77:]}),
        "LATEST title differs": lambda s: s.update(
            {"LATEST.QLD": pk.bulletin_slot("Other", DATE, 8) + s["LATEST.QLD"][77:]}),
    }
    for name, hurt in damage.items():
        files = dict(good)
        hurt(files)
        for f, text in files.items():
            pk.put(d, f, text)
        require(pk.Library(d).problems(), "not seen: " + name)
    return "%d kinds of damage seen" % len(damage)


# ------------------------------------------------------------------- main

def door_cases():
    yield "checker", "damaged library", checker_sees_damage
    for name, steps in PROMPTS:
        yield "hang-up", name, hang_up_case(steps, "pty")
    yield "hang-up", "SIGHUP at the edit screen", hang_up_case(EDIT, signal.SIGHUP)
    yield "hang-up", "SIGTERM at text entry", hang_up_case(ENTRY, signal.SIGTERM)
    yield "hang-up", "(Y) to save, line dropped at once", hang_up_while_saving
    for how in ("time limit", "SIGHUP", "caller typing"):
        yield "stalled", "caller not reading: " + how, stalled_case(how)
    for sig, k, blank, what in (
            ("SIGKILL", 2, None, "before REVIEW"),
            ("SIGKILL", 3, None, "between REVIEW and INDEX"),
            ("SIGKILL", 4, None, "between INDEX and TITLE"),
            ("SIGKILL", 7, None, "before LATEST"),
            ("SIGKILL", 9, None, "before the bulletin page"),
            ("SIGKILL", 3, 4, "REVIEW|INDEX, blank reused"),
            ("SIGTERM", 3, None, "between REVIEW and INDEX")):
        yield "save killed", "%s %s" % (sig, what), killed_save_case(sig, k, blank)
    for sig, k, what in (("SIGKILL", 6, "before REVIEW"), ("SIGKILL", 7, "between REVIEW and INDEX")):
        yield "delete killed", "%s %s" % (sig, what), killed_delete_case(sig, k)


def disk_cases():
    yield "full disk", "save, REVIEW.QLD needs a block", full_disk_save_case(6, "REVIEW")
    yield "full disk", "save, INDEX.QLD needs a block", full_disk_save_case(372, "INDEX")
    yield "full disk", "delete, bulletin page", full_disk_delete_case
    yield "full disk", "sort", full_disk_sort_case


ERRORS = (CaseFailed, pk.Stuck, subprocess.TimeoutExpired, OSError)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="a spread of QLB-SORT kill points only")
    ap.add_argument("--only", default="",
                    help="comma-separated texts: run the cases whose group or name holds one")
    ap.add_argument("--qlb")
    ap.add_argument("--sort")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--no-tmpfs", action="store_true", help="fill the disk by RLIMIT_FSIZE only")
    a = ap.parse_args()
    qlb, sort = pk.find_programs(a.qlb, a.sort)
    ctx = Context(qlb, sort, a.quick, a.keep)
    ctx.try_tmpfs = not a.no_tmpfs
    counts = {"total": 0, "passed": 0, "skipped": 0}

    only = [text for text in a.only.split(",") if text]

    def chosen(group, name):
        return not only or any(text in group or text in name for text in only)

    traced = pk.tracing_allowed()

    def report(group, name, fn):
        if not chosen(group, name):
            return
        if group.endswith("killed") and not traced:
            counts["skipped"] += 1
            print("skip  %-13s %-36s SKIP: strace cannot run here (no ptrace)" % (group, name),
                  flush=True)
            return
        started = time.time()
        try:
            note, ok = fn(ctx), True
        except ERRORS as e:
            note, ok = "%s: %s" % (type(e).__name__, e), False
        if ok and note.startswith("SKIP"):
            counts["skipped"] += 1
            print("skip  %-13s %-36s %s" % (group, name, note), flush=True)
            return
        counts["total"] += 1
        counts["passed"] += ok
        print("%s  %-13s %-36s %s (%.1f s)" % ("pass" if ok else "FAIL", group, name, note,
                                              time.time() - started), flush=True)

    try:
        for group, name, fn in door_cases():
            report(group, name, fn)
        # One point alone: --only "SIGKILL at rename #2".
        if traced and (not only or any(t in "sort killed" or t.startswith("SIGKILL at ")
                                       for t in only)):
            try:
                sk = SortKill(ctx)
                points = sk.points(ctx.quick)
            except ERRORS as e:
                report("sort killed", "setup", lambda c, e=e: (_ for _ in ()).throw(e))
                points = []
            for call, k in points:
                report("sort killed", "SIGKILL at %s #%d" % (call, k),
                       lambda c, call=call, k=k: "door started next finds the %s library"
                       % sort_kill_case(c, sk, call, k))
        for group, name, fn in disk_cases():
            report(group, name, fn)
    finally:
        ok = counts["passed"] == counts["total"]
        ctx.close(ok)
    method = ctx.disk.method if ctx.disk else "not tried"
    print("faults: %d cases, %d passed%s (full disk by %s)"
          % (counts["total"], counts["passed"],
             ", %d skipped" % counts["skipped"] if counts["skipped"] else "", method))
    if counts["total"] == 0:
        # Nothing ran: that proves nothing. Every chosen case skipped is
        # CTest's "skipped" (exit 77); no case chosen at all is a mistake on
        # the command line (--only matching nothing).
        if counts["skipped"]:
            print("faults: every chosen case was skipped", flush=True)
            return 77
        print("faults: --only %r chose no case" % a.only, file=sys.stderr, flush=True)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
