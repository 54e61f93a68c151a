#!/usr/bin/python3
"""A data directory owned by the BBS user (nobody), who plants names in it
to turn a root run of QLB-SORT or QLB into a tool against root's files.

Each case plants one name (a link to a root-only file outside the directory,
a dangling link into a root-only directory, a link to a FIFO, or a FIFO),
runs the program as root, and then requires:
- the victim file outside the directory unchanged (bytes, owner, mode), and
  nothing new in the root-only directory;
- the run over in bounded time (a FIFO never blocks it);
- nothing in the data directory owned by root;
- the outcome the table names: a clear error (exit status, the file named),
  or a correct run as the directory's owner.

Then the attacks from outside the planted names:
- the paths a run as root follows: QLB-SORT through the BBS user's link
  into a root directory or into another user's 0777 directory, and a
  directory the BBS user could swap while the run waits, are refused at
  the walk from /; the door running as root writes no page through the BBS
  user's link or swapped text directory (error 75 in QLB.LOG, the review
  saved); the usual set-ups (/srv, /home, a BBS tree, /tmp, a page in the
  BBS's text directory) all work as root;
- a drop file linked to a file only root may read: the door, started as
  root, reads it as the directory's owner and shows none of it;
- another local user (not root, not the owner) who tries to lock QLB.LCK
  or QLB.LOG: the files the programs make cannot be opened by that user;
  one who opened older, wider files holds nothing once the owner's program
  has replaced them, and a door of the old file moves to the new one;
- a lock held by a process of the BBS user ends the door cleanly within
  the lock-wait bound (a hang-up sooner);
- sparse files: a commit record of 2 or 64 GiB is named as damaged at
  once; a LATEST.QLD of 1 GiB is not copied whole by QLB-SORT.

Needs root and the user nobody (and for the last case a third user,
daemon); without them it says why and exits 77 (skipped). Usage:
hostile_dir_test.py [--qlb PATH] [--sort PATH] [--keep] [--only TEXT]
"""
import argparse
import fcntl
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

SKIP = 77
SECRET = "root's secret: a crontab line\n" * 4
CALLER = "Alice Reader"
KINDS = ("link outside", "dangling link", "link to a FIFO", "FIFO")


class CaseFailed(Exception):
    pass


def require(cond, message):
    if not cond:
        raise CaseFailed(message)


class Place:
    """One case's directories: the BBS user's data directory and root's
    directory with the victim file."""

    def __init__(self, root, nobody):
        self.base = tempfile.mkdtemp(prefix="case-", dir=root)
        os.chmod(self.base, 0o755)
        self.data = os.path.join(self.base, "data")
        os.mkdir(self.data)
        self.vault = os.path.join(self.base, "vault")
        os.mkdir(self.vault, 0o700)
        self.victim = os.path.join(self.vault, "secret")
        with open(self.victim, "w") as f:
            f.write(SECRET)
        os.chmod(self.victim, 0o600)
        self.nobody = nobody
        # The drop file is the BBS's (root's), outside the data directory.
        self.drop = os.path.join(self.base, "DOOR32.SYS")
        with open(self.drop, "w") as f:
            f.write("\r\n".join(["2", "-1", "38400", "Proof BBS 1.0", "1", CALLER,
                                 CALLER.split()[0], "10", "60", "1", "1"]) + "\r\n")

    def give_away(self):
        """Everything in the data directory is the BBS user's."""
        for dirpath, dirs, files in os.walk(self.data):
            for name in [dirpath] + [os.path.join(dirpath, n) for n in dirs + files]:
                os.lchown(name, self.nobody.pw_uid, self.nobody.pw_gid)

    def plant(self, name, kind):
        path = os.path.join(self.data, name)
        if os.path.lexists(path):
            os.unlink(path)
        if kind == "link outside":
            os.symlink(self.victim, path)
        elif kind == "dangling link":
            os.symlink(os.path.join(self.vault, "made-by-root"), path)
        elif kind == "link to a FIFO":
            os.mkfifo(os.path.join(self.data, "pipe"))
            os.symlink("pipe", path)
        else:
            os.mkfifo(path)

    def victim_state(self):
        st = os.lstat(self.victim)
        with open(self.victim) as f:
            return f.read(), st.st_uid, stat.S_IMODE(st.st_mode), sorted(os.listdir(self.vault))

    def root_owned(self):
        out = []
        for dirpath, dirs, files in os.walk(self.data):
            for n in dirs + files:
                if os.lstat(os.path.join(dirpath, n)).st_uid == 0:
                    out.append(n)
        return out


def titles(d):
    """Record number -> title of each review, from REVIEW.QLD alone (the
    other files may be planted FIFOs)."""
    review = pk.get(d, "REVIEW.QLD") or ""
    out = {}
    for n in range(1, len(review) // pk.REVIEW_LEN + 1):
        t = review[(n - 1) * pk.REVIEW_LEN:][10:70].rstrip(" ")
        if t:
            out[n] = t
    return out


def unsorted_library(d):
    pk.write_config(d)
    pk.write_library(d, [pk.review_bytes("Charlie"), None, pk.review_bytes("Alpha")],
                     latest=[("Alpha", "05-01-2026", 3)])


# ------------------------------------------------------------------ QLB-SORT

def sort_case(name, kind, expect):
    """expect: "error" (exit 1, nothing changed) or "sorted"."""

    def run(ctx):
        p = Place(ctx.root, ctx.nobody)
        unsorted_library(p.data)
        if name == "QLB-SORT.ERR":
            # A directory as LATEST.QLD makes the run fail and log.
            os.unlink(os.path.join(p.data, "LATEST.QLD"))
            os.mkdir(os.path.join(p.data, "LATEST.QLD"))
        p.give_away()
        p.plant(name, kind)
        p.give_away()
        before, reviews = p.victim_state(), pk.get(p.data, "REVIEW.QLD")
        r = subprocess.run([ctx.sort, p.data], capture_output=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        err = r.stderr.decode("latin-1")
        require(p.victim_state() == before, "the victim outside changed")
        require(not p.root_owned(), "root-owned files in the directory: %s" % p.root_owned())
        require("running as nobody" in err, "no line about the switch: %r" % err)
        if expect == "sorted":
            require(r.returncode == 0, "status %d: %s" % (r.returncode, err))
            require(titles(p.data) == {1: "Alpha", 2: "Charlie"}, "not sorted: %s" % titles(p.data))
            return "sorted as nobody"
        require(r.returncode == 1, "status %d: %s" % (r.returncode, err))
        log = pk.get(p.data, "QLB-SORT.ERR") or ""
        require(log.startswith("Error "), "no error record: %r %r" % (log[:30], err))
        require(stat.S_ISREG(os.lstat(os.path.join(p.data, "QLB-SORT.ERR")).st_mode),
                "the error log is not a regular file")
        require(pk.get(p.data, "REVIEW.QLD") == reviews, "REVIEW.QLD changed")
        # A file refused as not regular is named on stderr; a data file
        # linked out of reach is error 75 (access) in the log.
        refused = {"QLB-SORT.ERR": "LATEST.QLD"}.get(name, name)
        if name != "INDEX.QLD" or "FIFO" in kind:
            require(refused in err and "refused" in err, "%s not named: %r" % (refused, err))
        else:
            require(log.startswith("Error 75"), "not an access error: %r" % log[:25])
        return "%s%s" % (log[:25].strip(), "; " + err.strip().splitlines()[-1] if err.strip() else "")
    return run


def sort_pending_write(ctx):
    """A pending-write note in QLB.LCK and INDEX.QLD/TITLE.QLD linked to
    root's file: the roll-forward must not write through them."""
    p = Place(ctx.root, ctx.nobody)
    unsorted_library(p.data)
    lock = os.path.join(p.data, "QLB.LCK")
    with open(lock, "w") as f:
        f.write(" " * 16 + "     2" + " " * 10)
    p.give_away()
    for name in ("INDEX.QLD", "TITLE.QLD"):
        p.plant(name, "link outside")
    p.give_away()
    before = p.victim_state()
    r = subprocess.run([ctx.sort, p.data], capture_output=True, timeout=30,
                       stdin=subprocess.DEVNULL)
    require(p.victim_state() == before, "the victim outside changed")
    require(not p.root_owned(), "root-owned files: %s" % p.root_owned())
    require(r.returncode == 1, "status %d" % r.returncode)
    return "refused: %s" % (pk.get(p.data, "QLB-SORT.ERR") or "")[:25].strip()


# ---------------------------------------------------------------- QLB -L

class LocalSession(pk.Session):
    """QLB -L (the sysop trying the door) as root on a pseudo-terminal."""

    def __init__(self, qlb, data_dir):
        env = dict(os.environ, TZ="UTC", LD_PRELOAD=pk.FAKETIME_LIB, FAKETIME="+0 x10",
                   ASAN_OPTIONS=pk.asan_options(os.environ, "verify_asan_link_order=0"))
        import pexpect
        self.child = pexpect.spawn(qlb, ["-L"], cwd=data_dir, dimensions=(25, 80), env=env)
        self.raw, self.mark, self.eof, self.status = b"", 0, False, None


def door_case(name, kind, expect):
    """expect: "refused" (the door ends with its error report) or "saved"
    (a review is stored; the planted name is not written through)."""

    def run(ctx):
        p = Place(ctx.root, ctx.nobody)
        unsorted_library(p.data)
        p.give_away()
        p.plant(name, kind)
        p.give_away()
        before = p.victim_state()
        s = LocalSession(ctx.qlb, p.data)
        try:
            text = s.wait_for("minutes remaining)", "Please notify SysOp", timeout=30)
            require("running as nobody" in text, "no line about the switch")
            if expect == "refused":
                require("Please notify SysOp" in text, "the door started:\n" + text[-600:])
                status = s.exit_status(20)
                require(status is not None and status != 0, "status %r" % status)
                note = "refused at start"
            else:
                require("Please notify SysOp" not in text, "refused:\n" + text[-600:])
                target = pk.enter_review(s, "Delta", "Ann Author", "Pine Press", ["Text."])
                n = pk.confirm_save(s, target)
                s.leave()
                stored = titles(p.data)
                require(stored.get(n) == "Delta", "review not stored: %s" % stored)
                note = "review %d saved as nobody" % n
        finally:
            s.kill()
        require(p.victim_state() == before, "the victim outside changed")
        require(not p.root_owned(), "root-owned files in the directory: %s" % p.root_owned())
        return note
    return run


def cases():
    for kind in KINDS:
        yield "QLB-SORT", "QLB.LCK, " + kind, sort_case("QLB.LCK", kind, "error")
        yield "QLB-SORT", "QLB-SORT.CMT, " + kind, sort_case("QLB-SORT.CMT", kind, "error")
        yield "QLB-SORT", "QLB-SORT.ERR, " + kind, sort_case("QLB-SORT.ERR", kind, "error")
        yield "QLB-SORT", "INDEX.TMP, " + kind, sort_case("INDEX.TMP", kind, "sorted")
        yield "QLB-SORT", "INDEX.QLD, " + kind, sort_case("INDEX.QLD", kind, "error")
    yield "QLB-SORT", "pending write through links", sort_pending_write
    for kind in KINDS:
        yield "QLB -L", "QLB.LCK, " + kind, door_case("QLB.LCK", kind, "refused")
        yield "QLB -L", "TITLE.QLD, " + kind, door_case("TITLE.QLD", kind, "refused")
        yield "QLB -L", "LATEST.QLD, " + kind, door_case("LATEST.QLD", kind, "saved")
        yield "QLB -L", "BULLETIN.TXT.new, " + kind, door_case("BULLETIN.TXT.new", kind, "saved")
    yield "QLB -L", "BULLETIN.TXT, link outside", door_case("BULLETIN.TXT", "link outside",
                                                           "saved")


def refused_insecure_root_dir(ctx):
    """A root-owned directory that others can write: refused, nothing opened."""
    d = tempfile.mkdtemp(dir=ctx.root)
    os.chmod(d, 0o777)
    unsorted_library(d)
    before = sorted(os.listdir(d))
    r = subprocess.run([ctx.sort, d], capture_output=True, timeout=30, stdin=subprocess.DEVNULL)
    err = r.stderr.decode("latin-1")
    require(r.returncode == 1 and "writable by group or others" in err, "%d %r" % (r.returncode, err))
    require(sorted(os.listdir(d)) == before, "files made: %s" % sorted(os.listdir(d)))
    s = LocalSession(ctx.qlb, d)
    try:
        status = s.exit_status(20)
        out = s.since_mark()
    finally:
        s.kill()
    require(status == 1 and "writable by group or others" in out, "QLB: %r %r" % (status, out))
    require(sorted(os.listdir(d)) == before, "files made: %s" % sorted(os.listdir(d)))
    return "both refused with status 1, nothing made"


# ------------------------------------------------- attacks from outside


def swapped_directory(ctx):
    """QLB-SORT --wait as root on /base/home/quilbury, where home is the BBS
    user's and quilbury a link to a directory only root may change: were
    the run to stay root there, the user could swap in, while it waits for
    the library, a directory of their own whose TITLE.QLD is a link to
    root's file and whose short INDEX.QLD makes the run repair it. The walk
    refuses the path at once: it passes through a directory of the BBS
    user's and leads to root's."""
    p = Place(ctx.root, ctx.nobody)
    home = os.path.join(p.base, "home")
    os.mkdir(home)
    os.chown(home, ctx.nobody.pw_uid, ctx.nobody.pw_gid)
    decoy = os.path.join(p.base, "rootlib")  # root's, 0755
    os.mkdir(decoy, 0o755)
    unsorted_library(decoy)
    evil = os.path.join(home, "evil")
    os.mkdir(evil)
    pk.write_library(evil, [pk.review_bytes("Zed"), pk.review_bytes("Amy")])
    pk.put(evil, "INDEX.QLD", "")
    with open(p.victim, "w") as f:
        f.write("# a cron line\n")  # short: the repair would append titles to it
    os.unlink(os.path.join(evil, "TITLE.QLD"))
    os.symlink(p.victim, os.path.join(evil, "TITLE.QLD"))
    name = os.path.join(home, "quilbury")
    os.symlink(decoy, name)
    for path in (evil, name) + tuple(os.path.join(evil, n) for n in os.listdir(evil)):
        os.lchown(path, ctx.nobody.pw_uid, ctx.nobody.pw_gid)
    before = p.victim_state()
    listed = sorted(os.listdir(decoy))
    r = subprocess.run([ctx.sort, "--wait", "30", name], capture_output=True, timeout=30,
                       stdin=subprocess.DEVNULL)
    err = r.stderr.decode("latin-1")
    require(r.returncode == 1 and "refusing " + name in err and b"waiting" not in r.stdout,
            "status %d: %r" % (r.returncode, err))
    require(p.victim_state() == before, "root's file changed")
    require(sorted(os.listdir(decoy)) == listed, "files made in root's directory")
    require(pk.get(evil, "INDEX.QLD") == "", "the user's directory was repaired")
    return err.strip()[10:]


SHADOW = "root:$y$j9T$SecretSaltValue$SecretHashValueXYZ:19700:0:99999:7:::\n"


def drop_file_as_owner(kind):
    """The node directory is the BBS user's; the drop file there is a link to
    a file only root may read. QLB started as root must read it as the data
    directory's owner: a clear error naming it, none of it shown or logged."""

    def run(ctx):
        p = Place(ctx.root, ctx.nobody)
        unsorted_library(p.data)
        node = os.path.join(p.base, "node1")
        os.mkdir(node)
        with open(p.victim, "w") as f:
            f.write(SHADOW + "".join("line%d Secret%d\n" % (i, i) for i in range(2, 11)))
        name = "DOOR32.SYS" if kind == "DOOR32.SYS" else "DORINFO1.DEF"
        drop = os.path.join(node, name)
        os.symlink(p.victim, drop)
        for path in (node, drop):
            os.lchown(path, ctx.nobody.pw_uid, ctx.nobody.pw_gid)
        p.give_away()
        before = p.victim_state()
        s = pk.Session(ctx.qlb, p.data, drop)
        try:
            status = s.exit_status(20)
            screen = s.since_mark()
        finally:
            s.kill()
        log = pk.get(p.data, "QLB.LOG") or ""
        require(status == 1, "status %r: %r" % (status, screen[-300:]))
        require("cannot be read by nobody" in screen and name in screen,
                "no clear error naming it: %r" % screen[-300:])
        for text, where in ((screen, "on screen"), (log, "in QLB.LOG")):
            require("Secret" not in text and "$y$" not in text and "line2" not in text,
                    "the root-only file leaked %s: %r" % (where, text[-300:]))
        require(p.victim_state() == before, "the victim changed")
        require(not p.root_owned(), "root-owned files: %s" % p.root_owned())
        return "refused as nobody; nothing of it shown or logged"
    return run


HOLDER = r"""
import fcntl, os, sys
try:
    lck = os.open(sys.argv[1], os.O_RDONLY)
    log = os.open(sys.argv[2], os.O_RDONLY)
except PermissionError:
    print("denied", flush=True)
    sys.exit(0)
fcntl.lockf(lck, fcntl.LOCK_SH, 1, 1)  # the library's write byte
fcntl.flock(log, fcntl.LOCK_SH)        # the log's rotation lock
print("held", flush=True)
sys.stdin.read()
"""


def lock_holder(ctx, data, other=None):
    """A process of the third user (or OTHER) that opens QLB.LCK and QLB.LOG
    read-only and locks them; its first line says "held" or "denied"."""
    other = other or ctx.other

    def become():
        os.setgroups([])
        os.setgid(other.pw_gid)
        os.setuid(other.pw_uid)
    proc = subprocess.Popen(["/usr/bin/python3", "-c", HOLDER, os.path.join(data, "QLB.LCK"),
                             os.path.join(data, "QLB.LOG")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, preexec_fn=become)
    return proc, proc.stdout.readline().decode().strip()


def others_cannot_lock(ctx):
    """Files made by the programs: another local user cannot open them."""
    if ctx.other is None:
        return "skipped: no third user (daemon) to hold the locks"
    p = Place(ctx.root, ctx.nobody)
    unsorted_library(p.data)
    p.give_away()
    s = pk.Session(ctx.qlb, p.data, p.drop)
    try:
        s.reach_menu()
        s.leave()
    finally:
        s.kill()
    for name in ("QLB.LCK", "QLB.LOG"):
        mode = stat.S_IMODE(os.lstat(os.path.join(p.data, name)).st_mode)
        require(mode & 0o007 == 0, "%s is mode %o" % (name, mode))
    proc, said = lock_holder(ctx, p.data)
    proc.communicate(b"", timeout=10)
    require(said == "denied", "the other user could open the lock files: %r" % said)
    return "QLB.LCK and QLB.LOG made without permission for others"


def held_lock_ends_the_door(ctx):
    """A stuck or hostile process of the BBS user itself holds QLB.LCK's
    bytes and QLB.LOG's lock. The door must tell the caller, log it and end
    within the bound (30 s of its clock, sped up 10 times here), or at once
    on a hang-up."""
    p = Place(ctx.root, ctx.nobody)
    unsorted_library(p.data)
    for name in ("QLB.LCK", "QLB.LOG"):
        pk.put(p.data, name, "")
        os.chmod(os.path.join(p.data, name), 0o640)
    p.give_away()
    proc, said = lock_holder(ctx, p.data, ctx.nobody)
    try:
        require(said == "held", "the holder could not lock: %r" % said)
        started = time.time()
        s = pk.Session(ctx.qlb, p.data, p.drop)
        try:
            status = s.exit_status(25)
            screen = s.since_mark()
        finally:
            s.kill()
        took = time.time() - started
        require(status == 2 and "Error # 70 in line 202" in screen,
                "status %r after %.1f s: %r" % (status, took, screen[-300:]))
        log = pk.get(p.data, "QLB.LOG") or ""
        require("error 70 in line 202" in log and "end: error report" in log,
                "not logged: %r" % log[-400:])
        for name in ("QLB.LCK", "QLB.LOG"):
            mode = stat.S_IMODE(os.lstat(os.path.join(p.data, name)).st_mode)
            require(mode & 0o007 == 0, "%s still mode %o" % (name, mode))

        s = pk.Session(ctx.qlb, p.data, p.drop)
        try:
            s.wait_for("Compiled using", timeout=20)
            time.sleep(0.5)
            hung_up = time.time()
            os.kill(s.child.pid, signal.SIGHUP)
            status = s.exit_status(10)
        finally:
            s.kill()
        require(status == 0, "status %r after SIGHUP" % status)
        require((pk.get(p.data, "QLB.LOG") or "").rstrip().endswith("end: hang-up"),
                "no hang-up line: %r" % (pk.get(p.data, "QLB.LOG") or "")[-300:])
    finally:
        proc.communicate(b"", timeout=10)
    return "ended after %.1f s with error 70 in line 202; SIGHUP ended the wait in %.1f s" % (
        took, time.time() - hung_up)


# ------------------------------------------------ the paths root follows

OTHER_UID = 12345  # "another local user": a bare uid with no entry


def owned(path, user, mode=None):
    """mkdir PATH (when missing), owned by uid USER (a passwd entry or a
    number), with MODE."""
    if not os.path.lexists(path):
        os.mkdir(path)
    uid = user if isinstance(user, int) else user.pw_uid
    gid = OTHER_UID if isinstance(user, int) else user.pw_gid
    os.lchown(path, uid, gid)
    if mode is not None:
        os.chmod(path, mode)
    return path


def link(target, name, user):
    os.symlink(target, name)
    os.lchown(name, user.pw_uid, user.pw_gid)
    return name


def page_session(ctx, data, page, as_switch):
    """QLB -L as root in DATA with the bulletin page PAGE: one review saved.
    Returns the record number and QLB.LOG."""
    with open(os.path.join(data, "QLB.CFG"), "w") as f:
        f.write("bbs_name = Proof BBS\nsysop_name = Sam Sysop\nbulletin = %s\n" % page)
    if as_switch:
        os.lchown(os.path.join(data, "QLB.CFG"), ctx.nobody.pw_uid, ctx.nobody.pw_gid)
    s = LocalSession(ctx.qlb, data)
    try:
        text = s.wait_for("minutes remaining)", "Please notify SysOp", timeout=30)
        require("Please notify SysOp" not in text, "refused:\n" + text[-600:])
        require(("running as nobody" in text) == as_switch, "the switch line: " + text[-600:])
        n = pk.confirm_save(s, pk.enter_review(s, "Delta", "Ann Author", "Pine Press", ["Text."]))
        s.leave()
    finally:
        s.kill()
    require(titles(data).get(n) == "Delta", "review not stored: %s" % titles(data))
    return n, pk.get(data, "QLB.LOG") or ""


def root_page(kind):
    """The door running as root (a root-only data directory) with its page in
    the BBS user's text directory: a link planted as the page, or the text
    directory swapped for a link into a root-only directory. The page is
    refused, error 75 in QLB.LOG naming it and why; the review is saved."""

    def run(ctx):
        p = Place(ctx.root, ctx.nobody)
        unsorted_library(p.data)  # root's, 0755: the door stays root
        text = owned(os.path.join(p.base, "text"), ctx.nobody)
        if kind == "link as the page":
            page = link(p.victim, os.path.join(text, "qlb_new.txt"), ctx.nobody)
        else:
            os.rmdir(text)
            link(p.vault, text, ctx.nobody)
            page = os.path.join(text, "secret")
        before = p.victim_state()
        _, log = page_session(ctx, p.data, page, as_switch=False)
        require(p.victim_state() == before, "root's file was replaced by the page")
        line = [ln for ln in log.splitlines() if "error 75" in ln]
        require(line and page in line[0] and "refusing" in line[0] or "not followed" in log,
                "no error 75 naming the page in QLB.LOG: %r" % log[-500:])
        return line[0].split(": ", 1)[1][:110] if line else "refused"
    return run


def sort_through_link(target):
    """QLB-SORT as root on the BBS user's link that leads to a root-owned
    0755 library, or to another user's library left 0777 (whose TITLE.QLD the
    BBS user linked to that user's ~/.profile, with a short INDEX.QLD to
    repair): refused before anything is opened there."""

    def run(ctx):
        p = Place(ctx.root, ctx.nobody)
        home = owned(os.path.join(p.base, "home"), ctx.nobody)
        lib = os.path.join(p.base, "lib")
        os.mkdir(lib, 0o755)
        unsorted_library(lib)
        profile = os.path.join(lib, ".profile")
        if target == "another user's 0777 directory":
            pk.put(lib, ".profile", "# the other user's profile\n")
            pk.put(lib, "INDEX.QLD", "")
            os.unlink(os.path.join(lib, "TITLE.QLD"))
            link(profile, os.path.join(lib, "TITLE.QLD"), ctx.nobody)
            for n in os.listdir(lib):
                if not os.path.islink(os.path.join(lib, n)):
                    os.lchown(os.path.join(lib, n), OTHER_UID, OTHER_UID)
            owned(lib, OTHER_UID, 0o777)
        name = link(lib, os.path.join(home, "quilbury"), ctx.nobody)
        before = {n: pk.get(lib, n) for n in os.listdir(lib) if not os.path.islink(os.path.join(lib, n))}
        r = subprocess.run([ctx.sort, name], capture_output=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        err = r.stderr.decode("latin-1")
        after = {n: pk.get(lib, n) for n in os.listdir(lib) if not os.path.islink(os.path.join(lib, n))}
        require(after == before, "files made or changed there: %s" % sorted(set(after) ^ set(before)
                                                                           or after))
        require(r.returncode == 1 and "refusing " + name + ": a link owned by nobody" in err,
                "status %d: %r" % (r.returncode, err))
        return err.strip()[10:]
    return run


def old_descriptor(ctx):
    """QLB.LCK and QLB.LOG left 0644 (an older version); node A is in the
    door on that file. Another local user opens both read-only and locks
    bytes 0 and 1 and the log. Node B starts: the owner's program replaces
    the files by private copies. B saves at once; A, on the old file, moves
    to the new one at its save; QLB-SORT then finds both doors in; the
    other user's locks hold nothing."""
    if ctx.other is None:
        return "skipped: no third user (daemon) to hold the locks"
    p = Place(ctx.root, ctx.nobody)
    unsorted_library(p.data)
    p.give_away()
    lck = os.path.join(p.data, "QLB.LCK")
    a = LocalSession(ctx.qlb, p.data)
    proc = None
    try:
        a.reach_menu(timeout=30)
        first = os.lstat(lck).st_ino
        for name in ("QLB.LCK", "QLB.LOG"):
            os.chmod(os.path.join(p.data, name), 0o644)
        proc, said = lock_holder(ctx, p.data)
        require(said == "held", "the holder could not lock: %r" % said)
        b = LocalSession(ctx.qlb, p.data)
        try:
            b.reach_menu(timeout=30)
            st = os.lstat(lck)
            require(st.st_ino != first and st.st_mode & 0o007 == 0,
                    "QLB.LCK not replaced by a private file: mode %o" % st.st_mode)
            started = time.time()
            nb = pk.confirm_save(b, pk.enter_review(b, "From B", "Ann", "Pine", ["B."]))
            na = pk.confirm_save(a, pk.enter_review(a, "From A", "Ann", "Pine", ["A."]))
            took = time.time() - started
            r = subprocess.run([ctx.sort, p.data], capture_output=True, timeout=30,
                               stdin=subprocess.DEVNULL)
            require(r.returncode == 1, "QLB-SORT ran beside the doors: %d" % r.returncode)
            b.leave()
            a.leave()
        finally:
            b.kill()
    finally:
        a.kill()
        if proc is not None:
            proc.communicate(b"", timeout=10)
    stored = titles(p.data)
    require(stored.get(na) == "From A" and stored.get(nb) == "From B", "saves: %s" % stored)
    require(stat.S_IMODE(os.lstat(os.path.join(p.data, "QLB.LOG")).st_mode) & 0o007 == 0,
            "QLB.LOG still open to others")
    require(not p.root_owned(), "root-owned files: %s" % p.root_owned())
    return "both saves in %.1f s; QLB-SORT kept out while both doors were in" % took


def sparse_commit(size):
    """A sparse QLB-SORT.CMT of SIZE bytes: QLB-SORT and the door say it is
    damaged, naming it, at once; nothing is allocated by its length."""

    def run(ctx):
        p = Place(ctx.root, ctx.nobody)
        unsorted_library(p.data)
        with open(os.path.join(p.data, "QLB-SORT.CMT"), "wb") as f:
            f.truncate(size)
        p.give_away()
        started = time.time()
        r = subprocess.run([ctx.sort, p.data], capture_output=True, timeout=20,
                           stdin=subprocess.DEVNULL)
        err = r.stderr.decode("latin-1")
        require(r.returncode == 1 and "QLB-SORT.CMT" in err and "damaged" in err,
                "QLB-SORT: %d %r" % (r.returncode, err))
        s = LocalSession(ctx.qlb, p.data)
        try:
            text = s.wait_for("Please notify SysOp", "minutes remaining)", timeout=20)
            status = s.exit_status(20)
        finally:
            s.kill()
        took = time.time() - started
        log = pk.get(p.data, "QLB.LOG") or ""
        require("Please notify SysOp" in text and status == 2, "the door: %r" % text[-300:])
        require("QLB-SORT.CMT" in log and "damaged" in log, "not in QLB.LOG: %r" % log[-400:])
        return "both refused in %.1f s: %s" % (took, err.strip().splitlines()[-1][10:90])
    return run


def sparse_latest(ctx):
    """A sparse LATEST.QLD of 1 GiB: QLB-SORT keeps its ten entries and at
    most 64 KiB after them, never a gigabyte of real blocks."""
    p = Place(ctx.root, ctx.nobody)
    unsorted_library(p.data)
    with open(os.path.join(p.data, "LATEST.QLD"), "r+b") as f:
        f.truncate(1 << 30)
    p.give_away()
    r = subprocess.run([ctx.sort, p.data], capture_output=True, timeout=60,
                       stdin=subprocess.DEVNULL)
    require(r.returncode == 0, "status %d: %r" % (r.returncode, r.stderr))
    st = os.lstat(os.path.join(p.data, "LATEST.QLD"))
    require(st.st_size <= 770 + 65536 and st.st_blocks * 512 <= 1 << 20,
            "LATEST.QLD is %d bytes, %d in blocks" % (st.st_size, st.st_blocks * 512))
    require(pk.get(p.data, "LATEST.QLD")[:62].startswith("Alpha"), "entry 1 lost")
    return "sorted; LATEST.QLD now %d bytes" % st.st_size


def usual_setups(ctx):
    """The set-ups the guide names, as root: QLB-SORT runs as the BBS user
    in each; the door saves with its page in the BBS user's text directory,
    and, for a BBS run as root, in root's own text directory."""
    base = tempfile.mkdtemp(prefix="setups-", dir=ctx.root)
    os.chmod(base, 0o755)
    nb = ctx.nobody
    srv = owned(os.path.join(base, "srv"), 0, 0o755)
    home = owned(os.path.join(base, "home"), 0, 0o755)
    bbs = owned(os.path.join(home, "bbs"), nb, 0o750)
    sbbs = owned(os.path.join(base, "sbbs"), nb, 0o755)
    owned(os.path.join(sbbs, "data"), nb, 0o755)
    tmp = owned(tempfile.mkdtemp(prefix="qlb-setup-", dir="/tmp"), nb, 0o755)
    dirs = {
        "/srv/quilbury (0770)": owned(os.path.join(srv, "quilbury"), nb, 0o770),
        "/home/bbs/quilbury": owned(os.path.join(bbs, "quilbury"), nb, 0o750),
        "/sbbs/data/quilbury": owned(os.path.join(sbbs, "data", "quilbury"), nb, 0o755),
        "under /tmp": owned(os.path.join(tmp, "quilbury"), nb, 0o755),
    }
    done = []
    try:
        for what, d in dirs.items():
            unsorted_library(d)
            for n in os.listdir(d):
                os.lchown(os.path.join(d, n), nb.pw_uid, nb.pw_gid)
            named = link(d, os.path.join(bbs, "qlb"), nb) if what == "/home/bbs/quilbury" else d
            r = subprocess.run([ctx.sort, named], capture_output=True, timeout=30,
                               stdin=subprocess.DEVNULL)
            err = r.stderr.decode("latin-1")
            require(r.returncode == 0 and "running as nobody" in err, "%s: %d %r" % (what, r.returncode, err))
            require(titles(d) == {1: "Alpha", 2: "Charlie"}, "%s not sorted" % what)
            done.append(what)
        text = owned(os.path.join(sbbs, "text"), nb, 0o755)
        d = dirs["/sbbs/data/quilbury"]
        page = os.path.join(text, "qlb_new.txt")
        page_session(ctx, d, page, as_switch=True)
        require("The Latest Quilbury Reviews" in (pk.get(text, "qlb_new.txt") or ""),
                "no page in the BBS user's text directory")
        root_lib = owned(os.path.join(base, "rootbbs"), 0, 0o755)
        unsorted_library(root_lib)
        root_text = owned(os.path.join(base, "roottext"), 0, 0o755)
        page_session(ctx, root_lib, os.path.join(root_text, "qlb_new.txt"), as_switch=False)
        require("The Latest Quilbury Reviews" in (pk.get(root_text, "qlb_new.txt") or ""),
                "no page in root's text directory")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return "QLB-SORT in %s; pages as nobody and as root" % ", ".join(done)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qlb")
    ap.add_argument("--sort")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--only", help="run only the cases whose name holds this text")
    a = ap.parse_args()
    if os.geteuid() != 0:
        print("SKIP: needs root (the cases run the programs as root on a directory of nobody)")
        return SKIP
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        print("SKIP: no user nobody to own the data directory")
        return SKIP
    qlb, sort = pk.find_programs(a.qlb, a.sort)

    class Ctx:
        pass
    ctx = Ctx()
    ctx.qlb, ctx.sort, ctx.nobody = qlb, sort, nobody
    ctx.root = tempfile.mkdtemp(prefix="qlb-hostile-")
    os.chmod(ctx.root, 0o755)
    passed = failed = 0
    try:
        ctx.other = pwd.getpwnam("daemon")
    except KeyError:
        ctx.other = None
    all_cases = list(cases()) + [
        ("both", "root-owned directory writable by others", refused_insecure_root_dir),
        ("QLB-SORT", "directory swapped while it waits", swapped_directory),
        ("QLB", "DOOR32.SYS linked to a root-only file", drop_file_as_owner("DOOR32.SYS")),
        ("QLB", "DORINFO1.DEF linked to a root-only file", drop_file_as_owner("DORINFO1.DEF")),
        ("QLB", "another user cannot open the locks", others_cannot_lock),
        ("QLB", "the BBS user's process holds the locks", held_lock_ends_the_door),
        ("QLB", "old descriptor, nodes on both files", old_descriptor),
        ("QLB", "root's page: link as the page", root_page("link as the page")),
        ("QLB", "root's page: directory swapped", root_page("directory swapped")),
        ("QLB-SORT", "link into a root directory", sort_through_link("a root directory")),
        ("QLB-SORT", "link into another user's 0777",
         sort_through_link("another user's 0777 directory")),
        ("both", "sparse 2 GiB commit record", sparse_commit(2 << 30)),
        ("both", "sparse 64 GiB commit record", sparse_commit(64 << 30)),
        ("QLB-SORT", "sparse 1 GiB LATEST.QLD", sparse_latest),
        ("both", "the usual set-ups as root", usual_setups),
    ]
    for program, name, fn in all_cases:
        if a.only and a.only not in name:
            continue
        started = time.time()
        try:
            note, ok = fn(ctx), True
        except (CaseFailed, pk.Stuck, subprocess.TimeoutExpired, OSError) as e:
            note, ok = "%s: %s" % (type(e).__name__, e), False
        passed += ok
        failed += not ok
        print("%s  %-8s %-36s %s (%.1f s)" % ("pass" if ok else "FAIL", program, name, note,
                                            time.time() - started), flush=True)
    if a.keep or failed:
        print("directories kept under " + ctx.root)
    else:
        shutil.rmtree(ctx.root, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
