#!/usr/bin/python3
"""Writes the library for bench/sort_bench.sh: N reviews whose titles run in
reverse order (the most work for QLB-SORT), every tenth record blank as a
deleted review leaves it, and a LATEST.QLD of ten entries.

    sort_bench_library.py DIR [N]      (N defaults to 5000)
"""
import os
import sys

REVIEW_LEN, INDEX_LEN, TITLE_LEN = 1234, 11, 60


def field(text, width):
    return text[:width].ljust(width)


def review(n, title):
    header = (field("01-01-2000", 10) + field(title, 60) + field(str(n % 54 + 1), 2) + "1" +
              field("Author %d" % n, 60) + field("Publisher %d" % n, 40) +
              field("Reviewer %d" % n, 29) + "12-31-1999")
    lines = "".join(field("Review %d, line %d of the text." % (n, k), 73) for k in range(1, 15))
    return header + lines


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out, count = sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 5000
    os.makedirs(out, exist_ok=True)
    reviews, index, titles = [], [], []
    for n in range(1, count + 1):
        if n % 10 == 0:
            reviews.append(" " * REVIEW_LEN)
            index.append(" " * INDEX_LEN)
            titles.append(" " * TITLE_LEN)
            continue
        title = "Title %06d" % (count - n)  # descending
        reviews.append(review(n, title))
        index.append(field(str(n % 54 + 1), 2) + "1" + "12311999")
        titles.append(field(title, TITLE_LEN))
    latest = "".join(field("Entry %d" % n, 72) + ("%5d" % n) for n in range(count, count - 10, -1))
    for name, records in (("REVIEW.QLD", reviews), ("INDEX.QLD", index), ("TITLE.QLD", titles)):
        with open(os.path.join(out, name), "wb") as f:
            f.write("".join(records).encode("ascii"))
    with open(os.path.join(out, "LATEST.QLD"), "wb") as f:
        f.write(latest.encode("ascii"))


main()
