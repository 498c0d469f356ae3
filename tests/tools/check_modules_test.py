"""The module check (tools/check-modules.py) on small trees of its own: a
tree that keeps its table passes; an include against the table fails in
quotes and in angle brackets; a module that reaches another's types through
a third header fails; a library that links other modules than its row names
fails. Runs without the clang tools.

Usage: python3 tests/tools/check_modules_test.py [SOURCE_ROOT]
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
SCRIPT = ROOT / "tools" / "check-modules.py"

TABLE = """| module | owns | may include |
|---|---|---|
| `base/` | the ground | the C++ library and the system |
| `params/` | values | `base/` |
| `geometry/` | the drawing | `base/`, `params/` |
| `ui/` | the screen | `base/`, `params/` |
"""

CMAKE = """target_link_libraries(domino_params PRIVATE domino_base)
target_link_libraries(domino_geometry PRIVATE domino_base domino_params)
target_link_libraries(domino_ui PRIVATE domino_base domino_params)
"""

CLEAN = {
    "base/numbers.h": "#pragma once\n#include <cstdint>\n",
    "params/table.h": '#pragma once\n#include "base/numbers.h"\n#include <vector>\n',
    "geometry/scale.h": '#pragma once\n#include "params/table.h"\n',
    "ui/screen.h": '#pragma once\n#include "params/table.h"\n',
    "ui/screen.cpp": '#include "ui/screen.h"\n#include <sys/types.h>\n',
}


class CheckModulesTest(unittest.TestCase):
    def check(self, files, table=TABLE, cmake=CMAKE):
        """The check's exit status and output over a tree of `files`."""
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "docs").mkdir()
            (root / "docs" / "architecture.md").write_text(table)
            (root / "CMakeLists.txt").write_text(cmake)
            for name, text in files.items():
                path = root / "src" / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            run = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_a_tree_that_keeps_its_table_passes(self):
        status, output = self.check(CLEAN)
        self.assertEqual(status, 0, output)
        self.assertIn("0 faults", output)

    def test_an_include_against_the_table_fails_in_quotes_and_in_angle_brackets(self):
        for include in ('#include "geometry/scale.h"\n', "#include <geometry/scale.h>\n"):
            with self.subTest(include=include):
                files = dict(CLEAN, **{"params/table.h": "#pragma once\n" + include})
                status, output = self.check(files)
                self.assertEqual(status, 1, output)
                self.assertIn("src/params/table.h:2: params/ includes geometry/ against the module table", output)

    def test_another_modules_types_through_a_third_header_fail(self):
        # ui/ may include params/, and params/table.h brings geometry/ along.
        files = dict(CLEAN)
        files["params/view.h"] = '#pragma once\n#include "params/inner.h"\n'
        files["params/inner.h"] = '#pragma once\n#include <geometry/scale.h>\n'
        files["ui/screen.h"] = '#pragma once\n#include "params/view.h"\n'
        status, output = self.check(files)
        self.assertEqual(status, 1, output)
        self.assertIn("src/ui/screen.h:2: ui/ reaches geometry/ through params/view.h -> params/inner.h -> "
                      "geometry/scale.h", output)

    def test_a_library_that_links_other_modules_than_its_row_fails(self):
        status, output = self.check(CLEAN, cmake=CMAKE.replace("domino_ui PRIVATE domino_base domino_params",
                                                               "domino_ui PRIVATE domino_base domino_geometry"))
        self.assertEqual(status, 1, output)
        self.assertIn("domino_ui links ['base', 'geometry'], the module table says ['base', 'params']", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
