"""QLB-NET killed at random moments while it imports a bundle of reviews:
each rerun goes on from where the last stopped, and in the end every review
is in the library exactly once, the library is consistent, nothing of the
killed runs is left behind and the bundle is gone from the inbound.

  net_killed_test.py --net build/QLB-NET [--rounds N]
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proofkit as pk  # noqa: E402

REVIEWS = 200


def board(root, name, address, link):
    d = os.path.join(root, name)
    for sub in ("data", "in", "out"):
        os.makedirs(os.path.join(d, sub))
    with open(os.path.join(d, "data", "QLB.CFG"), "w") as f:
        f.write("net_address = %s\nnet_links = %s\nnet_outbound = %s\nnet_inbound = %s\n"
                % (address, link, os.path.join(d, "out"), os.path.join(d, "in")))
    return d


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--net", required=True)
    p.add_argument("--rounds", type=int, default=60)
    args = p.parse_args()
    net = os.path.abspath(args.net)
    rng = random.Random(31)
    root = tempfile.mkdtemp(prefix="qlb-net-killed-")
    try:
        sender = board(root, "send", "1:1/1", "1:1/2")
        receiver = board(root, "recv", "1:1/2", "1:1/1")
        titles = ["Review %03d" % i for i in range(REVIEWS)]
        pk.write_library(os.path.join(sender, "data"), [pk.review_bytes(t) for t in titles])
        # The receiver's own library: two reviews, one deleted (a blank record).
        pk.write_library(os.path.join(receiver, "data"),
                         [pk.review_bytes("Own One"), None, pk.review_bytes("Own Two")])
        subprocess.run([net, os.path.join(sender, "data")], check=True, timeout=120)
        for name in os.listdir(os.path.join(sender, "out")):
            if name.endswith(".QNB"):
                shutil.copy(os.path.join(sender, "out", name), os.path.join(receiver, "in"))

        kills = 0
        data = os.path.join(receiver, "data")
        for _ in range(args.rounds):
            proc = subprocess.Popen([net, data], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(rng.uniform(0.0, 0.4))
            if proc.poll() is None:
                proc.send_signal(signal.SIGKILL)
                kills += 1
            proc.wait(timeout=60)
        # The run that is not killed.
        r = subprocess.run([net, data], capture_output=True, timeout=300)
        if r.returncode != 0:
            raise AssertionError("the last run failed: %s" % r.stderr.decode())

        lib = pk.Library(data)
        bad = lib.problems()
        got = sorted(lib.titles().values())
        want = sorted(titles + ["Own One", "Own Two"])
        leftovers = [n for n in os.listdir(data) if n.startswith("QLB-NET.DAT.")]
        leftovers += [n for n in os.listdir(os.path.join(receiver, "out"))
                      if n.startswith("QLB-NET-WORK.")]
        inbound = os.listdir(os.path.join(receiver, "in"))
        print("%d runs killed of %d" % (kills, args.rounds))
        if bad or got != want or leftovers or inbound:
            raise AssertionError("problems %s; missing %s; twice %s; leftovers %s; inbound %s" % (
                bad[:5], sorted(set(want) - set(got)),
                sorted(t for t in set(got) if got.count(t) > 1), leftovers, inbound))
        if kills == 0:
            raise AssertionError("no run was killed: the import finished too fast to test")
        print("every review once, the library consistent, nothing left behind")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
