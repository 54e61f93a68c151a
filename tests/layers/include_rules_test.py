#!/usr/bin/env python3
"""The include rules on a small tree: each kind of include they must refuse
is reported with its file and line, and what they allow is not."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_rules  # noqa: E402

# (file, its text) of the tree; the comment on a line says what the rules
# must make of it.
TREE = {
    "platform/data_dir.hpp": "#include <unistd.h>\n",  # the system: platform's own
    "platform/posix/file.cpp": '#include "platform/posix/file.hpp"\n',
    "library/layout.cpp": (
        '#include "library/layout.hpp"\n'   # own folder
        '#include "platform/data_dir.hpp"\n'  # allowed
        '#include "door/door.hpp"\n'          # 3: above the library
        '#include <sys/stat.h>\n'             # 4: the system outside platform/
        '#include "platform/posix/file.hpp"\n'  # 5: inside platform/
        '#include "../door/door.hpp"\n'       # 6: the same edge, by a relative name
        '#include <vector>\n'                 # the standard library
        '#include "gtest/gtest.h"\n'),        # not the project's
    "doorkit/kit.cpp": (
        '#include "door/door_service.hpp"\n'  # the one header of the door it may see
        '#include "door/door.hpp"\n'          # 2: not that one
        '#include "text/cp437.hpp"\n'),
    "runlog/run_log.cpp": '#include "library/file_error.hpp"\n',  # 1: not below runlog
    "tests/library/layout_test.cpp": (
        '#include "test_dir.hpp"\n'           # beside it
        '#include "app/operations.hpp"\n'     # tests may include anything
        '#include <unistd.h>\n'),
    "tools/x.cpp": '#include "library/layout.hpp"\n',  # a folder the table does not know
    "docs/notes.txt": '#include "door/door.hpp"\n',   # not a source
}

EXPECTED = [
    "tools/: a folder of sources not in the table of allowed includes",
    "doorkit/kit.cpp:2: includes door/door.hpp: doorkit/ may include door/door_service.hpp, "
    "runlog, text, platform",
    "library/layout.cpp:3: includes door/door.hpp: library/ may include platform",
    "library/layout.cpp:4: includes <sys/stat.h>: only platform/ reaches the operating system",
    "library/layout.cpp:5: includes platform/posix/file.hpp: only platform/ includes its "
    "implementations",
    "library/layout.cpp:6: includes door/door.hpp: library/ may include platform",
    "runlog/run_log.cpp:1: includes library/file_error.hpp: runlog/ may include text, platform",
]


class IncludeRulesTest(unittest.TestCase):
    def test_each_forbidden_include_is_named_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in TREE.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            self.assertEqual(include_rules.check_tree(root), EXPECTED)
            with contextlib.redirect_stdout(io.StringIO()) as out:
                self.assertEqual(include_rules.main(["include_rules.py", root]), 1)
            self.assertIn("library/layout.cpp:3: includes door/door.hpp", out.getvalue())


if __name__ == "__main__":
    unittest.main()
