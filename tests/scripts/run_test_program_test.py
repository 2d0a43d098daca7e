#!/usr/bin/env python3
"""scripts/run-test-program on a planted GoogleTest program whose middle test ends it: by exit(0),
an abort or a hang (ended at the script's limit), the run fails and names the test that was
running and each test that never ran (but the disabled one); a whole run, a run of chosen tests,
and the listing of the tests go through as before."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "run-test-program")
PROGRAM = sys.argv[1]


def run(end, *args):
    env = dict(os.environ, ZV_PLANTED_END=end)
    done = subprocess.run([SCRIPT] + list(args) + [PROGRAM], env=env, capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


class RunTestProgramTest(unittest.TestCase):
    def test_a_program_that_ends_early_fails_and_names_what_never_ran(self):
        for end, args, status in [("exit0", [], 1), ("abort", [], 128 + 6), ("hang", ["--limit", "2"], 128 + 6)]:
            with self.subTest(end):
                code, said = run(end, *args)
                self.assertEqual(code, status, said)
                self.assertIn("before its last test, during Planted.Ends", said)
                self.assertIn("these 2 tests never ran:\n  Planted.Last\n  PlantedAfter.AlsoLast\n", said)
                self.assertNotIn("DISABLED", said.split("before its last test")[1])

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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
