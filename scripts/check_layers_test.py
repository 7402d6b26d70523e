#!/usr/bin/env python3
"""Tests of scripts/check-layers on a small tree: the clean tree passes, and each planted fault
(an include up a floor or beside it, a module the target does not declare, a file on no floor, the
README's floors out of order) fails naming the file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers")

# The clean tree: path -> the files it includes.
CLEAN_FILES = {
    "platform/os/file.h": [],
    "platform/text/code_page.h": [],
    "platform/dataset/field.h": ["platform/os/file.h"],
    "engine/storage/data_file.h": ["platform/os/file.h"],
    "engine/storage/data_file.cpp": ["engine/storage/data_file.h", "platform/text/code_page.h"],
    "engine/cursor.h": ["engine/storage/data_file.h"],
    "engine/cursor.cpp": ["engine/cursor.h", "platform/os/file.h"],
    "engine/cursor_test.cpp": ["engine/cursor.h", "tests/gui/support.h"],
    "document/rv_data.h": ["platform/text/code_page.h"],
    "document/rv_data.cpp": ["document/rv_data.h"],
    "tools/rvf.cpp": ["document/rv_data.h"],
    "tests/gui/support.h": [],
    "tests/gui/window_test.cpp": ["tests/gui/support.h", "engine/cursor.h"],
}

# name|kind|module|sources|links|interface links, as cmake/Floors.cmake writes them.
CLEAN_TARGETS = [
    "kestrio_os|STATIC_LIBRARY|platform/os|||",
    "kestrio_text|STATIC_LIBRARY|platform/text|||",
    "kestrio_dataset|STATIC_LIBRARY|platform/dataset||kestrio_os|kestrio_os",
    "kestrio_storage|STATIC_LIBRARY|engine/storage|engine/storage/data_file.cpp"
    "|kestrio_os;kestrio_text|kestrio_os;kestrio_text",
    "kestrio_engine|STATIC_LIBRARY|engine|engine/cursor.cpp|kestrio_storage|kestrio_storage",
    "kestrio_engine_tests|TEST|engine|engine/cursor_test.cpp;tests/gui/support.h"
    "|kestrio_engine;GTest::gtest|",
    "kestrio_document|STATIC_LIBRARY|document|document/rv_data.cpp"
    "|kestrio_text|$<LINK_ONLY:kestrio_text>",
    "kestrio_rvf|EXECUTABLE|tools|tools/rvf.cpp|kestrio_document|",
    "kestrio_window_test|TEST|tests/gui|tests/gui/window_test.cpp|kestrio_engine|",
]

README_IN_ORDER = """# Layout

| folder | what lives there |
|---|---|
| `platform/os` | files |
| `platform/text` | code pages |
| `platform/dataset` | data sets |
| `engine/storage` | table files |
| `engine` | sessions |
| `document` | documents |
| `app` | the application |
| `ui/widgets` | widgets |
| `ui/editor` | the editor |
| `shell` | windows |
| `tools` | kestrio-admin |
| `bench`, `fuzz` | benchmarks, fuzzers |
| `tests` | cross-module tests |
"""


class LayerCheckTest(unittest.TestCase):
    def run_checker(self, files=None, targets=None, readme=None):
        files = dict(CLEAN_FILES if files is None else files)
        targets = CLEAN_TARGETS if targets is None else targets
        with tempfile.TemporaryDirectory() as root:
            for path, includes in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                cmake_lists = os.path.join(os.path.dirname(full), "CMakeLists.txt")
                open(cmake_lists, "a").close()
                with open(full, "w") as text:
                    text.write("// a file of the fixture\n#pragma once\n")
                    text.writelines(f'#include "{included}"\n' for included in includes)
            manifest = os.path.join(root, "targets.txt")
            with open(manifest, "w") as text:
                text.write("\n".join(targets) + "\n")
            command = [sys.executable, CHECKER, "--source", root, "--targets", manifest]
            if readme is not None:
                with open(os.path.join(root, "README.md"), "w") as text:
                    text.write(readme)
                command += ["--readme", os.path.join(root, "README.md")]
            run = subprocess.run(command, capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_the_clean_tree_passes(self):
        code, out = self.run_checker(readme=README_IN_ORDER)
        self.assertEqual(code, 0, out)

    def test_each_planted_fault_fails_naming_file_and_line(self):
        # (what is planted, the files changed, the targets if changed, the line reported)
        cases = [
            (
                "an include up a floor",
                {"engine/storage/data_file.cpp": CLEAN_FILES["engine/storage/data_file.cpp"]
                 + ["engine/cursor.h"]},
                None,
                'engine/storage/data_file.cpp:5: includes "engine/cursor.h": engine is not below '
                "engine/storage",
            ),
            (
                "an include beside the floor",
                {"document/rv_data.h": ["engine/cursor.h"]},
                None,
                'document/rv_data.h:3: includes "engine/cursor.h": engine is not below document',
            ),
            (
                "a lower module the library does not link",
                {"engine/cursor.cpp": ["engine/cursor.h", "platform/dataset/field.h"]},
                None,
                'engine/cursor.cpp:4: includes "platform/dataset/field.h": kestrio_engine does '
                "not declare platform/dataset",
            ),
            (
                "a module a library links only privately",
                {"tools/rvf.cpp": ["document/rv_data.h", "platform/text/code_page.h"]},
                None,
                'tools/rvf.cpp:4: includes "platform/text/code_page.h": kestrio_rvf does not '
                "declare platform/text",
            ),
            (
                "test support the test does not list",
                {},
                [t.replace(";tests/gui/support.h", "") for t in CLEAN_TARGETS],
                'engine/cursor_test.cpp:4: includes "tests/gui/support.h": kestrio_engine_tests '
                "does not declare tests/gui",
            ),
            (
                "a folder on no floor",
                {"misc/helper.h": []},
                None,
                "misc/helper.h:1: lies on no floor of the house plan",
            ),
        ]
        for name, changed, targets, reported in cases:
            with self.subTest(name):
                code, out = self.run_checker({**CLEAN_FILES, **changed}, targets)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.splitlines(), [reported])

    def test_tests_stand_over_every_floor_they_link(self):
        files = {**CLEAN_FILES, "tests/gui/window_test.cpp": ["engine/cursor.h", "tools/rvf.h"]}
        files["tools/rvf.h"] = []
        targets = [
            t.replace("|tests/gui/window_test.cpp|kestrio_engine|",
                      "|tests/gui/window_test.cpp|kestrio_engine;kestrio_rvf|")
            for t in CLEAN_TARGETS
        ]
        code, out = self.run_checker(files, targets)
        self.assertEqual(code, 0, out)

    def test_the_readme_lists_the_floors_in_order(self):
        swapped = README_IN_ORDER.replace("| `document` | documents |\n", "").replace(
            "| `engine/storage`", "| `document` | documents |\n| `engine/storage`"
        )
        code, out = self.run_checker(readme=swapped)
        self.assertEqual(code, 1, out)
        self.assertIn("README.md:1: the layout table lists platform/os, platform/text, "
                      "platform/dataset, document, engine/storage", out)


if __name__ == "__main__":
    unittest.main()
