#!/usr/bin/env python3
"""scripts/run-test-program on a planted GoogleTest program whose middle test ends it: by exit(0),
an abort or a hang (ended at the script's limit, its threads' frames shown first), the run fails
and names the test that was running and each test that never ran (but the disabled one); a whole
run, a run of chosen tests, and the listing of the tests go through as before. A program that ends
early after a child GoogleTest program of its own has run fails the same. Through
scripts/run-selected, as the sanitizer builds run their programs: a program that hangs on its
first run only is run once more and passes where the run allows a retry (ThreadSanitizer's), and
fails where it does not, and what its tests did in the run that hung (how many passed, each
skip with its reason) is said before the run once more; one that hangs twice fails, naming the
tests that never ran."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run-test-program")
RUN_SELECTED = os.path.join(HERE, "..", "..", "scripts", "run-selected")
PROGRAM = sys.argv[1]
NEVER_RAN = "these 2 tests never ran:\n  Planted.Last\n  PlantedAfter.AlsoLast\n"


def run(end, *args, script=SCRIPT, **env):
    # A test command of chosen tests names them in ZV_SELECTED_TESTS: this program is not one.
    env = dict(os.environ, ZV_PLANTED_END=end, **env)
    env.pop("ZV_SELECTED_TESTS", None)
    done = subprocess.run([script] + list(args) + [PROGRAM], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=60)
    return done.returncode, done.stdout


class RunTestProgramTest(unittest.TestCase):
    def test_a_program_that_ends_early_fails_and_names_what_never_ran(self):
        for end, args, status in [("exit0", [], 1), ("abort", [], 128 + 6), ("hang", ["--limit", "2"], 128 + 6)]:
            with self.subTest(end):
                code, said = run(end, *args)
                self.assertEqual(code, status, said)
                self.assertIn("before its last test, during Planted.Ends", said)
                self.assertIn(NEVER_RAN, said)
                self.assertNotIn("DISABLED", said.split("before its last test")[1])
                if end == "hang" and shutil.which("gdb"):
                    # Where it hung: its threads' frames, the test's own among them.
                    self.assertRegex(said, r"its threads:\n(.*\n)*#\d+ .*Planted_Ends_Test::TestBody", said)

    def test_a_program_that_runs_to_its_end_keeps_its_status(self):
        code, said = run("none")
        self.assertEqual(code, 0, said)
        self.assertNotIn("run-test-program", said)
        self.assertIn("4 tests", said)
        done = subprocess.run([SCRIPT, PROGRAM, "--gtest_filter=Planted.Last"], capture_output=True, text=True,
                              env=dict(os.environ, ZV_PLANTED_END="exit0"), timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout)
        listing = subprocess.run([SCRIPT, PROGRAM, "--gtest_list_tests"], capture_output=True, text=True, timeout=60)
        self.assertEqual(listing.returncode, 0)
        self.assertIn("DISABLED_NeverChosen", listing.stdout)

    def test_a_chosen_test_that_ends_the_program_fails(self):
        done = subprocess.run([SCRIPT, PROGRAM, "--gtest_filter=Planted.Ends:Planted.Last"], capture_output=True,
                              text=True, env=dict(os.environ, ZV_PLANTED_END="exit0"), timeout=60)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("this test never ran:\n  Planted.Last\n", done.stderr)

    def test_a_child_program_leaves_the_early_end_to_be_seen(self):
        # The child ran its test and ended well; the program itself then ends by exit(0).
        code, said = run("child-then-exit0")
        self.assertEqual(code, 1, said)
        self.assertIn("[  PASSED  ] 1 test.", said)
        self.assertIn("before its last test, during Planted.Ends", said)
        self.assertIn(NEVER_RAN, said)


class HangRetryTest(unittest.TestCase):
    """run-selected as the sanitizer builds' tests call it, with a limit of 2 s for 570."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.mark = os.path.join(self.folder, "hung once")

    def run_selected(self, end, *args):
        return run(end, "--limit", "2", *args, script=RUN_SELECTED, ZV_PLANTED_MARK=self.mark)

    def test_a_program_that_hangs_on_its_first_run_only_is_run_once_more_and_passes(self):
        code, said = self.run_selected("hang-once", "--retry-after-hang")
        self.assertEqual(code, 0, said)
        first, again = said.split("hung: it runs once more\n")
        self.assertIn("still runs after 2 s: ended", first)
        self.assertIn(NEVER_RAN, first)
        self.assertIn("[  PASSED  ] 4 tests.", again)
        self.assertNotIn("run-test-program", again)

    def test_what_the_run_that_hung_did_is_said_before_the_run_once_more(self):
        for end, said_of_the_run in [
            ("hang-once", "which counts for nothing: 1 passed\n"),
            ("skip-then-hang-once", "which counts for nothing: 0 passed, and\n"
             "  skipped Planted.First: no JACK server answered in the run that hangs\n"),
        ]:
            with self.subTest(end):
                if os.path.exists(self.mark):
                    os.remove(self.mark)
                code, said = self.run_selected(end, "--retry-after-hang")
                self.assertEqual(code, 0, said)
                first, again = said.split("hung: it runs once more\n")
                self.assertIn("run-test-program: in that run, " + said_of_the_run + "run-test-program: ", first)
                self.assertNotIn("SKIPPED", again)
                self.assertIn("[  PASSED  ] 4 tests.", again)

    def test_a_program_that_hangs_twice_fails_naming_the_tests_that_never_ran(self):
        code, said = self.run_selected("hang", "--retry-after-hang")
        self.assertEqual(code, 128 + 6, said)
        self.assertEqual(said.count("hung: it runs once more"), 1, said)
        again = said.split("hung: it runs once more\n")[1]
        self.assertIn("still runs after 2 s: ended", again)
        self.assertIn("before its last test, during Planted.Ends", again)
        self.assertIn(NEVER_RAN, again)

    def test_without_the_retry_a_first_hang_fails(self):
        code, said = self.run_selected("hang-once")
        self.assertEqual(code, 128 + 6, said)
        self.assertNotIn("runs once more", said)
        self.assertIn(NEVER_RAN, said)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
