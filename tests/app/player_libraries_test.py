#!/usr/bin/env python3
"""The player starts without the browser engine: neither the player nor the demo program lists
a library of it (WebKitGTK, JavaScriptCore, GStreamer, libsoup, ICU) among those the dynamic
loader maps at start (ldd), while the web view module, which the player opens only for an HTML
dialog, does list them (so the names looked for are the right ones).

Usage: player_libraries_test.py PLAYER DEMO WEB_VIEW_MODULE
"""
import re
import subprocess
import sys
import unittest

PLAYER, DEMO, MODULE = sys.argv[1:4]
BROWSER = re.compile(r"^\s*(lib(webkit|javascriptcore|gst|soup|icu)\S*)", re.M)


def browser_libraries(path):
    run = subprocess.run(["ldd", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        raise AssertionError("ldd %s: %s" % (path, run.stderr))
    return sorted(set(m.group(1) for m in BROWSER.finditer(run.stdout))), len(run.stdout.splitlines())


class PlayerLibrariesTest(unittest.TestCase):
    def test_the_programs_map_no_browser_library(self):
        for program in (PLAYER, DEMO):
            with self.subTest(program):
                found, count = browser_libraries(program)
                print("%s: %d libraries" % (program, count))
                self.assertEqual(found, [])

    def test_the_web_view_module_brings_the_browser(self):
        found, count = browser_libraries(MODULE)
        print("%s: %d libraries" % (MODULE, count))
        for family in ("webkit", "javascriptcore", "gst", "soup", "icu"):
            self.assertTrue(any(name.startswith("lib" + family) for name in found), (family, found))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
