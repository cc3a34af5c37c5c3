#!/usr/bin/env python3
"""What `make run` builds: the default build of a build folder makes the
program, the native host and the module of the window's web processes, and no
target of the tests (unit tests, the harness, link checks, benchmarks, the
stand-in's library, page fixtures); `ostrelin-tests` makes those.

Usage: test_default_build.py <build folder>  (a Ninja build folder)"""
import subprocess
import sys
import unittest

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"


def ninja(*arguments):
    return subprocess.run(
        ["ninja", "-C", BUILD, "-t", *arguments], capture_output=True, text=True, check=True, timeout=60
    ).stdout.splitlines()


def made_for(target):
    """Every program, library and other output (paths in the build folder)
    that building `target` makes: the "-o" of each compile and link command,
    the archive of each "ar", and the outputs of phony-free custom steps."""
    made = set()
    for command in ninja("commands", target):
        words = command.split()
        for flag in ("-o", "qc"):
            if flag in words[:-1]:
                made.add(words[words.index(flag) + 1])
    return made


def linked(target):
    """Programs and libraries that building `target` links."""
    return {path for path in made_for(target) if not path.endswith(".o")}


def is_test_target(path):
    return (
        path.startswith(("tests/", "link-check/", "bench/"))
        or "/tests/" in path
        or path.startswith("bin/ostrelin-harness")
        or "standin" in path
        or "proxy-gateway" in path
    )


class DefaultBuildTest(unittest.TestCase):
    def test_the_default_build_makes_the_programs_and_no_test_target(self):
        default = linked("all")
        self.assertEqual(
            {path for path in default if path.startswith("bin/")},
            {
                "bin/ostrelin-desktop",
                "bin/ostrelin-automation-native-host",
                "bin/page-extensions/ostrelin-page-extension.so",
            },
        )
        self.assertEqual(sorted(path for path in default if is_test_target(path)), [])
        self.assertFalse([command for command in ninja("commands", "all") if "pages/fixtures" in command])

    def test_the_tests_target_makes_them(self):
        tests = linked("ostrelin-tests")
        for expected in ("bin/ostrelin-harness", "tests/ostrelin_common_tests", "bench/automation-relay-bench"):
            self.assertIn(expected, tests)


if __name__ == "__main__":
    unittest.main(verbosity=2)
