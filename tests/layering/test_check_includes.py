#!/usr/bin/env python3
"""The include check on small trees: what it lets through and what it names."""
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

README = """# The folders of src/

| Folder | What it is | May include |
|---|---|---|
| `core/` | base | — |
| `gfx/` | devices | `core` |
| `model/` | forms | `gfx` `core` |
"""


def make_tree(root, files, readme=README):
    with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
        f.write(readme)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


class CheckIncludesTest(unittest.TestCase):
    def faults(self, files, exceptions=None, readme=README):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files, readme)
            return check_includes.check(root, exceptions or {})

    def test_includes_down_the_table_pass(self):
        self.assertEqual(self.faults({
            "core/A.h": '#pragma once\n#include "res/Strings.h"\n',
            "gfx/B.h": '#include "gfx/C.h"\n#include "core/A.h"\n#include <vector>\n',
            "model/D.cpp": '#include "model/D.h"\n  #  include "gfx/B.h"\n#include "core/A.h"\n',
        }), [])

    def test_faults_name_file_line_and_layer(self):
        cases = [
            # (files, the one fault expected)
            ({"gfx/B.cpp": '#include "gfx/B.h"\n\n#include "model/D.h"\n'},
             'src/gfx/B.cpp:3: includes "model/D.h": gfx/ may include only core'),
            ({"core/A.h": '#include "gfx/B.h"\n'},
             'src/core/A.h:1: includes "gfx/B.h": core/ may include only itself'),
            ({"model/sub/E.h": '#include "app/F.h"\n'},
             'src/model/sub/E.h:1: includes "app/F.h": a folder that src/README.md does not list'),
            ({"views/G.h": "#pragma once\n"},
             "src/views/: a folder that src/README.md does not list"),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(self.faults(files), [expected])

    def test_exceptions_pass_and_stale_ones_are_named(self):
        files = {"gfx/B.cpp": '#include "model/D.h"\n'}
        self.assertEqual(self.faults(files, {("gfx/B.cpp", "model/D.h"): "moving"}), [])
        stale = self.faults({"gfx/B.cpp": "\n"}, {("gfx/B.cpp", "model/D.h"): "moving"})
        self.assertEqual(len(stale), 1)
        self.assertIn('src/gfx/B.cpp: no longer includes "model/D.h"', stale[0])

    def test_files_that_include_each_other_are_named(self):
        files = {
            "model/A.h": '#include "gfx/B.h"\n',
            "model/A.cpp": '#include "model/A.h"\n#include "model/C.h"\n',
            "model/C.h": "#pragma once\n",
            "model/C.cpp": '#include "model/C.h"\n\n#include "model/A.h"\n',
            "gfx/B.h": "#pragma once\n",
        }
        self.assertEqual(self.faults(files), [
            'src/model/A.cpp:2: includes "model/C.h", and src/model/C.cpp:3 includes "model/A.h": '
            "the two include each other"])
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files)
            self.assertEqual(check_includes.check(root, {}, {("model/A", "model/C"): "moving"}), [])

    def test_a_readme_without_the_table_fails(self):
        self.assertEqual(len(self.faults({"core/A.h": ""}, readme="# nothing here\n")), 1)


if __name__ == "__main__":
    unittest.main()
