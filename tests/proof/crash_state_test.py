#!/usr/bin/python3
"""Power cuts against the real programs: what the disk may hold after one.

The system calls of a save into a blank record, a save that appends, a
delete, two nodes saving at once, a delete while QLB-SORT --wait waits for
the door to leave, and a QLB-SORT run are recorded with strace (programs
that run at once: each traced, the traces merged in the order of their
times, as the library's locks let them interleave). From them a model of the
file system builds every state the data directory can be left in by a power
cut after any call:

- a file's writes (and truncations) since its last fsync or fdatasync are
  each kept or lost, in every combination;
- names made, renamed or removed reach the disk in program order, every one
  up to the last fsync of the directory, or up to the last one that concerns
  a file fsynced since; any further prefix may have reached it too;
- a second model, for QLB-SORT, lets each name change after that point reach
  the disk or not, in any combination (names reordered);
- the torn model, beside the model of whole writes: a write since the last
  sync reaches the disk in pieces cut at 512-byte sectors (which includes
  every tear at 4 KiB pages), each piece kept or lost, and a write that
  lengthens a file may have its new length reach the disk without its data
  (zeros, as ext4's writeback mode allows). Writes above 8 KiB (QLB-SORT's
  work files, synced before they are named) stay whole or lost. Its states
  are too many to run every one: a fixed sample of --torn of them per case
  (all of them when fewer) is run, beside every state of the whole-writes
  model;
- a power cut during the recovery itself: the next door's start traced on a
  state a save left half done, and its own crash states recovered again.

On each distinct state the next door (started, to its main menu, left) and,
on a copy, QLB-SORT are run; then: every review acknowledged to the caller
is present once and whole, a delete acknowledged stays done, a review never
acknowledged is there whole or not at all, no other review is lost, INDEX
and TITLE agree with REVIEW, LATEST.QLD names only records holding the
reviews it lists, and the bulletin page is never empty or cut.

Usage: crash_state_test.py [--only NAME,...] [--qlb PATH] [--sort PATH] [--keep] [--show N]
                           [--torn N]
Prints one line per case (crash points, states, distinct states run,
failing states) and exits 0 when no state fails.
"""
import argparse
import hashlib
import itertools
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

CALLER = "Alice Reader"
DATE = "05-01-2026"
PAGE = "BULLETIN.TXT"
# Files of the run that no check is about.
IGNORED = ("QLB.LOG", "QLB.LOG.1")
TRACED = "openat,open,creat,write,pwrite64,ftruncate,fsync,fdatasync,rename,renameat,renameat2," \
         "unlink,unlinkat,close"


# ------------------------------------------------------------- the library

def reviews_of(titles, reviewer=CALLER):
    return [None if t is None else
            pk.review_bytes(t, subject=str(i + 1), date=DATE, reviewer=reviewer,
                            text=("Review of %s." % t, "Second line."))
            for i, t in enumerate(titles)]


def fill(d, titles, listed):
    """The library `titles` (None: a blank record), the bulletin listing the
    records `listed` (newest first), and a bulletin page."""
    pk.write_library(d, reviews_of(titles), [(titles[n - 1], DATE, n) for n in listed])
    lines = [" ", "=" * 78, " " * 14 + "The Latest Quilbury Reviews as of " + DATE, "-" * 78,
             " " * 28 + "Title" + " " * 37 + "Date", "=" * 78, " "]
    lines += [" %2d: %s" % (i, "." * 72) for i in range(1, 11)] + [" ", "=" * 78]
    pk.put(d, PAGE, "".join(line + "\r\n" for line in lines))


# ------------------------------------------------------------- the trace

HEX = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')


def unhex(text):
    return bytes.fromhex(text.replace("\\x", ""))


def path_text(text):
    """A path strace printed after a descriptor (in hex with -xx)."""
    return unhex(text).decode("latin-1") if text and text.startswith("\\x") else text


def strings(args):
    return [unhex(m.group(1)) for m in HEX.finditer(args)]


class Trace:
    """The file-system events of one run in one directory, in order:
    ("write", inode, offset, bytes), ("trunc", inode, length),
    ("sync", inode, full), ("dirsync",), ("link", name, inode),
    ("unlink", name, inode), ("rename", old, new, inode), and ("ack", text,
    program) for a write to the caller's terminal. `path` is one trace, or a
    list of traces of programs that ran at once (strace -ttt), merged in the
    order of their times; the list's index names the program."""

    LINE = re.compile(r"^(\w+)\((.*)\) += (-?\d+)(?:<(.*)>)?")
    TIME = re.compile(r"^(\d+\.\d+) (.*)$", re.S)
    FD = re.compile(r"^(\d+)<([^>]*)>")

    def __init__(self, path, d, initial):
        self.dir = os.path.realpath(d)
        self.events = []
        self.names = {}  # name -> inode, as the program sees them
        self.base = {}   # inode -> initial bytes
        for name, data in initial.items():
            self.names[name] = self.new_inode(data)
        self.initial_names = dict(self.names)
        paths = path if isinstance(path, list) else [path]
        lines = []
        for tag, p in enumerate(paths):
            with open(p) as f:
                for i, line in enumerate(f):
                    m = self.TIME.match(line)
                    lines.append((float(m.group(1)) if m else i, tag, i,
                                  m.group(2) if m else line))
        fds = [{} for _ in paths]  # per program: fd -> inode, or "dir"
        for _, tag, _, line in sorted(lines):
            self.fds, self.tag = fds[tag], tag
            self.parse(line)

    def new_inode(self, data=b""):
        inode = len(self.base)
        self.base[inode] = data
        return inode

    def name_in_dir(self, path):
        path = os.path.normpath(os.path.join(self.dir, path))
        return os.path.basename(path) if os.path.dirname(path) == self.dir else None

    def parse(self, line):
        m = self.LINE.match(line)
        if not m or int(m.group(3)) < 0:
            return
        call, args, ret, ret_path = m.group(1), m.group(2), int(m.group(3)), path_text(m.group(4))
        fdm = self.FD.match(args)
        fd = int(fdm.group(1)) if fdm else None
        if call in ("open", "openat", "creat"):
            self.opened(args, ret, ret_path, call == "creat")
        elif call in ("write", "pwrite64"):
            data = strings(args)[0][:ret]
            if fdm and path_text(fdm.group(2)).startswith("/dev/pts"):
                self.events.append(("ack", pk.ANSI.sub("", data.decode("latin-1")), self.tag))
            elif fd in self.fds and self.fds[fd] != "dir":
                inode, pos = self.fds[fd]
                if call == "pwrite64":
                    offset = int(args.rsplit(",", 1)[1])
                else:
                    offset = pos
                    self.fds[fd] = (inode, pos + ret)
                self.events.append(("write", inode, offset, data))
        elif call == "ftruncate" and fd in self.fds:
            self.events.append(("trunc", self.fds[fd][0], int(args.rsplit(",", 1)[1])))
        elif call in ("fsync", "fdatasync") and fd in self.fds:
            if self.fds[fd] == "dir":
                self.events.append(("dirsync",))
            else:
                self.events.append(("sync", self.fds[fd][0], call == "fsync"))
        elif call in ("rename", "renameat", "renameat2"):
            old, new = [self.name_in_dir(s.decode("latin-1")) for s in strings(args)[:2]]
            if old and new and old in self.names:
                self.names[new] = self.names.pop(old)
                self.events.append(("rename", old, new, self.names[new]))
        elif call in ("unlink", "unlinkat"):
            name = self.name_in_dir(strings(args)[0].decode("latin-1"))
            if name and name in self.names:
                self.events.append(("unlink", name, self.names.pop(name)))
        elif call == "close" and fd in self.fds:
            del self.fds[fd]

    def opened(self, args, fd, path, creat):
        if path is None:
            return
        if os.path.realpath(path) == self.dir:
            self.fds[fd] = "dir"
            return
        name = self.name_in_dir(path)
        if name is None or name in IGNORED:
            return
        flags = args.split(",")[2] if not creat else "O_CREAT|O_TRUNC"
        if name not in self.names:
            inode = self.new_inode()
            self.names[name] = inode
            self.events.append(("link", name, inode))
        inode = self.names[name]
        if "O_TRUNC" in flags:
            self.events.append(("trunc", inode, 0))
        self.fds[fd] = (inode, 0)

    def ack_point(self, text, after=None, tag=0):
        """Index of the first terminal write of program `tag` holding `text`
        (after the one holding `after`); the operation is acknowledged from
        there on."""
        seen = after is None
        for i, e in enumerate(self.events):
            if e[0] == "ack" and e[2] == tag:
                if seen and text in e[1]:
                    return i
                if not seen and after in e[1]:
                    seen = True
        raise SystemExit("the trace shows no %r on the terminal" % text)


# ------------------------------------------------------------- the model

SECTOR = 512
TORN_MAX = 8192  # larger writes stay whole or lost


def torn(lst, base_len):
    """The pending writes of one file cut into the pieces that may reach the
    disk apart: sectors, and for a write past the file's end its new length
    alone (a ("size", inode, end) op, the data zeros)."""
    out = []
    length = base_len
    for op in lst:
        if op[0] != "write" or len(op[3]) > TORN_MAX:
            out.append(op)
        else:
            _, inode, offset, data = op
            end = offset + len(data)
            if end > length:
                out.append(("size", inode, end))
            pos = offset
            while pos < end:
                cut = min(end, (pos // SECTOR + 1) * SECTOR)
                out.append(("write", inode, pos, data[pos - offset:cut - offset]))
                pos = cut
        length = max(length, op[2] + len(op[3])) if op[0] == "write" else op[2]
    return out


def crash_states(trace, initial_names, reorder, limit=4096, tear=False, sample=None):
    """Yields (crash point, {name: bytes}) for every state a power cut just
    before event k (k = 0..len) may leave; with `tear`, the torn model's
    states, at most `sample` of them per crash point (a fixed random pick)
    when it is given."""
    events = trace.events
    for k in range(len(events) + 1):
        ops = {}           # inode -> [ops before k]
        synced = {}        # inode -> ops made durable
        name_ops = []      # name changes before k, in order
        names_synced = 0   # a durable prefix of name_ops
        last_name_op = {}  # inode -> index in name_ops of its last name change
        for e in events[:k]:
            kind = e[0]
            if kind in ("write", "trunc"):
                ops.setdefault(e[1], []).append(e)
            elif kind == "sync":
                synced[e[1]] = len(ops.get(e[1], []))
                if e[2] and e[1] in last_name_op:
                    # fsync commits the journal holding the file's own name
                    # change, and every name change before it.
                    names_synced = max(names_synced, last_name_op[e[1]] + 1)
            elif kind == "dirsync":
                names_synced = len(name_ops)
            elif kind in ("link", "unlink", "rename"):
                name_ops.append(e)
                last_name_op[e[-1]] = len(name_ops) - 1
        pending = name_ops[names_synced:]
        if reorder:
            name_choices = [name_ops[:names_synced] + [op for op, keep in zip(pending, pick) if keep]
                            for pick in itertools.product((True, False), repeat=len(pending))]
        else:
            name_choices = [name_ops[:names_synced + j] for j in range(len(pending) + 1)]
        files_pending = []
        for inode, lst in ops.items():
            done = synced.get(inode, 0)
            pending = lst[done:]
            if tear:
                data = bytearray(trace.base[inode])
                for op in lst[:done]:
                    apply(data, op)
                pending = torn(pending, len(data))
            files_pending.append((inode, lst[:done], pending))
        if tear and sample and sum(len(p) for _, _, p in files_pending) > 12:
            # Too many pieces for every combination: a fixed random pick of
            # `sample` combinations of all the files' pieces together.
            rng = random.Random(k)
            all_contents = [[(inode, done + [op for op in pending if rng.random() < 0.5])
                             for inode, done, pending in files_pending]
                            for _ in range(sample)]
        else:
            content_choices = [[(inode, done + [op for op, keep in zip(pending, pick) if keep])
                                for pick in itertools.product((True, False), repeat=len(pending))]
                               for inode, done, pending in files_pending]
            all_contents = list(itertools.product(*content_choices))
        combos = 0
        for names in name_choices:
            table = dict(initial_names)
            for op in names:
                if op[0] == "link":
                    table[op[1]] = op[2]
                elif op[0] == "unlink":
                    table.pop(op[1], None)
                elif op[1] in table:
                    table[op[2]] = table.pop(op[1])
            for contents in all_contents:
                combos += 1
                if combos > limit:
                    raise SystemExit("more than %d states at crash point %d: make the case "
                                     "smaller" % (limit, k))
                kept = dict(contents)
                files = {}
                for name, inode in table.items():
                    data = bytearray(trace.base[inode])
                    for op in kept.get(inode, []):
                        apply(data, op)
                    files[name] = bytes(data)
                yield k, files


def apply(data, op):
    if op[0] == "write":
        _, _, offset, chunk = op
        if len(data) < offset:
            data.extend(b"\0" * (offset - len(data)))
        data[offset:offset + len(chunk)] = chunk
    elif op[0] == "size":
        if len(data) < op[2]:
            data.extend(b"\0" * (op[2] - len(data)))
    else:
        del data[op[2]:]


# ------------------------------------------------------------- the checks

def live_reviews(d):
    lib = pk.Library(d)
    return sorted(lib.record(n) for n in range(1, lib.count + 1) if lib.record(n).strip())


def check(d, before, acked, optional, required, removed):
    """Problems of the library in `d` after the recovery run. `before`: the
    live review records before the operation; `optional`/`required`: new
    reviews that may or must be present; `removed`: a review that must be
    gone (acknowledged delete) or may be (`acked` False)."""
    bad = pk.Library(d).problems()
    now = live_reviews(d)
    want = list(before)
    if removed is not None and acked:
        want.remove(removed)
    for r in set(now):
        if now.count(r) > 1:
            bad.append("review %r present %d times" % (r[10:40].rstrip(), now.count(r)))
    extra = [r for r in set(now) if r not in want]
    missing = [r for r in set(want) if r not in now]
    for r in required:
        if r in extra:
            extra.remove(r)
        else:
            bad.append("the acknowledged review %r is lost" % r[10:40].rstrip())
    for r in optional:
        if r in extra:
            extra.remove(r)
    if removed is not None and not acked and removed in missing:
        missing.remove(removed)
    for r in extra:
        bad.append("a review that should not be there: %r" % r[10:70].rstrip())
    for r in missing:
        bad.append("review %r lost" % r[10:70].rstrip())
    if removed is not None and acked and removed in now:
        bad.append("the acknowledged delete of %r is undone" % removed[10:40].rstrip())
    page = pk.get(d, PAGE)
    if page is None or page.count("\r\n") != 19:
        bad.append("bulletin page %s" % ("missing" if page is None else
                                         "empty" if not page else "cut (%d bytes)" % len(page)))
    return bad


# ------------------------------------------------------------- the cases

class Case:
    def __init__(self, name, titles, listed, operation, reorder=False):
        self.name, self.titles, self.listed = name, titles, listed
        self.operation, self.reorder = operation, reorder


def strace_options(trace):
    return ["-qq", "-ttt", "-y", "-xx", "-s", "100000", "-o", trace, "-e", "trace=" + TRACED]


def traced_door(ctx, d, keys):
    trace = os.path.join(ctx.root, "trace.txt")
    drop = pk.write_drop_file(d, "node1", CALLER)
    s = pk.Session(ctx.qlb, d, drop, strace=strace_options(trace))
    try:
        s.reach_menu()
        keys(s)
        s.leave()
    finally:
        s.kill()
    return trace


def two_nodes_saving(ctx, d, titles):
    """Two doors (nodes 1 and 2) enter a review each; node 1 confirms, and
    node 2 confirms while node 1's save may still be writing. Returns the two
    traces."""
    traces = [os.path.join(ctx.root, "trace-%d.txt" % k) for k in (1, 2)]
    doors = []
    try:
        for k in (1, 2):
            drop = pk.write_drop_file(d, "node%d" % k, CALLER)
            doors.append(pk.Session(ctx.qlb, d, drop, strace=strace_options(traces[k - 1])))
        for s, title in zip(doors, titles):
            s.reach_menu()
            pk.enter_review(s, title, "Ann Author", "Pine Press", ["A new review."])
        doors[0].send("y")
        doors[1].send("y")
        for s in doors:
            s.wait_for("minutes remaining)", timeout=30)
            s.leave()
    finally:
        for s in doors:
            s.kill()
    return traces


def delete_beside_sort(ctx, d, n):
    """A door deletes review n while QLB-SORT --wait waits for it to leave;
    then QLB-SORT sorts. Returns the two traces (the door's first)."""
    traces = [os.path.join(ctx.root, "trace-door.txt"), os.path.join(ctx.root, "trace-sort.txt")]
    drop = pk.write_drop_file(d, "node1", CALLER)
    s = pk.Session(ctx.qlb, d, drop, strace=strace_options(traces[0]))
    sort = None
    try:
        s.reach_menu()
        sort = subprocess.Popen(["/usr/bin/strace"] + strace_options(traces[1]) +
                                [ctx.sort, "--wait", "60"], cwd=d, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=pk.traced_env())
        time.sleep(1.0)  # QLB-SORT is waiting
        delete_keys(n)(s)
        s.leave()
        _, err = sort.communicate(timeout=60)
        if sort.returncode != 0:
            raise SystemExit("QLB-SORT --wait failed after the door left: %s" %
                             err.decode("utf-8", "replace").strip())
    finally:
        s.kill()
        if sort and sort.poll() is None:
            sort.kill()
    return traces


def save_keys(title):
    def keys(s):
        target = pk.enter_review(s, title, "Ann Author", "Pine Press", ["A new review."])
        pk.confirm_save(s, target)
    return keys


def delete_keys(n):
    def keys(s):
        s.send("4")
        s.wait_for("Enter review number")
        s.send("%d\r" % n)
        s.wait_for("to terminate")
        s.send("y")
        s.wait_for("has been deleted")
        s.send("\r")
        s.wait_for("Enter review number")
        s.send("e")
        s.reach_menu()
    return keys


class Context:
    def __init__(self, qlb, sort, keep, show, torn):
        self.qlb, self.sort, self.keep, self.show, self.torn = qlb, sort, keep, show, torn
        self.root = tempfile.mkdtemp(prefix="qlb-crash-")


def files_of(d):
    return {name: open(os.path.join(d, name), "rb").read() for name in os.listdir(d)
            if os.path.isfile(os.path.join(d, name)) and name not in IGNORED}


def place(files, d, extra):
    os.makedirs(d)
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    shutil.copytree(extra, os.path.join(d, "node1"))


def next_door(ctx, d):
    drop = os.path.join("node1", "DOOR32.SYS")
    # A clock forty times as fast: the opening screens' waits pass quickly,
    # and a door held up by a busy machine still has 7 s before its idle
    # caller is sent back.
    s = pk.Session(ctx.qlb, d, drop, speed="x40")
    try:
        s.reach_menu()
        s.leave()
        return []
    except pk.Stuck as e:
        return ["the next door did not reach its menu and leave: %s" % str(e).splitlines()[0]]
    finally:
        s.kill()


def next_sort(ctx, d):
    r = pk.run([ctx.sort], d, timeout=60)
    return [] if r.returncode == 0 else ["QLB-SORT failed (%d): %s" % (
        r.returncode, (pk.get(d, "QLB-SORT.ERR") or "").strip())]


def journal_durable_state(trace):
    """The files as the disk holds them when the save's journal entry has
    just been synced and nothing of it is written in place: what the
    recovery replays."""
    jnl = trace.initial_names.get("QLB.JNL")
    for k, e in enumerate(trace.events):
        if e[0] == "link" and e[1] == "QLB.JNL":
            jnl = e[2]
        if e[0] == "sync" and e[1] == jnl and any(
                x[0] == "write" and x[1] == jnl for x in trace.events[:k]):
            contents = {inode: bytearray(data) for inode, data in trace.base.items()}
            names = dict(trace.initial_names)
            for x in trace.events[:k + 1]:
                if x[0] in ("write", "trunc", "size"):
                    apply(contents[x[1]], x)
                elif x[0] == "link":
                    names[x[1]] = x[2]
                elif x[0] == "unlink":
                    names.pop(x[1], None)
                elif x[0] == "rename":
                    names[x[2]] = names.pop(x[1])
            return {name: bytes(contents[inode]) for name, inode in names.items()}
    raise SystemExit("the traced save wrote no journal entry")


def run_case(ctx, case):
    d = pk.make_data_dir(ctx.root)
    with open(os.path.join(d, "QLB.CFG"), "a") as f:
        f.write("charset = cp437\n")  # no question to the terminal at each start
    fill(d, case.titles, case.listed)
    pk.write_drop_file(d, "node1", CALLER)
    initial = files_of(d)
    before = live_reviews(d)
    op = case.operation if case.operation != "sort" else ("sort",)
    removed = None
    must = []    # new reviews that must be there whatever happens
    acks = []    # (program, text, after): each new review's acknowledgement
    titles = []  # the new reviews' titles, in the order of `acks`
    if op[0] == "sort":
        trace_path = os.path.join(ctx.root, "trace.txt")
        r = pk.run(["/usr/bin/strace"] + strace_options(trace_path) + [ctx.sort], d, timeout=60)
        if r.returncode != 0:
            raise SystemExit("QLB-SORT failed on the case's library")
    elif op[0] in ("save", "recover"):
        trace_path = traced_door(ctx, d, save_keys(op[1]))
        acks, titles = [(0, "minutes remaining)", "Is this correct?")], [op[1]]
    elif op[0] == "two saves":
        trace_path = two_nodes_saving(ctx, d, op[1:])
        acks = [(k, "minutes remaining)", "Is this correct?") for k in (0, 1)]
        titles = list(op[1:])
    else:
        removed = pk.Library(d).record(op[1])
        if op[0] == "delete":
            trace_path = traced_door(ctx, d, delete_keys(op[1]))
        else:
            trace_path = delete_beside_sort(ctx, d, op[1])
        acks = [(0, "has been deleted", None)]
    node = os.path.join(d, "node1")
    news = []
    for title in titles:
        new = [r for r in live_reviews(d) if r not in before and r[10:70].rstrip() == title]
        if len(new) != 1:
            raise SystemExit("%s: the traced run stored %d reviews titled %r" % (
                case.name, len(new), title))
        news.append(new[0])
    trace = Trace(trace_path, d, initial)
    if op[0] == "recover":
        # The power cut comes while the next door recovers the save: its
        # journal entry durable, nothing written in place. The entry must
        # win however often the recovery is cut short.
        state = journal_durable_state(trace)
        d = os.path.join(ctx.root, "recover-initial")
        place({n: b for n, b in state.items() if n not in IGNORED}, d, node)
        initial = files_of(d)
        trace_path = traced_door(ctx, d, lambda s: None)
        trace = Trace(trace_path, d, initial)
        must, news, acks = news, [], []
        node = os.path.join(d, "node1")
    ack_at = [trace.ack_point(text, after, tag) for tag, text, after in acks]

    def add(found, k, files):
        acked = tuple(k > a for a in ack_at)
        files = {n: b for n, b in files.items() if n not in IGNORED}
        key = hashlib.sha1(repr((acked, sorted(files.items()))).encode("latin-1")).hexdigest()
        found.setdefault(key, (k, acked, files))

    seen = {}
    points = states = 0
    last_k = -1
    for k, files in crash_states(trace, trace.initial_names, case.reorder):
        states += 1
        if k != last_k:
            points, last_k = points + 1, k
        add(seen, k, files)
    whole = len(seen)
    torn_seen = {}
    if ctx.torn and not case.reorder:
        for k, files in crash_states(trace, trace.initial_names, False, limit=1 << 17, tear=True,
                                     sample=64):
            add(torn_seen, k, files)
        extra = sorted(key for key in torn_seen if key not in seen)
        pick = extra if len(extra) <= ctx.torn else random.Random(1).sample(extra, ctx.torn)
        for key in pick:
            seen[key] = torn_seen[key]
    failing = []
    for i, (key, (k, acked, files)) in enumerate(sorted(seen.items(), key=lambda kv: kv[1][0])):
        req = must + [r for r, a in zip(news, acked) if a]
        opt = [r for r, a in zip(news, acked) if not a]
        for how, recover in (("door", next_door), ("sort", next_sort)):
            state_dir = os.path.join(ctx.root, "%s-%d-%s" % (case.name.replace(" ", "-"), i, how))
            place(files, state_dir, node)
            bad = recover(ctx, state_dir)
            bad += check(state_dir, before, bool(acked) and acked[0], opt, req, removed)
            if bad:
                failing.append((k, acked, how, bad, state_dir, i))
            elif not ctx.keep:
                shutil.rmtree(state_dir, ignore_errors=True)
    fail_states = len({f[5] for f in failing})
    print("%-4s %-26s %3d crash points, %5d states (%4d distinct), torn model %5d distinct "
          "(%3d run): %4d failing; runs failing: %d of the next door, %d of QLB-SORT" % (
              "FAIL" if failing else "ok", case.name, points, states, whole, len(torn_seen),
              len(seen) - whole, fail_states,
              sum(f[2] == "door" for f in failing), sum(f[2] == "sort" for f in failing)),
          flush=True)
    reasons = {}
    for k, acked, how, bad, where, _ in failing:
        for b in bad:
            reasons.setdefault(re.sub(r"'[^']*'|\d+", "_", b), []).append((k, acked, how, b, where))
    for pattern, hits in sorted(reasons.items(), key=lambda kv: -len(kv[1]))[:ctx.show]:
        k, acked, how, b, where = hits[0]
        print("     %3d x %s  (e.g. after %s, crash point %d%s: %s)"
              % (len(hits), pattern, how, k, ", acknowledged" if any(acked) else "", where))
    return fail_states


CASES = [
    Case("save into a blank record", ["Alpha", "Bravo", None, "Delta", "Echo"], [5, 4, 2],
         ("save", "Charlie New")),
    Case("save that appends", ["Alpha", "Bravo", "Charlie", "Delta"], [4, 3, 1],
         ("save", "Echo New")),
    Case("delete", ["Alpha", "Bravo", "Charlie", "Delta"], [4, 2, 1], ("delete", 2)),
    Case("two nodes saving at once", ["Alpha", "Bravo", None, "Delta"], [4, 2, 1],
         ("two saves", "Charlie New", "Echo New")),
    Case("delete beside QLB-SORT --wait", ["Delta", "Bravo", None, "Alpha"], [4, 2, 1],
         ("delete beside sort", 2)),
    Case("power cut in the recovery", ["Alpha", "Bravo", "Charlie", "Delta"], [4, 3, 1],
         ("recover", "Echo New")),
    Case("QLB-SORT", ["Delta", None, "Bravo", "Alpha", None, "Charlie"], [6, 3, 1], "sort"),
    Case("QLB-SORT names reordered", ["Delta", None, "Bravo", "Alpha", None, "Charlie"],
         [6, 3, 1], "sort", reorder=True),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--only", default="")
    ap.add_argument("--qlb")
    ap.add_argument("--sort")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--show", type=int, default=6, help="failure kinds shown per case")
    ap.add_argument("--torn", type=int, default=60,
                    help="states of the torn model run per case (a fixed sample; 0: none)")
    args = ap.parse_args()
    qlb, sort = pk.find_programs(args.qlb, args.sort)
    if not pk.tracing_allowed():
        print("SKIP: strace cannot run here (no ptrace)")
        return 77
    ctx = Context(qlb, sort, args.keep, args.show, args.torn)
    only = [o for o in args.only.split(",") if o]
    total = 0
    try:
        for case in CASES:
            if only and not any(o in case.name for o in only):
                continue
            total += run_case(ctx, case)
    finally:
        if ctx.keep or total:
            print("data directories kept under " + ctx.root)
        else:
            shutil.rmtree(ctx.root, ignore_errors=True)
    print("%d failing states" % total)
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
