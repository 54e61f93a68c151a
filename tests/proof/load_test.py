#!/usr/bin/python3
"""Several real QLB processes on pseudo-terminals against one data directory
for a fixed time: each node enters reviews with unique titles, reads its own
back through Read A Review, deletes some of its own through Delete A Review,
now and then leaves through the menu and calls again, and leaves through the
menu at the end. One more caller idles at the main menu meanwhile, and
QLB-SORT started half-way must refuse to touch the library in use. Then the
data files are checked against what the nodes did, QLB-SORT runs, and they
are checked again.

Usage: load_test.py [SECONDS] [NODES] [--qlb PATH] [--sort PATH] [--keep]
Prints one summary line; exit status 0 when every check held.
"""
import argparse
import os
import random
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

FIRST = ["Alice", "Bruno", "Clara", "Dmitri", "Edith", "Farid", "Greta", "Hiro", "Ines", "Jonas",
         "Kemal", "Lena", "Marta", "Nils", "Olga", "Pavel"]
WORDS = ["river", "garden", "empire", "voyage", "harbor", "orchard", "mountain", "letters",
         "machine", "island", "station", "bridge", "season", "promise", "lantern", "archive"]


class Node(threading.Thread):
    def __init__(self, k, qlb, data_dir, deadline, seed):
        super().__init__(name="node%d" % k)
        self.k = k
        self.qlb = qlb
        self.dir = data_dir
        self.deadline = deadline
        self.rng = random.Random(seed)
        self.caller = "%s Node%02d" % (FIRST[k % len(FIRST)], k)
        # comm type 2 with handle -1 on even nodes, comm type 0 on odd ones:
        # both are a stdio door on the pty.
        self.drop = pk.write_drop_file(data_dir, "node%d" % k, self.caller, comm=2 if k % 2 == 0 else 0)
        self.stored = {}    # title -> (record number, the review's fields)
        self.deleted = set()
        self.reads = 0
        self.sessions = 0
        self.failure = None
        self.seq = 0

    def run(self):
        s = None
        try:
            while time.time() < self.deadline:
                s = pk.Session(self.qlb, self.dir, self.drop)
                self.sessions += 1
                s.reach_menu()
                for _ in range(self.rng.randint(4, 14)):
                    if time.time() >= self.deadline:
                        break
                    self.one_operation(s)
                s.leave()
                s = None
        except Exception as e:  # noqa: BLE001 - every failure is reported
            self.failure = "%s: %s\n%s" % (self.name, e, traceback.format_exc(limit=3))
        finally:
            if s is not None:
                s.kill()

    def one_operation(self, s):
        live = [t for t in self.stored if t not in self.deleted]
        roll = self.rng.random()
        if not live or roll < 0.5:
            self.enter(s)
        elif roll < 0.78:
            self.read(s, self.rng.choice(live))
        else:
            self.delete(s, self.rng.choice(live))

    def enter(self, s):
        self.seq += 1
        title = "N%d-%03d %s %s" % (self.k, self.seq, self.rng.choice(WORDS).title(),
                                    self.rng.choice(WORDS))
        fields = {
            "authors": "Author %d %s" % (self.k, self.rng.choice(WORDS)),
            "publisher": "Press of %s" % self.rng.choice(WORDS),
            "subject": str(self.rng.randint(1, 54)),
            "kind": str(self.rng.randint(1, 3)),
            "lines": ["%s line %d of %s" % (self.caller, i, title)
                      for i in range(1, self.rng.randint(1, 3) + 1)],
        }
        target = pk.enter_review(s, title, fields["authors"], fields["publisher"], fields["lines"],
                                 fields["subject"], fields["kind"])
        n = pk.confirm_save(s, target)
        self.stored[title] = (n, fields)

    def read(self, s, title):
        n = self.stored[title][0]
        s.send("1")
        s.wait_for("Enter number and press (ENTER)")
        s.send("%d\r" % n)
        text = s.wait_for("for another review or (E)xit")
        for want in ("Record number:  %d." % n, "Title: " + title, "Reviewed by: " + self.caller):
            if want not in text:
                raise pk.Stuck("reading record %d: %r not shown:\n%s" % (n, want, text))
        s.send("e")
        s.reach_menu()
        self.reads += 1

    def delete(self, s, title):
        n = self.stored[title][0]
        s.send("4")
        s.wait_for("Enter review number and press (ENTER)")
        s.send("%d\r" % n)
        text = s.wait_for("to terminate", "Names are not the same", "blank record")
        if "Title is " + title not in text or "to terminate" not in text:
            raise pk.Stuck("deleting record %d (%s):\n%s" % (n, title, text))
        s.send("y")
        text = s.wait_for("has been deleted.", "not deleted")
        if "Title was " + title not in text or "has been deleted." not in text:
            raise pk.Stuck("deleting record %d (%s):\n%s" % (n, title, text))
        self.deleted.add(title)
        s.send(" ")
        s.wait_for("Enter review number and press (ENTER)")
        s.send("e")
        s.reach_menu()


def check(data_dir, nodes, sorted_already):
    """Compares the library with what the nodes did; returns (lost, doubled,
    problems)."""
    lib = pk.Library(data_dir)
    problems = lib.problems()
    # The bulletin page is written after every change of LATEST.QLD, from
    # LATEST.QLD as it is then, so the last page shows the last list.
    page = (pk.get(data_dir, "BULLETIN.TXT") or "").split("\r\n")
    listed = [lib.latest[e * pk.LATEST_LEN:e * pk.LATEST_LEN + 72] for e in range(10)] if lib.latest else []
    if page[7:17] != [" %2d: %s" % (e + 1, text) for e, text in enumerate(listed)]:
        problems.append("BULLETIN.TXT does not show LATEST.QLD")
    where = {}
    for n, title in lib.titles().items():
        where.setdefault(title, []).append(n)
    expected = {}
    for node in nodes:
        for title, (n, fields) in node.stored.items():
            if title not in node.deleted:
                expected[title] = (node, n, fields)
    deleted = {t for node in nodes for t in node.deleted}
    lost = [t for t in expected if t not in where]
    doubled = [t for t, ns in where.items() if len(ns) > 1]
    for t in sorted(set(where) - set(expected)):
        problems.append("%s at %s: %s" % (t, where[t], "deleted" if t in deleted else "never entered"))
    for t, (node, n, f) in expected.items():
        if t not in where or t in doubled:
            continue
        at = where[t][0]
        if not sorted_already and at != n:
            problems.append("%s: at record %d, the door said %d" % (t, at, n))
        want = pk.review_bytes(t, f["subject"], f["kind"], lib.record(at)[202:212], node.caller,
                               f["authors"], f["publisher"], f["lines"])
        if lib.record(at)[10:] != want[10:]:
            problems.append("%s: record %d differs from what was typed" % (t, at))
    if sorted_already:
        titles = [lib.record(n)[10:70] for n in range(1, lib.count + 1)]
        if titles != sorted(titles, key=lambda t: t.encode("latin-1")) or len(titles) != len(expected):
            problems.append("after QLB-SORT: %d records, not %d in title order"
                            % (len(titles), len(expected)))
    return lost, doubled, problems


def sort_while_in_use(qlb, sort, data_dir, deadline):
    """One more caller sits at the main menu through the run (pressing an
    ignored key now and then, so the watchdog does not log it off); half-way
    QLB-SORT is started, and must refuse, since a door holds the library.
    Returns a failure text, or None."""
    drop = pk.write_drop_file(data_dir, "node0", "Ida Idle", comm=2)
    s = pk.Session(qlb, data_dir, drop)
    failure = None
    try:
        s.reach_menu()
        half = time.time() + (deadline - time.time()) / 2
        while time.time() < deadline:
            s.pump(2.0)
            s.send("0")
            if half and time.time() >= half:
                half = None
                r = pk.run([sort], data_dir, timeout=60)
                log = (pk.get(data_dir, "QLB-SORT.ERR") or "")[:25].strip()
                if r.returncode != 1 or not log.startswith("Error 70 in line"):
                    failure = "QLB-SORT while doors ran: status %d, log %r" % (r.returncode, log)
        s.leave()
    except pk.Stuck as e:
        failure = "the idle caller: %s" % e
    finally:
        s.kill()
    return failure


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("seconds", nargs="?", type=float, default=60)
    ap.add_argument("nodes", nargs="?", type=int, default=8)
    ap.add_argument("--qlb")
    ap.add_argument("--sort")
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--keep", action="store_true", help="keep the data directory")
    a = ap.parse_args()
    qlb, sort = pk.find_programs(a.qlb, a.sort)
    seed = a.seed if a.seed is not None else int(time.time())
    data_dir = pk.make_data_dir()
    started = time.time()
    nodes = [Node(k, qlb, data_dir, started + a.seconds, seed * 100 + k)
             for k in range(1, a.nodes + 1)]
    for node in nodes:
        node.start()
    sort_during = sort_while_in_use(qlb, sort, data_dir, started + a.seconds)
    for node in nodes:
        node.join(a.seconds + 120)
    hung = [node.name for node in nodes if node.is_alive()]
    elapsed = time.time() - started

    failures = [node.failure for node in nodes if node.failure] + ([sort_during] if sort_during else [])
    lost, doubled, problems = check(data_dir, nodes, sorted_already=False)
    r = pk.run([sort], data_dir, timeout=60)
    if r.returncode != 0:
        problems.append("QLB-SORT ended with %d: %s %s" % (r.returncode, r.stderr, pk.get(data_dir, "QLB-SORT.ERR")))
    lost2, doubled2, problems2 = check(data_dir, nodes, sorted_already=True)

    entered = sum(len(n.stored) for n in nodes)
    deleted = sum(len(n.deleted) for n in nodes)
    reads = sum(n.reads for n in nodes)
    sessions = sum(n.sessions for n in nodes)
    for f in failures:
        print("FAIL " + f.rstrip())
    for name in hung:
        print("FAIL %s still running" % name)
    for p in problems[:20]:
        print("FAIL " + p)
    for p in problems2[:20]:
        print("FAIL after sort: " + p)
    for t in lost + lost2:
        print("FAIL lost: " + t)
    for t in doubled + doubled2:
        print("FAIL doubled: " + t)
    ok = not (failures or hung or problems or problems2 or lost or lost2 or doubled or doubled2)
    ok = ok and entered > 0 and reads > 0 and deleted > 0
    if a.keep or not ok:
        print("data directory kept: " + data_dir)
    else:
        pk.cleanup_dir(data_dir)
    print("load: %d nodes, %.0f s, %d sessions, %d entered, %d read back, %d deleted, %d lost, "
          "%d doubled, files consistent: %s, QLB-SORT refused while in use: %s, after QLB-SORT: %s, "
          "failures: %d (seed %d)"
          % (a.nodes, elapsed, sessions, entered, reads, deleted, len(lost), len(doubled),
             "yes" if not problems else "no", "no" if sort_during else "yes",
             "yes" if not (problems2 or lost2 or doubled2) else "no", len(failures) + len(hung), seed))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
