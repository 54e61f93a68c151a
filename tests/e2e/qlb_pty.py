"""One QLB session in a pseudo-terminal, for the end-to-end tests.

The door runs on a faked clock (a fixed date; tests/fake_clock) with a
DOOR32.SYS for a stdio caller; its output is fed to an 80x25 terminal model
(pyte) and kept raw too.
"""
import os
import time

import pexpect
import pyte

QLB = None  # path of the QLB binary, set by the test's main
FAKETIME = "@2026-12-16 10:00:00"


def elf_kind(path):
    """Class, byte order and machine of an ELF file: equal for a program and
    a library it can load."""
    with open(path, "rb") as f:
        head = f.read(20)
    return head[4:6] + head[18:20]


def faketime_lib(program):
    """The tests' faked clock (tests/fake_clock) built for `program`'s
    architecture, or "". Looked for in $QLB_FAKE_CLOCK (the libraries of one
    or more builds, separated by ":"; for programs run from elsewhere, such
    as an unpacked package), then beside the program in its build directory
    (BUILD/tests/libqlb_fake_clock.so for BUILD/QLB)."""
    candidates = [lib for lib in os.environ.get("QLB_FAKE_CLOCK", "").split(":") if lib]
    candidates.append(os.path.join(os.path.dirname(os.path.abspath(program)), "tests",
                                   "libqlb_fake_clock.so"))
    for lib in candidates:
        if os.path.isfile(lib) and elf_kind(lib) == elf_kind(program):
            return lib
    return ""


def faked_clock(setting, program=None):
    """The environment for a door (QLB unless `program` is given) on a faked
    clock (FAKETIME, see tests/fake_clock/fake_clock.cpp): the wall clock
    set or shifted, every clock sped up if asked, and the program's own
    sleeping calls shortened to match. The programs call the C library's
    clock as always; the library preloaded answers for it, on every
    architecture alike (armhf's 64-bit time calls included)."""
    lib = faketime_lib(program or QLB)
    if not lib:
        raise RuntimeError("no faked clock for %s (build the qlb_fake_clock target)"
                           % (program or QLB))
    return dict(os.environ, TZ="UTC", LD_PRELOAD=lib, FAKETIME=setting)


def exit_status(child, seconds, pump=None):
    """The exit code of a pexpect child once it has ended (negative: the
    signal that killed it), or None if it still runs after `seconds`.

    pexpect reaps the child itself when it reads the end of the output, and
    keeps its status; so the status is asked of pexpect (isalive), never of
    waitpid, and whoever reaped the child, the status is kept. `pump` is
    called between looks to keep reading the child's output."""
    deadline = time.time() + seconds
    while True:
        if not child.isalive():
            return child.exitstatus if child.exitstatus is not None else -child.signalstatus
        if time.time() > deadline:
            return None
        if pump:
            pump()
        time.sleep(0.01)


def pad(text, width):
    return text[:width].ljust(width)


class AnsweringScreen(pyte.Screen):
    """A screen model that sends its answers (the cursor report) back."""

    def __init__(self, columns, lines, answer):
        super().__init__(columns, lines)
        self.answer = answer

    def write_process_input(self, data):
        self.answer(data)


class Door:
    """One QLB session with its screen model."""

    def __init__(self, data_dir, caller="Alice Reader", node=None, terminal=None, args=()):
        """terminal: None for a model that shows UTF-8 and answers nothing;
        "utf8" or "cp437" for one of that character set that answers a
        cursor-position request, as real terminals do."""
        # A node gets its drop file in a folder of its own, as a BBS does.
        drop = os.path.join(node, "DOOR32.SYS") if node else "DOOR32.SYS"
        os.makedirs(os.path.dirname(os.path.join(data_dir, drop)), exist_ok=True)
        with open(os.path.join(data_dir, drop), "w") as f:
            f.write("\r\n".join(["0", "-1", "38400", "Test Software 1.0", "1", caller,
                                 caller.split()[0], "10", "60", "1", "1"]) + "\r\n")
        self.encoding = "cp437" if terminal == "cp437" else "utf-8"
        if terminal:
            self.screen = AnsweringScreen(80, 25, self.send)
        else:
            self.screen = pyte.Screen(80, 25)
        if terminal == "cp437":
            stream = pyte.Stream(self.screen)
            self.feed = lambda data: stream.feed(data.decode("cp437"))
        else:
            self.feed = pyte.ByteStream(self.screen).feed
        self.raw = b""
        self.child = pexpect.spawn(QLB, ["-D", drop] + list(args), cwd=data_dir,
                                   dimensions=(25, 80), env=faked_clock(FAKETIME))

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def text(self):
        return "\n".join(self.lines())

    def pump(self, seconds=0.05):
        try:
            data = self.child.read_nonblocking(65536, timeout=seconds)
        except (pexpect.TIMEOUT, pexpect.EOF):
            return False
        self.raw += data
        self.feed(data)
        return True

    def wait_for(self, needle, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if needle in self.text():
                return
            self.pump()
        raise AssertionError("%r not on the screen:\n%s" % (needle, self.text()))

    def send(self, keys):
        self.child.send(keys)

    def type(self, text):
        """Types `text` as this terminal encodes it."""
        self.child.send(text.encode(self.encoding))

    def quiet(self, seconds=0.3):
        """Reads output until the door has been silent for `seconds`."""
        while self.pump(seconds):
            pass

    def leave(self):
        self.wait_for("Press Choice")
        self.send("7")
        self.wait_for("Press (Y) or (N)")
        self.send("y")
        self.child.expect(pexpect.EOF, timeout=30)
        self.child.close()
