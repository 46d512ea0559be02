#!/usr/bin/env python3
"""The layering check breaks exactly the rules a file breaks, in a small tree made for each case."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402

LIB_QT, LIB_PUBLIC, API, URL, RUNTIME, BRIDGE, WINDOW, LOOSE, FOLDERS = (
    name for name, _ in check_layers.RULES)

# A tree that keeps every rule: each layer includes what it may.
CLEAN = {
    "src/lib/run.cpp": '#include <vector>\n#include <unistd.h>\n#include "lib/run.h"\n'
                       '#include "shell/api/builder.h"\n#include "config/configuration.h"\n',
    "src/shell/CMakeLists.txt": "",
    "src/shell/app_runtime.cpp": '#include "shell/runtime/lifecycle.h"\n'
                                 '#include "shell/capture/window_capture.h"\n',
    "src/shell/api/builder.h": '#include <string>\n#include "shell/url/url.h"\n',
    "src/shell/url/parser.cpp": '#include <unicode/uidna.h>\n#include "shell/url/url.h"\n',
    "src/shell/runtime/window_registry.h": '#include "shell/bridge/window_bridges.h"\n',
    "src/shell/bridge/shell_access.cpp": '#include <QJsonObject>\n'
                                         '#include "shell/window/window_lookup.h"\n'
                                         '#include "shell/facilities/facility_context.h"\n',
    "src/shell/window/web_page.cpp": '#include <QWebEnginePage>\n'
                                     '#include "shell/document/document_tracker.h"\n'
                                     '#include "shell/assets/asset_scheme.h"\n',
    "src/shell/capture/window_capture.cpp": '#include "shell/window/web_page.h"\n'
                                            '#include "shell/notifications/notification_policy.h"\n',
}

# One change per row, and the rules it breaks.
CASES = [
    ("src/lib/run.cpp", "#include <QString>\n", {LIB_QT}),
    ("src/lib/run.cpp", '#include "shell/window/web_page.h"\n', {LIB_PUBLIC}),
    ("src/shell/api/builder.h", "#include <QObject>\n", {API}),
    ("src/shell/api/builder.h", '#include "shell/tray/qt_tray.h"\n', {API}),
    ("src/shell/url/parser.cpp", '#include "shell/api/result.h"\n', {URL}),
    ("src/shell/capture/window_capture.cpp", '#include "shell/runtime/window_registry.h"\n',
     {RUNTIME}),
    ("src/shell/window/web_page.cpp", '#include "shell/app_runtime.h"\n', {RUNTIME, WINDOW}),
    ("src/shell/bridge/shell_access.cpp", '#include "shell/runtime/window_registry.h"\n',
     {RUNTIME, BRIDGE}),
    ("src/shell/bridge/shell_access.cpp", '#include "shell/notifications/web_notifications.h"\n',
     {BRIDGE}),
    ("src/shell/window/web_page.cpp", '#include "shell/capture/page_media_requests.h"\n',
     {WINDOW}),
    ("src/shell/window/web_page.cpp", '#include "shell/facilities/facility_context.h"\n',
     {WINDOW}),
    ("src/shell/web_page.cpp", "", {LOOSE}),
    ("src/shell/facility_context.h", "", {LOOSE}),
    ("src/shell/spell_check/dictionaries.cpp", "", {FOLDERS}),
]


def make_tree(root, files):
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


class LayeringCheck(unittest.TestCase):
    def broken(self, files):
        with tempfile.TemporaryDirectory() as directory:
            root = pathlib.Path(directory)
            make_tree(root, files)
            return {rule for rule, _ in check_layers.check(root)}

    def test_clean_tree_keeps_every_rule(self):
        self.assertEqual(self.broken(CLEAN), set())

    def test_each_change_breaks_its_rules(self):
        for path, added, expected in CASES:
            with self.subTest(path=path, added=added.strip()):
                files = dict(CLEAN)
                files[path] = files.get(path, "") + added
                self.assertEqual(self.broken(files), expected)

    def test_every_rule_has_a_case(self):
        covered = set().union(*(expected for _, _, expected in CASES))
        self.assertEqual(covered, {name for name, _ in check_layers.RULES})


if __name__ == "__main__":
    unittest.main()
