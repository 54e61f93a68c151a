#!/usr/bin/env python3
"""Writes the seed corpora of fuzz_data_files and fuzz_sort (the form is
described in library_input.hpp).

Run from anywhere: python3 fuzz/make_data_seeds.py. Each seed is a small
library as the door leaves it: whole records, a deleted (blank) record, short
and torn files, a commit record left by a crashed QLB-SORT, a REVIEW.QLD that
reaches the record cap.
"""
import os
import struct

WIDTHS = [10, 60, 2, 1, 60, 40, 29, 10] + [73] * 14
REVIEW_LEN, INDEX_LEN, TITLE_LEN, LATEST_LEN = 1234, 11, 60, 77
CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
TARGETS = ("data_files", "sort")


def fit(text, width):
    return text[:width].ljust(width).encode("cp437")


def review(title, subject, kind, date, reviewer, lines):
    entries = ["03-14-1998", title, "%2d" % subject, str(kind), "Ann Author", "Harbour Press",
               reviewer, date] + lines + [""] * (14 - len(lines))
    return b"".join(fit(e, w) for e, w in zip(entries, WIDTHS))


def index(subject, kind, date):
    return fit("%2d" % subject, 2) + fit(str(kind), 1) + fit(date[0:2] + date[3:5] + date[6:10], 8)


def latest_slot(title, date, n):
    text = title[:62].ljust(62, ".") + date
    return fit(text, 72) + fit(str(n).rjust(5), 5)


FREE_SLOT = b"." * 72 + b"    0"

BOOKS = [("The Long Winter Road", 18, 1, "11-02-2026", "Walter Pratt"),
         ("Bread and Salt: Baking at Home", 21, 2, "11-15-2026", "Anna Kovac"),
         ("A Field Guide to Tidepools", 37, 2, "12-01-2026", "Dana Whitcombe")]


def library(books, blank=()):
    rev, idx, tit = b"", b"", b""
    for i, (title, subject, kind, date, who) in enumerate(books, 1):
        if i in blank:
            rev += b" " * REVIEW_LEN
            idx += b" " * INDEX_LEN
            tit += b" " * TITLE_LEN
            continue
        rev += review(title, subject, kind, date, who,
                      ["A quiet book that rewards patience.", "Recommended."])
        idx += index(subject, kind, date)
        tit += fit(title, TITLE_LEN)
    return rev, idx, tit


def latest(entries):
    slots = [latest_slot(t, d, n) for t, d, n in entries]
    return b"".join(slots + [FREE_SLOT] * (10 - len(slots)))


def fnv1a(data):
    h = 2166136261
    for c in data:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h


def commit(renames, complete=True):
    body = b"QLB-SORT COMMIT\n" + b"".join(f.encode() + b"\t" + t.encode() + b"\n"
                                          for f, t in renames)
    return body + (b"END %08x\n" % fnv1a(body) if complete else b"END 0000")


def seed(name, targets=TARGETS, flags=0, growth=0, save=1, delete=1, set_first=1, set_count=10, target=1,
         files=(b"", b"", b"", b"", b"")):
    head = struct.pack("<B", flags) + struct.pack("<I", growth)[:3]
    head += struct.pack("<HHHBH", save, delete, set_first, set_count, target)
    head += struct.pack("<5H", *(len(f) for f in files))
    assert len(head) == 23
    for target in targets:
        with open(os.path.join(CORPUS, target, name), "wb") as f:
            f.write(head + b"".join(files))


def main():
    for target in TARGETS:
        os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    rev, idx, tit = library(BOOKS)
    three = latest([(b[0], b[3], i) for i, b in reversed(list(enumerate(BOOKS, 1)))])
    seed("three_reviews", flags=1 | 4, save=4, delete=2, target=4,
         files=(rev, idx, tit, three, b""))

    rev, idx, tit = library(BOOKS, blank=(2,))
    seed("deleted_second", flags=1 | 4, save=2, delete=3, set_first=2, set_count=3, target=2,
         files=(rev, idx, tit, three, b""))

    seed("empty_library", flags=1 | 4, save=1, delete=1, set_count=0, target=1)

    # A review file half a record long rounds up; the others end early.
    rev, idx, tit = library(BOOKS)
    seed("short_files", flags=4, save=3, delete=3, set_first=1, set_count=5, target=7,
         files=(rev[:REVIEW_LEN + 617], idx[:15], tit[:90], three[:100], b""))

    rev, idx, tit = library(BOOKS)
    renames = [("REVIEW.TMP", "REVIEW.QLD"), ("INDEX.TMP", "INDEX.QLD"), ("TITLE.TMP", "TITLE.QLD")]
    seed("commit_complete", flags=2 | 4, save=1, delete=1,
         files=(rev, idx, tit, three, commit(renames)))
    seed("commit_renames_data_file", flags=2, save=2, delete=2,
         files=(rev, idx, tit, three, commit([("TITLE.QLD", "INDEX.QLD")])))
    seed("commit_torn", flags=1 | 2, save=3, delete=9,
         files=(rev, idx, tit, three, commit(renames, complete=False)))

    # Titles out of order with two equal ones; no LATEST.QLD.
    unsorted = BOOKS[::-1] + [BOOKS[0]]
    rev, idx, tit = library(unsorted, blank=(2,))
    seed("unsorted_no_latest", ("sort",), flags=8, files=(rev, idx, tit, b"", b""))
    rev, idx, tit = library(sorted(BOOKS))
    seed("in_order", ("sort",), files=(rev, idx, tit, three, b""))
    rev, idx, tit = library(unsorted)
    seed("latest_with_tail", ("sort",), files=(rev, idx, tit, three + b"tail bytes\r\n", b""))
    seed("index_short", ("sort",), files=(rev, idx[:-11], tit, three, b""))
    seed("over_capacity", ("sort",), growth=(5001 * REVIEW_LEN) // 4,
         files=(rev, idx, tit, three, b""))

    # Past the 32767-record cap, with zeros where reviews would be.
    seed("record_cap", ("data_files",), flags=4, growth=(32767 * REVIEW_LEN) // 4, save=32767, delete=32767,
         set_first=32760, set_count=20, target=32767, files=(rev, idx, tit, three, b""))


if __name__ == "__main__":
    main()
