#!/usr/bin/env python3
"""The layers of the code base, kept: which folder may include which.

Every source under the top folders is read for its #include lines. A quoted
include names a header as "folder/name.hpp"; the edge from the including
file's folder to that folder must be in ALLOWED below (a folder may always
include its own headers). A few system headers belong to platform/ alone.
Anything else is reported with its file and line, and the run fails.

    include_rules.py [ROOT]    checks the tree at ROOT (default: this repository)

The build keeps most of this too (each folder's headers come only with its
library, see the top CMakeLists.txt); this table also holds what linking
cannot say: that the run-time sees only door_service.hpp of the door, that
the tests' and tools' folders are above everything, and where a new folder
stands.
"""
import os
import re
import sys

ANY = "*"

# Folder -> what its files may include besides their own folder's headers:
# other folders, or single headers of one. Lower layers first.
ALLOWED = {
    # The one door to the operating system: includes nothing of the project.
    "platform": [],
    # Shared below the run-time, QLB.LOG and QLB-SORT: the CP437 table, the
    # character set's choice, text helpers, QLB.CFG.
    "text": ["platform"],
    "runlog": ["text", "platform"],
    "library": ["platform"],
    # The door's run-time implements door_service.hpp and knows nothing else
    # of the door, nor of reviews.
    "doorkit": ["door/door_service.hpp", "runlog", "text", "platform"],
    "door": ["library", "platform"],
    "reading": ["door", "library", "platform"],
    # Entering a review shows it and the subject screen as reading does.
    "entry": ["reading", "door", "library", "platform"],
    "help": ["door", "library", "platform"],
    # The QLB program: the one place that knows every subsystem of the door.
    "app": ["reading", "entry", "help", "door", "doorkit", "library", "platform"],
    # The programs beside the door: the library, QLB.CFG and QLB.LOG.
    "sort": ["library", "runlog", "text", "platform"],
    "net": ["library", "runlog", "text", "platform"],
    # Tests, benchmarks and fuzz targets stand above everything.
    "tests": ANY,
    "bench": ANY,
    "fuzz": ANY,
}

# The folders inside platform/ that only platform/ may include.
PLATFORM_INSIDE = ("platform/posix/", "platform/win32/")

# System headers that only platform/ (and the tests and tools above it) may
# include: the operating system is reached through platform/.
SYSTEM_HEADERS = {
    "unistd.h", "fcntl.h", "poll.h", "termios.h", "pwd.h", "grp.h", "dirent.h",
    "pty.h", "util.h", "windows.h", "winsock2.h", "ws2tcpip.h", "io.h", "direct.h",
}
SYSTEM_PREFIXES = ("sys/", "netinet/", "arpa/", "net/")
SYSTEM_HEADERS_ALLOWED = {"platform", "tests", "bench", "fuzz"}

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def source_folders(root):
    """The top folders holding sources (build trees and hidden folders not)."""
    folders = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if name.startswith((".", "build")) or not os.path.isdir(path):
            continue
        for _, _, files in os.walk(path):
            if any(f.endswith(SOURCE_SUFFIXES) for f in files):
                folders.append(name)
                break
    return folders


def allowed_edge(folder, header):
    """Whether `folder` may include `header` ("folder/name.hpp")."""
    target = header.split("/", 1)[0]
    rule = ALLOWED[folder]
    if rule == ANY:
        return True
    if header.startswith(PLATFORM_INSIDE) and folder != "platform":
        return False
    if target == folder:
        return True
    return any(header == entry if entry.endswith(".hpp") else target == entry for entry in rule)


def check_file(root, path, folders):
    """The broken rules of one file: (line number, message) pairs."""
    rel = os.path.relpath(path, root).replace(os.sep, "/")
    folder = rel.split("/", 1)[0]
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            if kind == "<":
                system = name in SYSTEM_HEADERS or name.startswith(SYSTEM_PREFIXES)
                if system and folder not in SYSTEM_HEADERS_ALLOWED:
                    problems.append((number, f"includes <{name}>: only platform/ reaches the "
                                             "operating system"))
                continue
            # A header beside the file, or one named from the top of the tree.
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if "/" not in name or name.startswith("."):
                header = os.path.relpath(beside, root).replace(os.sep, "/")
            else:
                header = name
            target = header.split("/", 1)[0]
            if target not in folders and target not in ALLOWED:
                continue  # not the project's (a library's own folder)
            if not allowed_edge(folder, header):
                if header.startswith(PLATFORM_INSIDE):
                    problems.append((number, f"includes {header}: only platform/ includes "
                                             "its implementations"))
                    continue
                rule = ALLOWED[folder]
                may = ", ".join(rule) if rule else "nothing of the project"
                problems.append((number, f"includes {header}: {folder}/ may include {may}"))
    return problems


def check_tree(root):
    """Every broken rule under `root`, as lines "file:line: message"."""
    folders = source_folders(root)
    report = [f"{name}/: a folder of sources not in the table of allowed includes"
              for name in folders if name not in ALLOWED]
    for name in folders:
        if name not in ALLOWED:
            continue
        for dirpath, dirnames, files in os.walk(os.path.join(root, name)):
            dirnames.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, file)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                report += [f"{rel}:{n}: {msg}" for n, msg in check_file(root, path, folders)]
    return report


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    report = check_tree(os.path.abspath(root))
    for line in report:
        print(line)
    if report:
        print(f"{len(report)} include(s) against the layers (table: {__file__})")
        return 1
    print("every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
