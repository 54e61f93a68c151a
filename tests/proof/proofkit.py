"""Shared pieces of the load and fault proofs: where the programs are, a QLB
session on a pseudo-terminal, data directories with drop files, libraries
written byte by byte, and the consistency check of the data files.

Run with Debian's /usr/bin/python3 (python3-pexpect, python3-pyte).
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import sys

import pexpect

# The faked clock (tests/fake_clock) of a program's architecture is chosen as
# the end-to-end tests choose it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from qlb_pty import faketime_lib  # noqa: E402

REVIEW_LEN, INDEX_LEN, TITLE_LEN, LATEST_LEN = 1234, 11, 60, 77
WIDTHS = [10, 60, 2, 1, 60, 40, 29, 10] + [73] * 14
FREE_SLOT = "." * 72 + "    0"
DATA_FILES = ("REVIEW.QLD", "INDEX.QLD", "TITLE.QLD", "LATEST.QLD")

FAKETIME_LIB = ""  # the faked clock of QLB's architecture, set by find_programs

ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


# ---------------------------------------------------------------- programs

def find_programs(args_qlb=None, args_sort=None):
    """QLB and QLB-SORT: given paths, else $QLB_BUILD_DIR (default build/)
    below the checkout."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.environ.get("QLB_BUILD_DIR", os.path.join(root, "build"))
    qlb = os.path.abspath(args_qlb or os.path.join(build, "QLB"))
    sort = os.path.abspath(args_sort or os.path.join(build, "QLB-SORT"))
    for path in (qlb, sort):
        if not os.access(path, os.X_OK):
            raise SystemExit("missing program %s (build it, or give --qlb/--sort or QLB_BUILD_DIR)"
                             % path)
    global FAKETIME_LIB
    FAKETIME_LIB = faketime_lib(qlb)
    if not FAKETIME_LIB:
        raise SystemExit("no faked clock for %s (build the qlb_fake_clock target)" % qlb)
    return qlb, sort


# ------------------------------------------------------------ data directory

def pad(text, width):
    return text[:width].ljust(width)


def make_data_dir(parent=None, bulletin=True):
    d = tempfile.mkdtemp(prefix="qlb-proof-", dir=parent)
    write_config(d, bulletin)
    return d


def write_config(d, bulletin=True):
    with open(os.path.join(d, "QLB.CFG"), "w") as f:
        f.write("bbs_name = Proof BBS\nsysop_name = Sam Sysop\n")
        if bulletin:
            f.write("bulletin = BULLETIN.TXT\n")


def write_drop_file(d, node, caller, comm=2):
    """DOOR32.SYS of a stdio caller in NODE/ (comm type 2 with handle -1, or
    comm type 0); returns its path relative to the data directory."""
    os.makedirs(os.path.join(d, node), exist_ok=True)
    rel = os.path.join(node, "DOOR32.SYS")
    lines = [str(comm), "-1", "38400", "Proof BBS 1.0", "1", caller, caller.split()[0], "10",
             "120", "1", node.lstrip("node") or "1"]
    with open(os.path.join(d, rel), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return rel


def review_bytes(title, subject="7", kind="2", date="05-01-2026", reviewer="Bob Writer",
                 authors="Ann Author", publisher="Pine Press", text=("Text line.",)):
    entries = ["05-01-1985", title, subject, kind, authors, publisher, reviewer, date]
    entries += list(text) + [""] * (14 - len(text))
    return "".join(pad(e, w) for e, w in zip(entries, WIDTHS))


def write_library(d, reviews, latest=None):
    """reviews: list of review_bytes() texts, or None for a blank record.
    latest: list of (title, date, record number) for LATEST.QLD, or None."""
    rev, idx, tit = [], [], []
    for r in reviews:
        r = r if r is not None else " " * REVIEW_LEN
        rev.append(r)
        idx.append(derived_index(r))
        tit.append(r[10:70])
    put(d, "REVIEW.QLD", "".join(rev))
    put(d, "INDEX.QLD", "".join(idx))
    put(d, "TITLE.QLD", "".join(tit))
    if latest is not None:
        slots = [bulletin_slot(t, date, n) for t, date, n in latest]
        slots += [FREE_SLOT] * (10 - len(slots))
        put(d, "LATEST.QLD", "".join(slots))


def bulletin_slot(title, date, n):
    text = title.ljust(62, ".") + date
    return text[:72] + str(n).rjust(5)


def put(d, name, text):
    with open(os.path.join(d, name), "wb") as f:
        f.write(text.encode("latin-1"))


def get(d, name):
    try:
        with open(os.path.join(d, name), "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return None


def snapshot(d):
    return {name: get(d, name) for name in DATA_FILES}


def derived_index(review):
    date = review[202:212]
    return review[70:72] + review[72:73] + (date[0:2] + date[3:5] + date[6:10]).ljust(8)


# ------------------------------------------------------------- consistency


def tracing_allowed():
    """True when strace can run here: it needs ptrace, which some containers
    forbid. The cases that kill a program at a chosen system call need it."""
    try:
        return subprocess.run(["/usr/bin/strace", "-qq", "-o", "/dev/null", "/bin/true"],
                              capture_output=True, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False

class Library:
    """The data files of one directory, read once."""

    def __init__(self, d):
        self.dir = d
        self.review = get(d, "REVIEW.QLD") or ""
        self.index = get(d, "INDEX.QLD") or ""
        self.title = get(d, "TITLE.QLD") or ""
        self.latest = get(d, "LATEST.QLD")
        self.count = len(self.review) // REVIEW_LEN

    def record(self, n):
        return self.review[(n - 1) * REVIEW_LEN:n * REVIEW_LEN]

    def titles(self):
        """Record number -> title (trailing blanks removed) of every
        non-blank review."""
        out = {}
        for n in range(1, self.count + 1):
            t = self.record(n)[10:70]
            if t.strip():
                out[n] = t.rstrip(" ")
        return out

    def problems(self):
        """Everything that makes the three files and the bulletin disagree;
        empty when the library is consistent."""
        bad = []
        if len(self.review) % REVIEW_LEN:
            bad.append("REVIEW.QLD holds %d bytes, not whole records" % len(self.review))
        if len(self.index) != self.count * INDEX_LEN:
            bad.append("INDEX.QLD holds %d bytes for %d reviews" % (len(self.index), self.count))
        if len(self.title) != self.count * TITLE_LEN:
            bad.append("TITLE.QLD holds %d bytes for %d reviews" % (len(self.title), self.count))
        for n in range(1, self.count + 1):
            r = self.record(n)
            i = self.index[(n - 1) * INDEX_LEN:n * INDEX_LEN]
            t = self.title[(n - 1) * TITLE_LEN:n * TITLE_LEN]
            if i != derived_index(r):
                bad.append("record %d: INDEX %r, REVIEW gives %r" % (n, i, derived_index(r)))
            if t != r[10:70]:
                bad.append("record %d: TITLE %r, REVIEW gives %r" % (n, t.rstrip(), r[10:70].rstrip()))
            if not r[10:70].strip() and r.strip():
                bad.append("record %d: blank title in a review that is not blank" % n)
        bad += self.latest_problems()
        return bad

    def latest_problems(self):
        if self.latest is None:
            return []
        bad = []
        if len(self.latest) != 10 * LATEST_LEN:
            bad.append("LATEST.QLD holds %d bytes" % len(self.latest))
        for e in range(min(10, len(self.latest) // LATEST_LEN)):
            slot = self.latest[e * LATEST_LEN:(e + 1) * LATEST_LEN]
            field = slot[72:].strip()
            n = int(field) if field.isdigit() else 0
            if n == 0:
                if slot != FREE_SLOT:
                    bad.append("LATEST entry %d: number 0 in a slot that is not free" % (e + 1))
                continue
            if n > self.count or not self.record(n)[10:70].strip():
                bad.append("LATEST entry %d names record %d, which holds no review" % (e + 1, n))
                continue
            title = self.record(n)[10:70].rstrip(" ")
            text = slot[:62]
            if not text.startswith(title) or text[len(title):].strip(". "):
                bad.append("LATEST entry %d: %r for record %d titled %r"
                           % (e + 1, text.rstrip("."), n, title))
        return bad


# ------------------------------------------------------------ door session

class Session:
    """One QLB on a pseudo-terminal. Output is kept raw; waits look for a
    text in what arrived since the last send, with colour codes removed."""

    def __init__(self, qlb, data_dir, drop, speed="x10", strace=None, preexec_fn=None):
        """speed: the door's clock runs that much faster (the faked clock), so
        its timed waits pass quickly; strace: options of an strace that runs
        the door (fault injection); preexec_fn: run in the child before the
        program starts."""
        env = dict(os.environ, TZ="UTC")
        faked = {}
        if speed:
            # A sanitizer build refuses to start behind a preloaded library
            # unless told that the order does not matter.
            asan = asan_options(env, "verify_asan_link_order=0")
            if strace is not None:
                asan = asan_options({"ASAN_OPTIONS": asan}, "detect_leaks=0")
            faked = {"LD_PRELOAD": FAKETIME_LIB, "FAKETIME": "+0 " + speed, "ASAN_OPTIONS": asan}
        if strace is not None:
            # Only the door runs on the faked clock, and the door is the
            # process strace starts.
            cmd = ["/usr/bin/strace"] + [a for k, v in faked.items() for a in ("-E", k + "=" + v)]
            cmd += list(strace) + ["--", qlb, "-D", drop]
        else:
            env.update(faked)
            cmd = [qlb, "-D", drop]
        # Without the faketime wrapper (it forks) the pid is the door's own.
        self.child = pexpect.spawn(cmd[0], cmd[1:], cwd=data_dir, dimensions=(25, 80), env=env,
                                   preexec_fn=preexec_fn)
        self.raw = b""
        self.mark = 0
        self.eof = False
        self.status = None

    def pump(self, seconds=0.05):
        if self.eof:
            time.sleep(seconds)
            return False
        try:
            data = self.child.read_nonblocking(65536, timeout=seconds)
        except pexpect.TIMEOUT:
            return False
        except (pexpect.EOF, OSError):
            self.eof = True
            return False
        self.raw += data
        return True

    def since_mark(self):
        return ANSI.sub("", self.raw[self.mark:].decode("latin-1"))

    def wait_for(self, *needles, timeout=20):
        """Waits until one of the texts has arrived since the last send;
        returns the text received so far. Raises Stuck otherwise."""
        deadline = time.time() + timeout
        while True:
            text = self.since_mark()
            for needle in needles:
                if needle in text:
                    return text
            if self.eof or time.time() > deadline:
                raise Stuck("waited for %r; %s; since the last keys:\n%s"
                            % (needles, "door ended" if self.eof else "timed out", text[-1500:]))
            self.pump(0.05)

    def send(self, keys):
        self.mark = len(self.raw)
        self.child.send(keys)

    def hang_up(self):
        """The caller drops the line: the pty's master side goes away."""
        os.close(self.child.child_fd)
        self.child.child_fd = -1
        self.eof = True

    def exit_status(self, seconds):
        """The exit code (negative: killed by that signal) once the process
        has ended, or None if it is still running after `seconds`."""
        deadline = time.time() + seconds
        while self.status is None:
            self.pump(0.02)
            # pexpect reaps the child itself when it reads the end of the
            # output, so ask it rather than waitpid.
            if not self.child.isalive():
                c = self.child
                self.status = c.exitstatus if c.exitstatus is not None else -c.signalstatus
            elif time.time() > deadline:
                return None
        return self.status

    def kill(self):
        # A child pexpect has reaped already is not signalled: its pid may
        # belong to another process by now.
        if self.status is None and not self.child.terminated:
            try:
                os.kill(self.child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.exit_status(5)
        try:
            self.child.close(force=True)
        except Exception:
            pass

    # Steps shared by the proofs.

    def reach_menu(self, timeout=20):
        return self.wait_for("minutes remaining)", timeout=timeout)

    def leave(self, timeout=20):
        """Main menu (7), (Y): the door ends with status 0."""
        self.send("7")
        self.wait_for("Press (Y) or (N)", timeout=timeout)
        self.send("y")
        status = self.exit_status(timeout)
        if status != 0:
            raise Stuck("leaving: status %r; output:\n%s" % (status, self.since_mark()[-800:]))


class Stuck(Exception):
    """The door did not show what the script waited for."""


# --------------------------------------------------------------- entering

def enter_review(s, title, authors, publisher, lines, subject="7", kind="2", timeout=20):
    """From the main menu: Enter A Review, the six header prompts, the text,
    up to the edit screen. Returns the target record number it shows."""
    s.send("3")
    s.wait_for("Type in the copyright date", timeout=timeout)
    s.send("12-31-1990\r")
    s.wait_for("Type in the book's complete name", timeout=timeout)
    s.send(title + "\r")
    s.wait_for("Enter number of book's subject", timeout=timeout)
    s.send(subject + "\r")
    s.wait_for("Is this book", timeout=timeout)
    s.send(kind)
    s.wait_for("author's complete name", timeout=timeout)
    s.send(authors + "\r")
    s.wait_for("publisher's complete name", timeout=timeout)
    s.send(publisher + "\r")
    s.wait_for("characters.", timeout=timeout)
    s.send("".join(line + "\r" for line in lines) + "\r")
    text = s.wait_for("Is this correct?", timeout=timeout)
    m = re.search(r"Record number: (\d+)\.", text)
    if not m:
        raise Stuck("no record number on the edit screen:\n" + text)
    return int(m.group(1))


def confirm_save(s, target, timeout=30):
    """(Y) on the edit screen; back at the main menu. Returns the record
    number the review was stored as."""
    s.send("y")
    text = s.wait_for("minutes remaining)", "Please notify SysOp", timeout=timeout)
    if "Please notify SysOp" in text:
        raise Stuck("save failed:\n" + text)
    m = re.search(r"Stored as record (\d+)", text)
    return int(m.group(1)) if m else target


def cleanup_dir(d):
    shutil.rmtree(d, ignore_errors=True)


def asan_options(env, option):
    """ASAN_OPTIONS of `env` with one more option (for sanitizer builds)."""
    return ":".join(filter(None, [env.get("ASAN_OPTIONS"), option]))


def traced_env():
    """The environment of a program run under strace: the leak check of a
    sanitizer build cannot run under ptrace."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = asan_options(env, "detect_leaks=0")
    return env


def run(cmd, cwd, **kw):
    env = traced_env() if cmd[0] == "/usr/bin/strace" else dict(os.environ)
    return subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, env=env, **kw)
