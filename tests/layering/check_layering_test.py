#!/usr/bin/env python3
"""The layering check finds what it must: an upward include, a sideways one, Qt outside the
adapter; and passes a tree that keeps the rule."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_layering.py")


def run(files):
    with tempfile.TemporaryDirectory() as d:
        for name, text in files.items():
            p = pathlib.Path(d, name)
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_text(text, encoding="utf-8")
        r = subprocess.run([sys.executable, str(CHECK), d], capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr


class LayeringCheck(unittest.TestCase):
    def test_faults_are_named_with_file_and_line(self):
        cases = [
            ("upwards", {"storage/a.cpp": '#include "core/x.h"\n#include "shell/log_in.h"\n'},
             'storage/a.cpp:2: storage/ may not include "shell/log_in.h"'),
            ("sideways", {"tickets/t.cpp": '#include "codetables/browser.h"\n'},
             'tickets/t.cpp:1: tickets/ may not include "codetables/browser.h"'),
            ("a layer inside a folder", {"storage/ntx/n.cpp": '#include "storage/dbf_file.h"\n'},
             'storage/ntx/n.cpp:1: storage/ntx/ may not include "storage/dbf_file.h"'),
            ("Qt below the adapter", {"weighing/w.cpp": "#include <QString>\n"},
             "weighing/w.cpp:1: includes Qt (<QString>)"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_tree_that_keeps_the_rule_passes(self):
        code, out = run({
            "core/c.h": "#include <string>\n",
            "storage/s.cpp": '#include "storage/ntx/ntx_file.h"\n#include "core/c.h"\n',
            "weighing/w.cpp": '#include "tickets/t.h"\n#include "exchange/e.h"\n#include "shell/s.h"\n',
            "ui/u.cpp": "#include <QWidget>\n#include \"reports/r.h\"\n",
            "tools/admin/report.cpp": "#include <QPdfWriter>\n#include \"ui/qt_printing.h\"\n",
        })
        self.assertEqual(code, 0, out)

    def test_an_empty_tree_is_an_error_not_a_pass(self):
        code, out = run({"README.md": "nothing here\n"})
        self.assertEqual(code, 1, out)


if __name__ == "__main__":
    unittest.main()
