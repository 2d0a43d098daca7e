#!/usr/bin/env python3
"""scripts/tests-not-run on planted CTest logs: every test that did not run is named with its
reason (GoogleTest skips in a whole program's run and in a run of its own, Python skips, a CTest
skip, disabled tests), each once; with --ci, a skip the allowed list does not allow for that
build's kind fails the check, and a disabled test does not. The repository's own list allows a
mount namespace or a small disk's mount only where the machine refuses it (the refusals as the
kernel and this machine's mount say them), never another failure."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "tests-not-run")
ALLOWED_IN_CI = os.path.join(HERE, "..", "support", "skips-allowed-in-ci")


def entry(number, name, command, output):
    return """%d/9 Testing: %s
%d/9 Test: %s
Command: %s
Directory: /src/build/tests
"%s" start time: Dec 16 19:23 UTC
Output:
----------------------------------------------------------
%s<end of output>
Test time =   0.01 sec
----------------------------------------------------------
Test Passed.
"%s" end time: Dec 16 19:23 UTC
"%s" time elapsed: 00:00:00
----------------------------------------------------------

""" % (number, name, number, name, command, name, output, name, name)


WHOLE_PROGRAM = entry(1, "zv_tests_platform", '"/src/scripts/run-selected" "/src/build/tests/zv_tests_platform"', """\
Running main() from ./googletest/src/gtest_main.cc
[ RUN      ] Arena.Grows
[       OK ] Arena.Grows (0 ms)
[ RUN      ] Jack.Plays
/src/tests/JackTest.cpp:40: Skipped
no JACK server runs
on this machine

[  SKIPPED ] Jack.Plays (0 ms)
[ RUN      ] Tools.Objdump
/src/tests/ToolsTest.cpp:12: Skipped


[  SKIPPED ] Tools.Objdump (0 ms)
[  PASSED  ] 1 test.
[  SKIPPED ] 2 tests, listed below:
[  SKIPPED ] Jack.Plays
[  SKIPPED ] Tools.Objdump

  YOU HAVE 1 DISABLED TEST

""")
DESKTOP = entry(2, "Desktop.SignalTest", '"/src/scripts/run-on-display" "/usr/bin/python3" "desktop_test.py"', """\
test_a_locked_player (__main__.SignalTest.test_a_locked_player)
On a real-time JACK server the player locks its memory ... skipped "the player may not lock its memory here"
test_sigint (__main__.SignalTest.test_sigint) ... skipped 'xdotool is not installed'
test_sigterm (__main__.SignalTest.test_sigterm) ... ok

Ran 3 tests in 1.0s

OK (skipped=2)
""")
OWN_RUN = entry(3, "Arena.Guards", '"/src/build/tests/zv_tests_platform" "--gtest_filter=Arena.Guards"', """\
[ RUN      ] Arena.Guards
/src/tests/ArenaTest.cpp:9: Skipped
guards are checked in debug and sanitizer builds
[  SKIPPED ] Arena.Guards (0 ms)
""")
BENCH = entry(4, "Bench.zv_bench_vst", '"/src/scripts/run-bench-once" "/src/build/zv_bench_vst"',
              "/src/build/zv_bench_vst is not built (build the target zv_benches)\n")
DISABLED = entry(5, "Old.Test", '""', "")
SCRIPT_OF_CHECKS = entry(6, "Player.Renders", '"/usr/bin/python3" "render_test.py"', """\
skipped the full disk: a small tmpfs could not be mounted (mount needs root): mount: permission denied
all checks passed
""")
LOG = "Start testing: Dec 16 19:23 UTC\n----------------------------------------------------------\n" + \
    WHOLE_PROGRAM + DESKTOP + OWN_RUN + BENCH + DISABLED + SCRIPT_OF_CHECKS + "End testing: Dec 16 19:23 UTC\n"
NOT_RUN = "3:Arena.Guards\n4:Bench.zv_bench_vst\n5:Old.Test\n"

ALLOWED = """# planted
plain: ^guards are checked in debug and sanitizer builds$
any: ^xdotool is not installed$
"""


def planted_build(folder, kind):
    build = os.path.join(folder, kind)
    os.makedirs(os.path.join(build, "Testing", "Temporary"))
    with open(os.path.join(build, "Testing", "Temporary", "LastTest.log"), "w") as f:
        f.write(LOG)
    with open(os.path.join(build, "Testing", "Temporary", "LastTestsDisabled.log"), "w") as f:
        f.write(NOT_RUN)
    with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
        f.write("ZV_SANITIZE:STRING=%s\n" % ("ON" if kind == "sanitizer" else "OFF"))
    return build


class TestsNotRunTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.plain = planted_build(self.folder, "plain")
        self.sanitizer = planted_build(self.folder, "sanitizer")
        self.allowed = os.path.join(self.folder, "allowed")
        with open(self.allowed, "w") as f:
            f.write(ALLOWED)

    def run_script(self, *args):
        done = subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout

    def test_every_test_that_did_not_run_is_named_once_with_its_reason(self):
        code, said = self.run_script(self.plain)
        self.assertEqual(code, 0, said)
        self.assertEqual(said, "Tests that did not run in %s (9):\n" % self.plain + "".join("  %s\n" % line for line in [
            "zv_tests_platform  Jack.Plays: skipped: no JACK server runs on this machine",
            "zv_tests_platform  Tools.Objdump: skipped: (no reason given)",
            # The program is not there to list its disabled tests: they are counted.
            "zv_tests_platform  (1 disabled tests): disabled",
            "Desktop.SignalTest  test_a_locked_player: skipped: the player may not lock its memory here",
            "Desktop.SignalTest  test_sigint: skipped: xdotool is not installed",
            "Arena.Guards: skipped: guards are checked in debug and sanitizer builds",
            "Player.Renders  the full disk: skipped: a small tmpfs could not be mounted (mount needs root): mount: "
            "permission denied",
            "Bench.zv_bench_vst: skipped: /src/build/zv_bench_vst is not built (build the target zv_benches)",
            "Old.Test: disabled",
        ]))

    def test_ci_refuses_each_skip_the_list_does_not_allow_for_the_build(self):
        code, said = self.run_script("--ci", self.allowed, self.plain, self.sanitizer)
        self.assertEqual(code, 1, said)
        refused = said.splitlines()[1:]
        self.assertIn("  %s: zv_tests_platform  Jack.Plays: skipped: no JACK server runs on this machine" % self.plain,
                      refused)
        self.assertIn("  %s: Bench.zv_bench_vst: skipped: /src/build/zv_bench_vst is not built (build the target "
                      "zv_benches)" % self.plain, refused)
        # Allowed in the plain build only.
        self.assertNotIn("  %s: Arena.Guards: skipped: guards are checked in debug and sanitizer builds" % self.plain,
                         refused)
        self.assertIn("  %s: Arena.Guards: skipped: guards are checked in debug and sanitizer builds" % self.sanitizer,
                      refused)
        self.assertFalse([line for line in refused if "xdotool" in line or "disabled" in line], refused)
        self.assertEqual(len(refused), 2 * 5 + 1, said)

    def retried_build(self, again, folder="retried"):
        """A build folder whose one program hung in Jack.Closes, after Jack.Plays skipped itself,
        and was run once more (run-test-program's lines between the runs), which output again."""
        attempt = ("[ RUN      ] Jack.Plays\n/src/tests/JackTest.cpp:40: Skipped\nno JACK server runs\n"
                   "[  SKIPPED ] Jack.Plays (0 ms)\n[ RUN      ] Jack.Closes\n")
        retried = entry(1, "zv_tests_platform", '"/src/scripts/run-selected" "--retry-after-hang" "/src/zv"',
                        attempt + "run-test-program: zv still runs after 570 s: ended\n\n"
                        "run-test-program: zv ended (status 134) before its last test, during Jack.Closes\n"
                        "run-test-program: this test never ran:\n  Jack.Later\n"
                        "run-test-program: in that run, which counts for nothing: 0 passed, and\n"
                        "  skipped Jack.Plays: no JACK server runs\n"
                        "run-test-program: zv hung: it runs once more\n\n" + again)
        build = os.path.join(self.folder, folder)
        os.makedirs(os.path.join(build, "Testing", "Temporary"))
        with open(os.path.join(build, "Testing", "Temporary", "LastTest.log"), "w") as f:
            f.write(retried)
        return build

    def test_a_program_run_once_more_after_a_hang_names_its_skips_once(self):
        build = self.retried_build("[ RUN      ] Jack.Plays\n/src/tests/JackTest.cpp:40: Skipped\n"
                                   "no JACK server runs\n[  SKIPPED ] Jack.Plays (0 ms)\n"
                                   "[ RUN      ] Jack.Closes\n[       OK ] Jack.Closes\n")
        code, said = self.run_script(build)
        self.assertEqual((code, said), (0, "Tests that did not run in %s (1):\n"
                                           "  zv_tests_platform  Jack.Plays: skipped: no JACK server runs\n"
                                           "Runs that hung in %s, each followed by the run once more that "
                                           "counts:\n"
                                           "  zv_tests_platform: hung: in Jack.Closes\n" % (build, build)))

    def test_ci_judges_the_run_once_more_of_a_program_that_hung_and_says_what_the_run_that_hung_did(self):
        cases = [
            # what, the output of the run once more, CI's status, the skips named in the list
            ("it ran every test", "[ RUN      ] Jack.Plays\n[       OK ] Jack.Plays\n"
             "[ RUN      ] Jack.Closes\n[       OK ] Jack.Closes\n", 0,
             "Every test in {0} ran.\n"
             "Runs that hung in {0}, each followed by the run once more that counts:\n"
             "  zv_tests_platform: hung: in Jack.Closes\n"
             "  zv_tests_platform  Jack.Plays: skipped in the run that hung: no JACK server runs\n"),
            ("it skipped too", "[ RUN      ] Jack.Plays\n/src/tests/JackTest.cpp:40: Skipped\nthe server went\n"
             "[  SKIPPED ] Jack.Plays (0 ms)\n[ RUN      ] Jack.Closes\n[       OK ] Jack.Closes\n", 1,
             "Tests that did not run in {0} (1):\n"
             "  zv_tests_platform  Jack.Plays: skipped: the server went\n"
             "Runs that hung in {0}, each followed by the run once more that counts:\n"
             "  zv_tests_platform: hung: in Jack.Closes\n"),
        ]
        for what, again, status, listed in cases:
            with self.subTest(what):
                build = self.retried_build(again, what.replace(" ", "-"))
                code, said = self.run_script("--ci", self.allowed, build)
                self.assertEqual(code, status, said)
                if status:
                    self.assertEqual(said.splitlines()[1:],
                                     ["  %s: zv_tests_platform  Jack.Plays: skipped: the server went" % build])
                code, said = self.run_script(build)
                self.assertEqual((code, said), (0, listed.format(build)))

    def test_ci_passes_when_every_skip_is_allowed(self):
        with open(self.allowed, "a") as f:
            f.write("any: .\nany: ^\\(no reason given\\)$\n")
        code, said = self.run_script("--ci", self.allowed, self.plain, self.sanitizer)
        self.assertEqual((code, said), (0, ""))


NAMESPACE = "no mount namespace of the test's own (it needs root): /etc is the machine's (%s)"
SMALL_DISK = "a small tmpfs could not be mounted (mount needs root): %s"


def first_line(said):
    """The line of a command's output a skip's reason carries: its first that is not empty."""
    return next((line.strip() for line in said.splitlines() if line.strip()), "")


def mount_says(prefix=(), path=None):
    """mount's first line when it mounts a small tmpfs on a fresh folder, run after prefix (a
    command that takes root's power away) and with PATH as given. Mounted after all, the disk is
    let go and None answered."""
    folder = tempfile.mkdtemp()
    try:
        env = dict(os.environ, PATH=path) if path is not None else None
        run = subprocess.run(list(prefix) + ["/bin/sh", "-c", 'mount -t tmpfs -o size=65536 zvtest-small-disk "$1"',
                                             "sh", folder], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, timeout=60)
        if run.returncode == 0:
            subprocess.run(["umount", "-l", folder])
            return None
        return first_line(run.stdout)
    finally:
        os.rmdir(folder)


class AllowedInCiTest(unittest.TestCase):
    """Skip reasons in a planted whole program's run, checked against the repository's list."""

    def refused(self, reasons):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder, True)
        output = "".join("[ RUN      ] Planted.Skip%d\n/src/tests/PlantedTest.cpp:9: Skipped\n%s\n"
                         "[  SKIPPED ] Planted.Skip%d (0 ms)\n" % (k, reason, k) for k, reason in enumerate(reasons))
        build = os.path.join(folder, "build")
        os.makedirs(os.path.join(build, "Testing", "Temporary"))
        with open(os.path.join(build, "Testing", "Temporary", "LastTest.log"), "w") as f:
            f.write(entry(1, "zv_tests_planted", '"/src/scripts/run-selected" "/src/build/zv_tests_planted"', output))
        done = subprocess.run([sys.executable, SCRIPT, "--ci", ALLOWED_IN_CI, build], capture_output=True, text=True,
                              timeout=60)
        named = [line.split("  Planted.Skip", 1)[1].split(":", 1)[0] for line in done.stdout.splitlines()
                 if "  Planted.Skip" in line]
        self.assertEqual(done.returncode, 1 if named else 0, done.stdout + done.stderr)
        return [reasons[int(k)] for k in named]

    def test_only_the_machines_refusal_of_a_mount_is_allowed(self):
        refusals = [NAMESPACE % "unshare: Operation not permitted",
                    NAMESPACE % "mount of / as private: Operation not permitted",
                    NAMESPACE % "mount of /etc: Permission denied",
                    NAMESPACE % "mount of / as private: Invalid argument",
                    SMALL_DISK % "mount: /tmp/zvtest.Ab12Cd: permission denied.",
                    SMALL_DISK % "mount: /tmp/zvtest.Ab12Cd: must be superuser to use mount.",
                    SMALL_DISK % "mount: /tmp/zv-desktop-disk-x1: mount failed: Operation not permitted."]
        failures = [NAMESPACE % "unshare: Cannot allocate memory",
                    NAMESPACE % "unshare: Invalid argument",
                    NAMESPACE % "mount of /etc: Invalid argument",
                    NAMESPACE % "mount of /etc: No such device",
                    "no mount namespace of the test's own (it needs root): /etc is the machine's",
                    NAMESPACE % "unshare: Operation not permitted" + " and more",
                    SMALL_DISK % "sh: 1: mount: not found",
                    SMALL_DISK % "",
                    SMALL_DISK % "mount: /tmp/zvtest.Ab12Cd: unknown filesystem type 'tmpfs'.",
                    SMALL_DISK % "mount: /tmp/zvtest.Ab12Cd: mount point does not exist.",
                    SMALL_DISK % "mount: /tmp/zvtest.Ab12Cd: cannot mount zvtest-small-disk read-only.",
                    SMALL_DISK % "sh: 1: mount: permission denied",
                    SMALL_DISK % "mount: /tmp/zvtest.Ab12Cd: permission denied. Or not"]
        self.assertEqual(self.refused(refusals + failures), failures)

    def test_this_machines_mount_refused_is_allowed_and_missing_is_not(self):
        # mount's refusal in its own words, as the one user or the other meets it here.
        if os.geteuid() == 0:
            refusals = {"a user not root": mount_says(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]),
                        "root without CAP_SYS_ADMIN": mount_says(["setpriv", "--bounding-set=-sys_admin"])}
        else:
            refusals = {"this user": mount_says()}
        for who, said in refusals.items():
            self.assertIsNotNone(said, "%s mounted a tmpfs" % who)
        empty = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, empty)
        missing = mount_says(path=empty)
        self.assertEqual(missing, "sh: 1: mount: not found")
        reasons = [SMALL_DISK % said for said in refusals.values()] + [SMALL_DISK % missing]
        self.assertEqual(self.refused(reasons), [SMALL_DISK % missing], refusals)


if __name__ == "__main__":
    unittest.main(verbosity=2)
