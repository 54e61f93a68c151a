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

Needs root and the user nobody; without them it says why and exits 77
(skipped). Usage: hostile_dir_test.py [--qlb PATH] [--sort PATH] [--keep]
"""
import argparse
import os
import pwd
import shutil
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qlb")
    ap.add_argument("--sort")
    ap.add_argument("--keep", action="store_true")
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
    all_cases = list(cases()) + [("both", "root-owned directory writable by others",
                                  refused_insecure_root_dir)]
    for program, name, fn in all_cases:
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
