"""The release page carries none of the tests' machinery: none of the test hooks' exports (web_test_*)
and, in its JavaScript, no analyser in the audio graph and no record the tests read (beats with the
programme's clock, position and slip, the entries' kinds). The test page, built beside it from the
same compiled show, is held to having them, so that the checks are seen to find what they look for.
Needs no browser: it reads the two pages' files; halcyra.js names every export of the wasm (whose own
export names are minified).
Usage: release_page_test.py TEST_PAGE_DIR RELEASE_PAGE_DIR [unittest arguments]"""

import os
import re
import sys
import unittest

TEST_PAGE, RELEASE_PAGE = sys.argv[1:3]
del sys.argv[1:3]

# What only the tests call from the page.
HOOK_PREFIX = "web_test_"
# Words of the tests' machinery in a page's JavaScript: an analyser on the music, and the records the
# tests read from window.halcyra.
TEST_WORDS = ("createAnalyser", "beats", "slip", "entryKinds", HOOK_PREFIX)
# Of those, the ones the test page's hooks bring.
HOOK_WORDS = ("beats", "slip", "entryKinds", HOOK_PREFIX)


def page(folder):
    """A page's JavaScript (halcyra.js and index.html's script), and the names of the wasm's exports
    halcyra.js puts on Module (without the '_')."""
    with open(os.path.join(folder, "halcyra.js"), encoding="utf-8") as f:
        js = f.read()
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        html = f.read()
    return js + html, set(re.findall(r'Module\["_(\w+)"\]\s*=', js))


class ReleasePage(unittest.TestCase):
    def test_release_page_carries_no_test_machinery(self):
        js, exports = page(RELEASE_PAGE)
        self.assertIn("web_show_start", exports, "not the show's page")
        self.assertEqual(sorted(name for name in exports if name.startswith(HOOK_PREFIX)), [])
        self.assertEqual([word for word in TEST_WORDS if word in js], [])

    def test_test_page_has_what_the_check_looks_for(self):
        js, exports = page(TEST_PAGE)
        self.assertIn("web_test_show_still", exports)
        self.assertEqual([word for word in HOOK_WORDS if word not in js], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
