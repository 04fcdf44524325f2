#!/usr/bin/env python3
"""The standalone check on a small tree and compile database: which sources it compiles, and that what a
source does not include itself is missing there, whatever its batch included before it and whatever the
shared precompiled headers hold."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-standalone.py")
QT = "/usr/include/x86_64-linux-gnu/qt6"

# source -> its text. Each uses a Qt class; those marked "alone" compile on their own.
SOURCES = {
    "src/a/label.cpp": "#include <QString>\nQString label() { return QString(); }\n",  # alone; first, built
    "src/a/count.cpp": "int count() { return QString(u\"x\").size(); }\n",  # QString only from label.cpp
    "src/a/object.cpp": "#include <QObject>\nbool ok(QObject *o) { return o != nullptr; }\n",  # alone
    "src/b/view.cpp": "#include <QWidget>\nint width(QWidget *w) { return w->width(); }\n",  # alone; first, built
    # QWidget, whose header view.cpp included, is in the precompiled headers of sources that include it.
    "src/b/bad_view.cpp": "#include <QObject>\nint height(QWidget *w) { return w->height(); }\n",
    "src/b/good_view.cpp": "#include <QWidget>\nint area(QWidget *w) { return w->width() * w->height(); }\n",
    # Compiled file by file: left out when its build compiled it, checked when nothing did.
    "src/c/built.cpp": "int built() { return QString().size(); }\n",
    "src/c/unbuilt.cpp": "int unbuilt() { return QString().size(); }\n",
}
# unity source -> its sources, and whether the build compiled it.
BATCHES = {
    "unity_a.cxx": (["src/a/label.cpp", "src/a/count.cpp", "src/a/object.cpp"], True),
    "unity_b.cxx": (["src/b/view.cpp", "src/b/bad_view.cpp", "src/b/good_view.cpp"], True),
}
SINGLE = {"src/c/built.cpp": True, "src/c/unbuilt.cpp": False}


class CheckStandaloneTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-standalone-test")
        self.addCleanup(shutil.rmtree, self.root)
        os.makedirs(os.path.join(self.root, "scripts"))
        shutil.copy(CHECKER, os.path.join(self.root, "scripts"))
        for path, text in SOURCES.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, path)), exist_ok=True)
            with open(os.path.join(self.root, path), "w", encoding="utf-8") as file:
                file.write(text)
        self.build = os.path.join(self.root, "build")
        unity = os.path.join(self.build, "CMakeFiles", "lib.dir", "Unity")
        os.makedirs(unity)
        flags = ["-std=c++20", "-fPIC", "-isystem", QT, "-isystem", QT + "/QtCore", "-isystem", QT + "/QtGui",
                 "-isystem", QT + "/QtWidgets"]
        database = []

        def entry(compiled, output, built):
            # A GCC command, with what the check leaves out or spells anew.
            arguments = ["g++", *flags, "-fcoroutines", "-O2", "-g1", "-include", "/nonexistent/prelude.h",
                         "-o", output, "-c", compiled]
            database.append({"directory": self.build, "file": compiled, "arguments": arguments})
            if built:
                os.makedirs(os.path.dirname(os.path.join(self.build, output)), exist_ok=True)
                open(os.path.join(self.build, output), "w").close()

        for name, (sources, built) in BATCHES.items():
            with open(os.path.join(unity, name), "w", encoding="utf-8") as file:
                file.writelines(f'#include "{os.path.join(self.root, source)}"\n' for source in sources)
            entry(os.path.join(unity, name), f"CMakeFiles/lib.dir/Unity/{name}.o", built)
        for source, built in SINGLE.items():
            entry(os.path.join(self.root, source), f"CMakeFiles/lib.dir/{os.path.basename(source)}.o", built)
        with open(os.path.join(self.build, "compile_commands.json"), "w", encoding="utf-8") as file:
            json.dump(database, file)

    def test_a_source_fails_where_it_does_not_include_what_it_uses(self):
        result = subprocess.run([sys.executable, os.path.join(self.root, "scripts", "check-standalone.py"), self.build],
                                capture_output=True, text=True, env=dict(os.environ, VELMORA_BUILD_JOBS="2"))
        failed = {line.split()[1] for line in result.stdout.splitlines()
                  if line.startswith("check-standalone: ") and "does not compile on its own" in line}
        self.assertEqual(failed, {os.path.join(self.root, path)
                                  for path in ("src/a/count.cpp", "src/b/bad_view.cpp", "src/c/unbuilt.cpp")},
                         result.stdout + result.stderr)
        # Checked: all but the first source of each built batch, and the source no build compiled.
        self.assertIn("check-standalone: 2 of 5 sources checked compile on their own", result.stdout)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
