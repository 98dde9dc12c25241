#!/usr/bin/env python3
"""scripts/check-layers on small trees planted in a temporary folder."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers")

# Every tree starts from these headers; a case adds one file that includes.
BASE = [
    "platform/rtl/strings.h",
    "platform/gui/graphics.h",
    "imaging/io/contract/iecodec.h",
    "imaging/io/core/ieformats.h",
    "skin/engine/data/skin.h",
    "skin/engine/form/form.h",
    "skin/engine/menus/menu.h",
    "skin/engine/controlbase/basectl.h",
    "skin/controls/button.h",
    "app/main/form.h",
    "app/main/bconvert.h",
]


def run(files, *extra):
    with tempfile.TemporaryDirectory() as root:
        for path, text in list((p, "#pragma once\n") for p in BASE) + files:
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root, *extra], capture_output=True, text=True)
        return done.returncode, done.stdout


def including(path, header):
    return [(path, f'#include "{header}"\n#include <vector>\n')]


class Includes(unittest.TestCase):
    CASES = [
        # (file, header it includes, expected exit status, text of the report)
        ("platform/gui/canvas.cpp", "platform/rtl/strings.h", 0, ""),
        ("platform/rtl/streams.cpp", "platform/gui/graphics.h", 1, "a layer above platform/rtl"),
        ("imaging/io/contract/ieparams.cpp", "imaging/io/core/ieformats.h", 1, "above its own folder"),
        ("imaging/io/core/iedetect.cpp", "imaging/io/contract/iecodec.h", 0, ""),
        ("skin/engine/controlbase/basectl.cpp", "skin/engine/data/skin.h", 0, ""),
        ("skin/engine/form/form.cpp", "skin/engine/controlbase/basectl.h", 0, ""),
        ("skin/engine/data/skin.cpp", "skin/controls/button.h", 1, "a layer above skin/engine"),
        ("platform/rtl/strings_test.cpp", "app/main/form.h", 0, ""),
        ("platform/rtl/strings_test_support.h", "app/main/form.h", 0, ""),
        ("fuzz/strings_fuzz.cpp", "app/main/form.h", 0, ""),
        ("tools/gen.cpp", "platform/rtl/strings.h", 1, "tools: folder not in the layer table"),
    ]

    def test_cases(self):
        for path, header, status, report in self.CASES:
            with self.subTest(path=path, header=header):
                code, out = run(including(path, header), "--no-graph")
                self.assertEqual(code, status, out)
                if status == 0:
                    self.assertEqual(out, "")
                else:
                    self.assertIn(report, out)

    def test_order_inside_the_skin_engine(self):
        cases = [
            # (file, header it includes, expected exit status)
            ("skin/engine/menus/menu.cpp", "skin/engine/form/form.h", 0),
            ("skin/engine/form/form.cpp", "skin/engine/menus/menu.h", 0),
            ("skin/engine/menus/menu.cpp", "skin/engine/data/skin.h", 0),
            ("skin/engine/data/skin.cpp", "skin/engine/menus/menu.h", 1),
            ("skin/engine/data/skin.cpp", "skin/engine/form/form.h", 1),
            ("skin/engine/data/skin.cpp", "skin/engine/controlbase/basectl.h", 1),
            ("skin/engine/controlbase/basectl.cpp", "skin/engine/form/form.h", 1),
            ("skin/engine/data/skin_test.cpp", "skin/engine/form/form.h", 0),
        ]
        for path, header, status in cases:
            with self.subTest(path=path, header=header):
                code, out = run(including(path, header), "--no-graph")
                self.assertEqual(code, status, out)
                if status:
                    self.assertEqual(out.strip(), f"{path}: includes {header}, above its own folder inside skin/engine")

    def test_planted_upward_include_is_named(self):
        code, out = run(including("platform/rtl/streams.cpp", "app/main/form.h"), "--no-graph")
        self.assertEqual(code, 1)
        self.assertEqual(out.strip(), "platform/rtl/streams.cpp: includes app/main/form.h of app, "
                         "a layer above platform/rtl")


class OrderInsideLayers(unittest.TestCase):
    # The conversion road includes no tab and no dialog; the tabs, their
    # dialogs and previews and the program include what lies below them. The
    # dialogs of the image views sit over the views they show.
    CASES = [
        ("app/batch/convertroad.cpp", "app/convert/tab.h", 1),
        ("app/batch/convertroad.cpp", "app/options/dialog.h", 1),
        ("app/input/inputtab.cpp", "app/rename/tab.h", 1),
        ("app/input/inputtab.cpp", "app/previews/preview.h", 1),
        ("app/main/form.cpp", "app/program/entry.h", 1),
        ("app/options/dialog.cpp", "app/convert/tab.h", 1),
        ("app/previews/preview.cpp", "app/convert/tab.h", 1),
        ("app/options/dialog.cpp", "app/previews/preview.h", 1),
        ("app/options/dialog.cpp", "app/rename/tab.h", 1),
        ("app/previews/preview.cpp", "app/program/entry.h", 1),
        ("app/convert/tab.cpp", "app/batch/convertroad.h", 0),
        ("app/rename/tab.cpp", "app/input/inputtab.h", 0),
        ("app/convert/tab.cpp", "app/options/dialog.h", 0),
        ("app/convert/tab.cpp", "app/previews/preview.h", 0),
        ("app/previews/preview.cpp", "app/options/dialog.h", 0),
        ("app/program/main.cpp", "app/previews/preview.h", 0),
        ("app/program/main.cpp", "app/convert/tab.h", 0),
        ("imaging/views/view/imgview.cpp", "imaging/views/thumbnails/imgmview.h", 1),
        ("imaging/views/view/imgview.cpp", "imaging/views/vector/ievect.h", 1),
        ("imaging/views/thumbnails/imgmview.cpp", "imaging/views/dialogs/iopreviews.h", 1),
        ("imaging/views/vector/ievect.cpp", "imaging/views/dialogs/iopreviews.h", 1),
        ("imaging/views/vector/ievect.cpp", "imaging/views/view/imgview.h", 0),
        ("imaging/views/dialogs/iopreviews.cpp", "imaging/views/thumbnails/imgmview.h", 0),
        ("imaging/views/view/imgview_test.cpp", "imaging/views/dialogs/iopreviews.h", 0),
    ]

    def test_cases(self):
        for path, header, status in self.CASES:
            with self.subTest(path=path, header=header):
                code, out = run(including(path, header) + [(header, "#pragma once\n")], "--no-graph")
                self.assertEqual(code, status, out)
                if status == 0:
                    self.assertEqual(out, "")
                else:
                    layer = "imaging/views" if path.startswith("imaging/views/") else "app"
                    self.assertEqual(out.strip(), f"{path}: includes {header}, above its own folder inside {layer}")

    def test_folder_left_out_of_its_layers_order_is_named(self):
        # Unplaced, it could include any folder of its layer unchecked.
        code, out = run(including("app/export/writer.cpp", "app/program/entry.h")
                        + [("app/program/entry.h", "#pragma once\n")], "--no-graph")
        self.assertEqual(code, 1)
        self.assertEqual(out.strip(), "app/export: folder not in the order of its layer in scripts/check-layers")


DOT = """digraph "Pictoval" {
"node0" [ label = "platform_rtl", shape = octagon ];
"node1" [ label = "platform_gui", shape = octagon ];
"node2" [ label = "platform_vcl", shape = octagon ];
"node3" [ label = "CURL::libcurl", shape = septagon ];
"node4" [ label = "platform_gui_tests", shape = egg ];
"node1" -> "node0"  // platform_gui -> platform_rtl
"node2" -> "node1"  // platform_vcl -> platform_gui
"node2" -> "node3"  // platform_vcl -> CURL::libcurl
"node4" -> "node1"  // platform_gui_tests -> platform_gui
%s}
"""


class Fences(unittest.TestCase):
    # The options dialog and the previews reach the main window through its
    # services, never its header; the tabs and tests may include it.
    CASES = [
        ("app/options/dialog.cpp", 1),
        ("app/options/dialog.h", 1),
        ("app/previews/preview.cpp", 1),
        ("app/previews/deeper/part.cpp", 1),
        ("app/previews/preview_test.cpp", 0),
        ("app/options/xvfb/dialog_xvfb_test.cpp", 0),
        ("app/convert/tab.cpp", 0),
        ("app/input/inputtab.cpp", 0),
    ]

    def test_cases(self):
        for path, status in self.CASES:
            with self.subTest(path=path):
                code, out = run(including(path, "app/main/bconvert.h"), "--no-graph")
                self.assertEqual(code, status, out)
                expected = f"{path}: includes app/main/bconvert.h, which is fenced off from its folder\n"
                self.assertEqual(out, expected if status else "")

    def test_a_header_between_does_not_open_the_fence(self):
        files = (including("app/previews/preview.cpp", "app/input/bridge.h") +
                 including("app/input/bridge.h", "app/main/services.h") +
                 including("app/main/services.h", "app/main/bconvert.h"))
        code, out = run(files, "--no-graph")
        self.assertEqual((code, out), (1, "app/previews/preview.cpp: includes app/main/bconvert.h through "
                                          "app/input/bridge.h, which is fenced off from its folder\n"))


class LinkGraph(unittest.TestCase):
    def check(self, extra_edges):
        with tempfile.NamedTemporaryFile("w", suffix=".dot", delete=False) as f:
            f.write(DOT % extra_edges)
        try:
            return run([], "--dot", f.name)
        finally:
            os.unlink(f.name)

    def test_acyclic_graph_passes(self):
        self.assertEqual(self.check(""), (0, ""))

    def test_cycle_is_reported_with_its_libraries(self):
        code, out = self.check('"node0" -> "node2"  // platform_rtl -> platform_vcl\n')
        self.assertEqual(code, 1)
        self.assertEqual(out.strip(), "library cycle: platform_gui <-> platform_rtl <-> platform_vcl")


class RelativeBuildFolder(unittest.TestCase):
    # cmake makes the graph with the build folder as its working directory:
    # a --build given relative to ours must still find the graph it wrote.
    def test_cycle_found_through_a_relative_build_folder(self):
        if shutil.which("cmake") is None:
            if os.environ.get("CI"):
                self.fail("cmake is missing")
            self.skipTest("cmake is missing")
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "tree/platform/rtl"))
            os.makedirs(os.path.join(top, "project"))
            with open(os.path.join(top, "tree/platform/rtl/strings.h"), "w") as f:
                f.write("#pragma once\n")
            with open(os.path.join(top, "project/CMakeLists.txt"), "w") as f:
                f.write("cmake_minimum_required(VERSION 3.16)\nproject(planted C)\n"
                        "add_library(lib_a STATIC a.c)\nadd_library(lib_b STATIC b.c)\n"
                        "target_link_libraries(lib_a lib_b)\ntarget_link_libraries(lib_b lib_a)\n")
            for name in ("a.c", "b.c"):
                with open(os.path.join(top, "project", name), "w") as f:
                    f.write("int planted_%s;\n" % name[0])
            made = subprocess.run(["cmake", "-S", "project", "-B", "build"], cwd=top, capture_output=True, text=True)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            done = subprocess.run([sys.executable, SCRIPT, "--root", "tree", "--build", "build"], cwd=top,
                                  capture_output=True, text=True)
            self.assertEqual((done.returncode, done.stdout.strip(), done.stderr), (1, "library cycle: lib_a <-> lib_b", ""))


if __name__ == "__main__":
    unittest.main()
