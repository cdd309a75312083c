#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
"""The release scripts/test-other-debian.sh tests, for a machine's
/etc/os-release: on Debian 12 the Debian 13 root, on Debian 13 the Debian
12 root, and on anything else none (the stage says why and is skipped),
unless TILEBLOOM_OTHER_DEBIAN names one.

    /usr/bin/python3 tests/setup/other_debian_test.py --project-root .
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None

DEBIAN_12 = """PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
NAME="Debian GNU/Linux"
VERSION_ID="12"
VERSION="12 (bookworm)"
VERSION_CODENAME=bookworm
ID=debian
"""
DEBIAN_13 = """PRETTY_NAME="Debian GNU/Linux 13 (trixie)"
NAME="Debian GNU/Linux"
VERSION_ID="13"
VERSION="13 (trixie)"
VERSION_CODENAME=trixie
DEBIAN_VERSION_FULL=13.2
ID=debian
"""
# Debian's testing release: a code name, no version.
DEBIAN_TESTING = """PRETTY_NAME="Debian GNU/Linux forky/sid"
NAME="Debian GNU/Linux"
VERSION_CODENAME=forky
ID=debian
"""
# A release built on Debian that shares none of its code names.
UBUNTU = """PRETTY_NAME="Ubuntu 24.04.3 LTS"
NAME="Ubuntu"
VERSION_ID="24.04"
VERSION_CODENAME=noble
ID=ubuntu
ID_LIKE=debian
"""
# A derivative that takes a Debian code name for its own.
DERIVATIVE = """PRETTY_NAME="Raspbian GNU/Linux 12 (bookworm)"
VERSION_CODENAME=bookworm
ID=raspbian
ID_LIKE=debian
"""

# (what the case is, os-release text or None for no file, TILEBLOOM_OTHER_DEBIAN,
#  the release to test or None for a skip, what the skip must name)
CASES = [
    ("Debian 12", DEBIAN_12, None, "trixie", None),
    ("Debian 13", DEBIAN_13, None, "bookworm", None),
    ("Debian 13, the code name quoted", DEBIAN_13.replace("=trixie", '="trixie"'), None, "bookworm", None),
    ("Debian testing", DEBIAN_TESTING, None, None, "Debian GNU/Linux forky/sid"),
    ("Ubuntu", UBUNTU, None, None, "Ubuntu 24.04.3 LTS"),
    ("a derivative with a Debian code name", DERIVATIVE, None, None, "Raspbian GNU/Linux 12 (bookworm)"),
    ("no os-release", None, None, None, "os-release"),
    ("Debian 12, Debian 12 asked for", DEBIAN_12, "bookworm", "bookworm", None),
    ("Ubuntu, Debian 13 asked for", UBUNTU, "trixie", "trixie", None),
]


class OtherReleaseTest(unittest.TestCase):
    def test_release_chosen_for_each_machine(self):
        script = os.path.join(ARGS.project_root, "scripts", "test-other-debian.sh")
        for what, text, asked, expected, named in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                os_release = os.path.join(folder, "os-release")
                if text is not None:
                    with open(os_release, "w") as file:
                        file.write(text)
                environment = dict(os.environ)
                environment.pop("TILEBLOOM_OTHER_DEBIAN", None)
                if asked is not None:
                    environment["TILEBLOOM_OTHER_DEBIAN"] = asked
                result = subprocess.run(["bash", script, "--choose", os_release], env=environment,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                if expected is not None:
                    self.assertEqual(lines[0], expected)
                else:
                    self.assertTrue(lines[0].startswith("skip: "), lines[0])
                    self.assertIn(named, lines[0])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--project-root", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
