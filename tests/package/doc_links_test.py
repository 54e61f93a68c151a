#!/usr/bin/python3
"""Every relative link of the documents a package installs resolves there.

Usage: doc_links_test.py PACKAGE.deb|DIRECTORY...

A .deb is unpacked (dpkg-deb -x) into a temporary folder; a directory is taken
as an installed tree. Each Markdown file in it is read for inline links and
images ([text](target), ![alt](target)) and reference definitions
([name]: target), outside code. A link with a scheme (https:, mailto:) is left
alone; any other must name a file inside the tree, and a #fragment must name a
heading of the Markdown file it points at.
"""
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^(```|~~~).*?^\1", re.M | re.S)
CODE = re.compile(r"`[^`\n]*`")
INLINE = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)", re.M)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def links(text):
    text = CODE.sub("", FENCE.sub("", text))
    return INLINE.findall(text) + REFERENCE.findall(text)


def anchors(path):
    """The fragment names of a Markdown file: its headings, as GitHub makes
    them (lower case, punctuation dropped, blanks as hyphens), and the ids of
    its HTML anchors."""
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    names = set(re.findall(r"<a\s+(?:id|name)=\"([^\"]+)\"", text))
    for heading in re.findall(r"^#{1,6}\s+(.*?)\s*#*\s*$", text, re.M):
        base = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        name, n = base, 1
        while name in names:
            name, n = "%s-%d" % (base, n), n + 1
        names.add(name)
    return names


def check_tree(root):
    """The faults found below `root`, one line each, and the count of links."""
    faults, count = [], 0
    real_root = os.path.realpath(root)
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            doc = os.path.join(folder, name)
            with open(doc, encoding="utf-8") as f:
                found = links(f.read())
            shown = os.path.relpath(doc, root)
            for link in found:
                if SCHEME.match(link) or link.startswith("//"):
                    continue
                count += 1
                target, _, fragment = link.partition("#")
                path = os.path.normpath(os.path.join(folder, target)) if target else doc
                real = os.path.realpath(path)
                if os.path.commonpath([real, real_root]) != real_root:
                    faults.append("%s: %s leaves the package" % (shown, link))
                elif not os.path.exists(real):
                    faults.append("%s: %s does not exist" % (shown, link))
                elif fragment and path.endswith(".md") and fragment not in anchors(path):
                    faults.append("%s: %s names no heading or anchor there" % (shown, link))
    return faults, count


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for item in args:
        with tempfile.TemporaryDirectory(prefix="qlb-doc-links-") as tmp:
            root = item
            if item.endswith(".deb"):
                subprocess.run(["dpkg-deb", "-x", item, tmp], check=True)
                root = tmp
            docs = sum(1 for _, _, fs in os.walk(root) for n in fs if n.endswith(".md"))
            faults, count = check_tree(root)
            if docs == 0:
                faults.append("no Markdown document installed")
            for fault in faults:
                print("%s: %s" % (item, fault), file=sys.stderr)
            if faults:
                status = 1
            else:
                print("%s: %d relative links in %d documents resolve" % (item, count, docs))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
